/*
 * Builds the settings page as a scrolling column of accordion entries and creates the content of
 * an entry when it is first opened. Each tap goes through toggleSection, which closes the open
 * entry, builds missing content with buildSection, passes it through guardWheel and then opens it.
 * m_openIndex is the single record of what is open, with -1 for nothing. Wheel events over
 * unfocused controls are redirected by the event filter to the page's own scroll bar.
 */
#include "screens/ui/SettingsPage.h"

#include "core/ServiceRegistry.h"
#include "core/ui/RootApp.h"
#include "screens/SettingsController.h"
#include "screens/ui/AppearanceSection.h"
#include "screens/ui/ExportSection.h"
#include "screens/ui/ImportSection.h"
#include "screens/ui/SettingsAccordionEntry.h"
#include "screens/ui/SettingsLicencePage.h"
#include "screens/ui/SettingsWidgets.h"
#include "screens/ui/StorageSection.h"
#include "screens/ui/SyncSection.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QScrollBar>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {

struct SectionLook
{
    const char *title;
    QStyle::StandardPixmap icon;
};

// The order is tied to the switch in buildSection: row i gives the header of the content built for
// index i.
const SectionLook kSections[SettingsPage::sectionCount] = {
    {"同步服务器", QStyle::SP_DriveNetIcon},  {"存储目录", QStyle::SP_DirIcon},
    {"字体颜色", QStyle::SP_DesktopIcon},     {"导入数据", QStyle::SP_ArrowDown},
    {"导出数据", QStyle::SP_ArrowUp},         {"发布说明", QStyle::SP_MessageBoxInformation},
};

} // namespace

SettingsPage::SettingsPage(RootApp &root, Parts parts, QWidget *parent)
    : QWidget(parent), m_root(root), m_controller(root.registry().find<SettingsController>()), m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("SettingsPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The callback holds a guarded pointer, so a tap on the back button does nothing once the root
    // is gone.
    QPointer<RootApp> rootPtr(&root);
    column->addWidget(SettingsWidgets::appBar(this, QStringLiteral("设置"), [rootPtr] {
        if (rootPtr)
            rootPtr->popRoute();
    }));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(m_scroll);
    list->setObjectName(QStringLiteral("settingsSections"));
    auto *sections = new QVBoxLayout(list);
    sections->setContentsMargins(0, 8, 0, 24);
    sections->setSpacing(0);
    for (int i = 0; i < sectionCount; ++i) {
        auto *entry = new SettingsAccordionEntry(style()->standardIcon(kSections[i].icon),
                                                 QString::fromUtf8(kSections[i].title), list);
        entry->setObjectName(QStringLiteral("settingsEntry%1").arg(i));
        connect(entry, &SettingsAccordionEntry::tapped, this, [this, i] { toggleSection(i); });
        sections->addWidget(entry);
        m_entries.append(entry);
    }
    sections->addStretch(1);
    m_scroll->setWidget(list);
    column->addWidget(m_scroll, 1);
    // Needs all entries in m_entries, since toggleSection indexes the list directly.
    toggleSection(0);
}

QWidget *SettingsPage::sectionContent(int index) const
{
    SettingsAccordionEntry *e = entry(index);
    return e ? e->content() : nullptr;
}

// With section 0 open, index 2 closes 0 and opens 2; index 2 again leaves m_openIndex at -1. An
// index outside the range changes nothing.
void SettingsPage::toggleSection(int index)
{
    if (index < 0 || index >= sectionCount)
        return;
    const int previous = m_openIndex;
    m_openIndex = index == m_openIndex ? -1 : index;
    if (previous >= 0)
        m_entries[previous]->setOpen(false);
    if (m_openIndex >= 0) {
        SettingsAccordionEntry *opened = m_entries[m_openIndex];
        // Content is built once and reused, so a section keeps its state while closed.
        if (!opened->content()) {
            QWidget *content = buildSection(m_openIndex);
            guardWheel(content);
            opened->setBody(content);
        }
        opened->setOpen(true);
    }
}

// Returns a new widget without a parent; toggleSection hands it to the entry through setBody.
// Index 5, the last one, falls to the default branch.
QWidget *SettingsPage::buildSection(int index)
{
    switch (index) {
    case 0:
        return new SyncSection(m_controller);
    case 1:
        return new StorageSection(m_controller);
    case 2:
        return new AppearanceSection(m_controller);
    case 3:
        return new ImportSection(m_controller);
    case 4:
        return new ExportSection(m_controller);
    default: {
        AboutSection::UrlOpener openUrl = m_parts.openUrl;
        if (!openUrl)
            openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
        QPointer<RootApp> rootPtr(&m_root);
        return new AboutSection(m_controller, std::move(openUrl), [rootPtr](const AppInfo &info) {
            if (rootPtr)
                rootPtr->pushRoute(kLicencesRoute, SettingsLicencePage::routeArguments(info));
        });
    }
    }
}

// Reaches only the controls that exist at this moment: a slider or drop-down that a section adds
// later keeps its normal wheel behaviour. QScrollBar is a QAbstractSlider, so scroll bars inside
// the content are guarded as well.
void SettingsPage::guardWheel(QWidget *content)
{
    const auto guard = [this](QWidget *widget) {
        // StrongFocus takes focus by click and Tab but not by wheel; with WheelFocus, scrolling
        // over a control would focus it and defeat the guard.
        widget->setFocusPolicy(Qt::StrongFocus);
        widget->installEventFilter(this);
    };
    for (QAbstractSlider *slider : content->findChildren<QAbstractSlider *>())
        guard(slider);
    for (QComboBox *box : content->findChildren<QComboBox *>())
        guard(box);
}

bool SettingsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // The comparison with the page's scroll bar keeps the event from being sent back to itself
        // in a loop.
        if (widget && !widget->hasFocus() && widget != m_scroll->verticalScrollBar()) {
            QCoreApplication::sendEvent(m_scroll->verticalScrollBar(), event);
            // Stops the event here, so the control under the pointer doesn't also change its
            // value.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void registerSettingsPage(RootApp &root, SettingsPage::Parts parts)
{
    // Each call of the factory makes a fresh page from the captured parts, so it starts with the
    // first section open.
    root.registerPage(Routes::settings, [parts](RootApp &app, const QVariantMap &) -> QWidget * {
        return new SettingsPage(app, parts);
    });
    registerLicencePage(root);
}
