/*
 * Builds a settings row whose header reports clicks and whose body slides open and shut. A click
 * on the header emits tapped and changes nothing else, so whoever listens has to call setOpen.
 * Opening and closing animate the maximum height of the body frame, and the finished handler then
 * settles the final state from m_open. The animation time is one value shared by the entries.
 */
#include "screens/ui/SettingsAccordionEntry.h"

#include "screens/ui/SettingsWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

std::chrono::milliseconds g_duration{200};

} // namespace

// Read at each change of state, so an animation already going keeps its old time.
void SettingsAccordionEntry::setAnimationDuration(std::chrono::milliseconds duration) { g_duration = duration; }

SettingsAccordionEntry::SettingsAccordionEntry(const QIcon &icon, const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsAccordionEntry"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QPushButton(icon, title, this);
    m_header->setObjectName(QStringLiteral("sectionHeader"));
    m_header->setAutoDefault(false);
    m_header->setIconSize(QSize(22, 22));
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setMinimumHeight(52);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 16, 0);
    headerRow->addStretch(1);
    m_chevron = new QLabel(m_header);
    // Lets a click on the chevron through to the button beneath it.
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(m_chevron);
    watchAppTheme(m_header, [header = m_header](const AppTheme &theme) {
        header->setStyleSheet(QStringLiteral("QPushButton#sectionHeader { text-align: left; padding: 8px 16px; border: none;"
                                             " border-radius: 0px; color: %1; background: transparent; }"
                                             " QPushButton#sectionHeader:hover { background: %2; }")
                                  .arg(SettingsWidgets::cssColor(theme.onSurface), SettingsWidgets::cssColor(theme.subtle)));
    });
    connect(m_header, &QPushButton::clicked, this, &SettingsAccordionEntry::tapped);
    column->addWidget(m_header);

    m_bodyFrame = new QWidget(this);
    m_bodyFrame->setObjectName(QStringLiteral("sectionBody"));
    m_bodyLayout = new QVBoxLayout(m_bodyFrame);
    m_bodyLayout->setContentsMargins(16, 4, 16, 16);
    m_bodyFrame->hide();
    column->addWidget(m_bodyFrame);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);

    m_animation = new QPropertyAnimation(m_bodyFrame, "maximumHeight", this);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    // After opening, the height limit is lifted so that content growing later is not clipped;
    // after closing, the frame is hidden. Stopping an animation early does not emit finished, so a
    // reversed one does not end up here.
    connect(m_animation, &QPropertyAnimation::finished, this, [this] {
        if (m_open)
            m_bodyFrame->setMaximumHeight(QWIDGETSIZE_MAX);
        else
            m_bodyFrame->hide();
    });
    // m_open is already false, so this sets the chevron and returns before the animation.
    setOpen(false);
}

QString SettingsAccordionEntry::title() const { return m_header->text(); }

void SettingsAccordionEntry::setBody(QWidget *content)
{
    // A second body is ignored and stays with its caller. The first one is reparented into the
    // body frame by the layout.
    if (m_content)
        return;
    m_content = content;
    m_bodyLayout->addWidget(content);
}

void SettingsAccordionEntry::setOpen(bool open)
{
    m_chevron->setPixmap(style()->standardIcon(open ? QStyle::SP_TitleBarShadeButton : QStyle::SP_TitleBarUnshadeButton)
                             .pixmap(16, 16));
    if (open == m_open)
        return;
    m_open = open;
    m_animation->stop();
    const int target = m_bodyFrame->sizeHint().height();
    // No animation runs here, so the final state that the finished handler would give is set
    // directly.
    if (g_duration.count() <= 0) {
        m_bodyFrame->setMaximumHeight(open ? QWIDGETSIZE_MAX : 0);
        m_bodyFrame->setVisible(open);
        return;
    }
    if (open) {
        m_bodyFrame->setMaximumHeight(0);
        m_bodyFrame->show();
        m_animation->setStartValue(0);
        m_animation->setEndValue(std::max(1, m_bodyFrame->sizeHint().height()));
    } else {
        // Closing starts from the height now shown, but no higher than the content needs: 90 when
        // stopped at 90 of 240, and 240 when the frame was stretched to 300.
        m_animation->setStartValue(std::max(0, std::min(m_bodyFrame->height(), target)));
        m_animation->setEndValue(0);
    }
    m_animation->setDuration(static_cast<int>(g_duration.count()));
    m_animation->start();
}
