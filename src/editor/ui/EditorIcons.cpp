/*
 * Paints the editor page's icons from strokes instead of image files. Each public function passes
 * a small drawing routine to glyph(), which prepares a transparent pixmap and a scaled painter,
 * runs the routine and wraps the result in a QIcon. Nothing is cached, so each call paints a new
 * icon. Because the icons are pixmaps, the functions need a running QGuiApplication.
 */
#include "editor/ui/EditorIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

constexpr int kSize = 48;

// A 48 x 48 glyph on a 24-unit grid.
QIcon glyph(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(kSize, kSize);
    // A new pixmap's content is undefined until it is filled, and the transparent ground is what
    // leaves just the strokes visible.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale is 48 / 24 = 2, so the point (12, 12) lands on pixel (24, 24) and the 2-unit pen
    // draws 4 pixels wide.
    p.scale(kSize / 24.0, kSize / 24.0);
    QPen pen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    draw(p);
    // Painting has to end before the icon takes its copy of the pixmap, which must not be an
    // active paint device then.
    p.end();
    return QIcon(pixmap);
}

void arrowHead(QPainter &p, QPointF tip, QPointF a, QPointF b)
{
    // One path through the tip, rather than two lines, lets the pen's round join shape the point.
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(tip);
    path.lineTo(b);
    p.drawPath(path);
}

} // namespace

namespace EditorIcons {

QIcon back()
{
    return glyph([](QPainter &p) {
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        arrowHead(p, QPointF(5, 12), QPointF(11, 6), QPointF(11, 18));
    });
}

QIcon outline()
{
    return glyph([](QPainter &p) {
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawLine(QPointF(8, 12), QPointF(20, 12));
        p.drawLine(QPointF(8, 18), QPointF(20, 18));
        // With the round cap a point becomes a dot as wide as the pen, 2 units, which serves as a
        // bullet for the indented line.
        p.drawPoint(QPointF(4.5, 12));
        p.drawPoint(QPointF(4.5, 18));
    });
}

QIcon search()
{
    return glyph([](QPainter &p) {
        p.drawEllipse(QPointF(10, 10), 6, 6);
        // The ring crosses the diagonal at 10 + 6 * 0.707 = 14.24, so a handle starting at 14.5
        // touches its stroke without entering the ring.
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
    });
}

QIcon searchPrevious()
{
    return glyph([](QPainter &p) {
        p.drawLine(QPointF(12, 19), QPointF(12, 5));
        arrowHead(p, QPointF(12, 5), QPointF(6, 11), QPointF(18, 11));
    });
}

QIcon searchNext()
{
    return glyph([](QPainter &p) {
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        arrowHead(p, QPointF(12, 19), QPointF(6, 13), QPointF(18, 13));
    });
}

QIcon closeSearch()
{
    return glyph([](QPainter &p) {
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    });
}

QIcon undo()
{
    return glyph([](QPainter &p) {
        QPainterPath path;
        path.moveTo(5, 10);
        path.lineTo(14, 10);
        // Both control points lie at x = 22, which makes the bend reach x = 14 + 0.75 * 8 = 20 at
        // its widest, inside the 24-unit grid.
        path.cubicTo(22, 10, 22, 20, 14, 20);
        path.lineTo(9, 20);
        p.drawPath(path);
        arrowHead(p, QPointF(5, 10), QPointF(9, 6), QPointF(9, 14));
    });
}

QIcon redo()
{
    return glyph([](QPainter &p) {
        QPainterPath path;
        // The undo path mirrored by x to 24 - x: 5 becomes 19, 14 becomes 10 and 22 becomes 2. A
        // change to one shape needs the same change in the other.
        path.moveTo(19, 10);
        path.lineTo(10, 10);
        path.cubicTo(2, 10, 2, 20, 10, 20);
        path.lineTo(15, 20);
        p.drawPath(path);
        arrowHead(p, QPointF(19, 10), QPointF(15, 6), QPointF(15, 14));
    });
}

QIcon clickSelect(bool on)
{
    return glyph([on](QPainter &p) {
        // A text cursor between two range marks.
        p.drawLine(QPointF(12, 4), QPointF(12, 20));
        p.drawLine(QPointF(9, 4), QPointF(15, 4));
        p.drawLine(QPointF(9, 20), QPointF(15, 20));
        // The outlined marks are inset by half a unit on each side, 4 x 5 instead of 5 x 6, so the
        // filled state also looks heavier.
        if (on) {
            p.setBrush(Qt::black);
            p.drawRoundedRect(QRectF(3, 9, 5, 6), 1, 1);
            p.drawRoundedRect(QRectF(16, 9, 5, 6), 1, 1);
        } else {
            p.drawRoundedRect(QRectF(3.5, 9.5, 4, 5), 1, 1);
            p.drawRoundedRect(QRectF(16.5, 9.5, 4, 5), 1, 1);
        }
    });
}

QIcon tools()
{
    return glyph([](QPainter &p) {
        p.drawRoundedRect(QRectF(4, 4, 6.5, 6.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13.5, 4, 6.5, 6.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(4, 13.5, 6.5, 6.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13.5, 13.5, 6.5, 6.5), 1.5, 1.5);
    });
}

QIcon view()
{
    return glyph([](QPainter &p) {
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        // The dividers at 9 and 15 cut the frame, which runs from 3 to 21, into three columns of 6
        // units.
        p.drawLine(QPointF(9, 5), QPointF(9, 19));
        p.drawLine(QPointF(15, 5), QPointF(15, 19));
    });
}

QIcon notebook()
{
    return glyph([](QPainter &p) {
        QPainterPath path;
        path.moveTo(3, 7);
        path.lineTo(3, 19);
        path.lineTo(21, 19);
        path.lineTo(21, 9);
        path.lineTo(12, 9);
        path.lineTo(10, 6);
        path.lineTo(4, 6);
        // Closing the path draws the short slanted edge from (4, 6) back to (3, 7).
        path.closeSubpath();
        p.drawPath(path);
    });
}

} // namespace EditorIcons
