/*
 * Supplies the small building blocks of the settings pages: style-sheet colours, labels, buttons,
 * drawn icons and the top bar. The icons share one helper that prepares pixmap and pen, so each
 * glyph function only adds its shapes in a 24 x 24 coordinate space. Widgets are created under the
 * parent passed in, which owns them.
 */
#include "screens/ui/SettingsWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace SettingsWidgets {

// All four parts are whole numbers from 0 to 255, alpha included: opaque black gives "rgba(0, 0,
// 0, 255)".
QString cssColor(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("fieldLabel", true);
    return label;
}

QPushButton *button(QWidget *parent, const QString &text, ButtonLook look, const QIcon &icon, const char *objectName)
{
    auto *b = new QPushButton(icon, text, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    setButtonLook(b, look);
    b->setAutoDefault(false);
    return b;
}

namespace {

// A 24 x 24 glyph drawn by paint at two device pixel ratios.
QIcon glyph(const std::function<void(QPainter &)> &paint, const QColor &color)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(24, 24) * ratio);
        // At ratio 2 the pixmap has 48 x 48 pixels, but with the ratio set painting still uses 24
        // x 24 units, so the same coordinates serve both sizes.
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, so it is cleared before anything is drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(color, 1.8);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        paint(painter);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon serverGlyph(const QColor &color)
{
    return glyph([](QPainter &p) {
        p.drawRoundedRect(QRectF(4, 4, 16, 6.5), 2, 2);
        p.drawRoundedRect(QRectF(4, 13.5, 16, 6.5), 2, 2);
        // With the round pen cap a point becomes a dot 1.8 wide. Each sits at mid-height of its
        // box: 4 + 6.5 / 2 = 7.25 and 13.5 + 6.5 / 2 = 16.75.
        p.drawPoint(QPointF(7.5, 7.25));
        p.drawPoint(QPointF(7.5, 16.75));
    }, color);
}

QIcon lockGlyph(const QColor &color)
{
    return glyph([](QPainter &p) {
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        QPainterPath shackle;
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 8);
        // Starts at the left end (8, 8) and sweeps clockwise over the top (12, 4) to (16, 8); a
        // positive sweep would bend downwards.
        shackle.arcTo(QRectF(8, 4, 8, 8), 180, -180);
        shackle.lineTo(16, 10.5);
        p.drawPath(shackle);
        p.drawLine(QPointF(12, 14.5), QPointF(12, 16.5));
    }, color);
}

QWidget *appBar(QWidget *parent, const QString &title, std::function<void()> onBack)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("AppBar"));
    markAsBar(bar);
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(bar->style()->standardIcon(QStyle::SP_ArrowBack));
    back->setIconSize(QSize(24, 24));
    back->setToolTip(QStringLiteral("返回"));
    // An empty onBack is allowed and leaves the button without effect.
    QObject::connect(back, &QToolButton::clicked, bar, [onBack = std::move(onBack)] {
        if (onBack)
            onBack();
    });
    row->addWidget(back);
    auto *label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("appBarTitle"));
    label->setProperty("barTitle", true);
    row->addWidget(label, 1);
    return bar;
}

} // namespace SettingsWidgets
