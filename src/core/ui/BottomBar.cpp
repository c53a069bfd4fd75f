#include "core/ui/BottomBar.h"

#include "core/ui/AppStyle.h"
#include "core/ui/BottomBarLongPressItem.h"
#include "core/ui/ErrorGuard.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

std::function<QMargins()> &insetsSource()
{
    static std::function<QMargins()> source;
    return source;
}

} // namespace

QColor bottomBarItemColor(bool enabled)
{
    QColor color = currentAppTheme().onSurface;
    if (!enabled)
        color.setAlpha(97);
    return color;
}

QPixmap tintedIconPixmap(const QIcon &icon, const QColor &color, int size, qreal devicePixelRatio)
{
    QPixmap source = icon.pixmap(QSize(size, size), devicePixelRatio);
    if (source.isNull())
        return source;
    QPixmap result(source.size());
    result.setDevicePixelRatio(source.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(0, 0, source);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), source.size()), color);
    return result;
}

BottomBar::BottomBar(QList<BottomBarItem> items, BottomBarStyle style, QWidget *parent)
    : QWidget(parent), m_items(std::move(items)), m_style(style)
{
    setObjectName(QStringLiteral("BottomBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    rebuild();
    connect(&AppThemeNotifier::instance(), &AppThemeNotifier::changed, this, [this] { rebuild(); });
}

void BottomBar::setSafeAreaInsetsSource(std::function<QMargins()> source)
{
    insetsSource() = std::move(source);
}

QMargins BottomBar::safeAreaInsets()
{
    return insetsSource() ? insetsSource()() : QMargins();
}

int BottomBar::effectiveHeight() const
{
    if (m_style.iconOnly && m_style.height == 80)
        return 48;
    return std::max(0, static_cast<int>(std::lround(m_style.height)));
}

QColor BottomBar::backgroundColor() const
{
    const AppTheme &theme = currentAppTheme();
    return theme.bottomBar ? *theme.bottomBar : darkenBy20(theme.background);
}

void BottomBar::setItems(QList<BottomBarItem> items)
{
    m_items = std::move(items);
    rebuild();
}

QWidget *BottomBar::buildContent(const BottomBarItem &item, bool showIcon, bool showLabel)
{
    const QColor color = bottomBarItemColor(item.enabled);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(showIcon && showLabel ? iconLabelGap : 0);
    column->addStretch(1);
    if (showIcon) {
        auto *icon = new QLabel(content);
        icon->setObjectName(QStringLiteral("BottomBarItemIcon"));
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(tintedIconPixmap(item.icon, color, iconSize, devicePixelRatioF()));
        icon->setFixedHeight(iconSize);
        column->addWidget(icon, 0, Qt::AlignHCenter);
    }
    if (showLabel) {
        auto *label = new QLabel(item.label, content);
        label->setObjectName(QStringLiteral("BottomBarItemLabel"));
        label->setAlignment(Qt::AlignCenter);
        AppTextStyle style = currentAppTheme().style(TextRole::LabelMedium);
        if (m_style.labelFontSize)
            style.size = *m_style.labelFontSize;
        label->setFont(appFont(style));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
        label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                                 .arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha()));
        column->addWidget(label, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return content;
}

void BottomBar::rebuild()
{
    // Old items may be running the action that rebuilds the bar, so they go later.
    for (QWidget *w : std::as_const(m_itemWidgets)) {
        m_row->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    m_itemWidgets.clear();
    while (QLayoutItem *gap = m_row->takeAt(0))
        delete gap;

    const int spacing = m_style.itemSpacing > 0 ? static_cast<int>(std::lround(m_style.itemSpacing)) : 0;
    const QMargins insets = m_style.safeArea ? safeAreaInsets() : QMargins();
    m_row->setContentsMargins(spacing + insets.left(), 0, spacing + insets.right(), insets.bottom());
    m_row->setSpacing(spacing);
    setFixedHeight(effectiveHeight() + insets.bottom());

    for (const BottomBarItem &item : std::as_const(m_items)) {
        const bool showIcon = !item.labelOnly;
        const bool showLabel = item.labelOnly || !m_style.iconOnly;
        QWidget *content = buildContent(item, showIcon, showLabel);
        QWidget *input = nullptr;
        if (item.enabled && item.onLongPress)
            input = new BottomBarLongPressItem(item.onTap, item.onLongPress, item.holdDuration, content, this);
        else
            input = new BottomBarItemView(item.onTap, item.enabled, content, this);
        input->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        input->setToolTip(m_style.iconOnly && !item.labelOnly ? item.label : QString());
        input->setAccessibleName(item.label);
        m_row->addWidget(input, 1);
        m_itemWidgets.append(input);
    }
    update();
}

void BottomBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
    // The raised edge of the surface.
    painter.fillRect(QRect(0, 0, width(), 1), currentAppTheme().outline);
}

BottomBarItemView::BottomBarItemView(std::function<void()> onTap, bool enabled, QWidget *content, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_enabled(enabled), m_content(content)
{
    setObjectName(QStringLiteral("BottomBarItem"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_content) {
        m_content->setParent(this);
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        layout->addWidget(m_content);
    }
    if (m_enabled)
        setCursor(Qt::PointingHandCursor);
}

void BottomBarItemView::paintEvent(QPaintEvent *)
{
    if (!m_enabled || (!m_hover && !m_pressed))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 4, -1, -4), 6, 6);
    painter.fillPath(path, QColor(0, 0, 0, m_pressed ? 31 : 15));
}

void BottomBarItemView::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void BottomBarItemView::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void BottomBarItemView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && m_enabled) {
        m_pressed = true;
        update();
    }
}

void BottomBarItemView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    update();
    if (m_enabled && m_onTap && rect().contains(event->position().toPoint()))
        guardUi(this, std::function<void()>(m_onTap));
}
