/*
 * Turns a glyph and a colour into a QIcon that is painted from shapes each time it is needed.
 * homeIcon() wraps both in an icon engine, whose paint() centres and scales a 24 x 24 grid into
 * the target and lets drawGlyph() draw on it. Requests for a pixmap go through the same paint(),
 * on a transparent pixmap sized for the pixel ratio. The colour is fixed when the icon is made, so
 * a change of theme needs new icons.
 */
#include "screens/ui/HomeIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {

// Draws into a 24 x 24 design grid.
void drawGlyph(QPainter &p, HomeGlyph glyph, const QColor &color)
{
    // The pen width is in grid units and scales with the painter: 2 units become 4 pixels when the
    // grid is drawn at 48 pixels.
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case HomeGlyph::Notebook: {
        p.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
        p.drawLine(QPointF(9, 3), QPointF(9, 21));
        p.drawLine(QPointF(12, 8), QPointF(16, 8));
        p.drawLine(QPointF(12, 12), QPointF(16, 12));
        break;
    }
    case HomeGlyph::AllNotes: {
        p.drawRoundedRect(QRectF(4, 6, 12, 15), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(8, 3), QPointF(18, 3), QPointF(20, 5), QPointF(20, 17)}));
        p.drawLine(QPointF(7, 11), QPointF(13, 11));
        p.drawLine(QPointF(7, 15), QPointF(13, 15));
        break;
    }
    case HomeGlyph::Notes: {
        QPainterPath page;
        page.moveTo(6, 3);
        page.lineTo(14, 3);
        page.lineTo(19, 8);
        page.lineTo(19, 21);
        page.lineTo(6, 21);
        page.closeSubpath();
        p.drawPath(page);
        p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
        p.drawLine(QPointF(9, 13), QPointF(16, 13));
        p.drawLine(QPointF(9, 17), QPointF(16, 17));
        break;
    }
    case HomeGlyph::Sort: {
        p.drawLine(QPointF(8, 4), QPointF(8, 20));
        p.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(8, 4), QPointF(12, 8)}));
        p.drawLine(QPointF(16, 4), QPointF(16, 20));
        p.drawPolyline(QPolygonF({QPointF(12, 16), QPointF(16, 20), QPointF(20, 16)}));
        break;
    }
    case HomeGlyph::Filter:
    case HomeGlyph::FilterActive: {
        QPainterPath funnel;
        funnel.moveTo(3.5, 4.5);
        funnel.lineTo(20.5, 4.5);
        funnel.lineTo(14, 12.5);
        funnel.lineTo(14, 19);
        funnel.lineTo(10, 21);
        funnel.lineTo(10, 12.5);
        funnel.closeSubpath();
        // Both funnels share one outline; the active one differs only in being filled with the
        // glyph's colour.
        if (glyph == HomeGlyph::FilterActive)
            p.setBrush(color);
        p.drawPath(funnel);
        break;
    }
    case HomeGlyph::Memory: {
        // A clock with an arrow running back round it.
        p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -310 * 16);
        p.drawPolyline(QPolygonF({QPointF(3, 9), QPointF(4.6, 13.2), QPointF(8.2, 11)}));
        p.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12), QPointF(15, 14)}));
        break;
    }
    case HomeGlyph::Add: {
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    }
    case HomeGlyph::Settings: {
        // A gear: eight teeth around a ring.
        QPainterPath gear;
        const QPointF c(12, 12);
        const int teeth = 8;
        // Sixteen steps of 22.5 degrees alternate between radius 9 (tooth) and 7 (gap). Step 0
        // spans -11.25 to 11.25 degrees at 9 and step 1 goes on from 11.25 to 33.75 at 7; the
        // shared angle makes the flank between them run straight towards the centre.
        for (int i = 0; i < teeth * 2; ++i) {
            const double a0 = (i - 0.5) * M_PI / teeth;
            const double a1 = (i + 0.5) * M_PI / teeth;
            const double r = i % 2 == 0 ? 9.0 : 7.0;
            const QPointF p0 = c + QPointF(std::cos(a0) * r, std::sin(a0) * r);
            const QPointF p1 = c + QPointF(std::cos(a1) * r, std::sin(a1) * r);
            if (i == 0)
                gear.moveTo(p0);
            else
                gear.lineTo(p0);
            gear.lineTo(p1);
        }
        gear.closeSubpath();
        QPen thin = pen;
        thin.setWidthF(1.8);
        p.setPen(thin);
        // The thinner pen set above also applies to the hole drawn next. It needs no reset here,
        // as paint() restores the painter afterwards.
        p.drawPath(gear);
        p.drawEllipse(c, 3, 3);
        break;
    }
    case HomeGlyph::Search: {
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    }
    case HomeGlyph::Edit: {
        QPainterPath pencil;
        pencil.moveTo(4, 20);
        pencil.lineTo(5, 15.5);
        pencil.lineTo(16, 4.5);
        pencil.lineTo(19.5, 8);
        pencil.lineTo(8.5, 19);
        pencil.closeSubpath();
        p.drawPath(pencil);
        p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
        break;
    }
    case HomeGlyph::Delete: {
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9, 3.5), QPointF(15, 3.5), QPointF(15, 6.5)}));
        QPainterPath bin;
        bin.moveTo(6, 6.5);
        bin.lineTo(7, 20.5);
        bin.lineTo(17, 20.5);
        bin.lineTo(18, 6.5);
        p.drawPath(bin);
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    }
    case HomeGlyph::Menu: {
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawLine(QPointF(4, 17), QPointF(20, 17));
        break;
    }
    }
}

class GlyphEngine : public QIconEngine
{
public:
    GlyphEngine(HomeGlyph glyph, QColor color) : m_glyph(glyph), m_color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color;
        // A disabled icon keeps its hue and is only made fainter, with alpha 97 of 255.
        if (mode == QIcon::Disabled)
            color.setAlpha(97);
        // The painter belongs to the caller, so the render hint, the transform, the pen and the
        // brush are all undone by restore().
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The shorter side sets the scale, so glyphs are not stretched: a 32 x 24 rect gives side
        // 24 and shifts the grid 4 to the right.
        const double side = std::min(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 24.0, side / 24.0);
        drawGlyph(*painter, m_glyph, color);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // size counts in logical units here: 24 x 24 at scale 2 allocates 48 x 48 pixels, and with
        // the ratio set the painter still works in 24 x 24. The transparent fill is needed because
        // a new pixmap's content is undefined.
        QPixmap pm(size * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    // The copy holds its own glyph and colour and shares nothing with this engine.
    QIconEngine *clone() const override { return new GlyphEngine(m_glyph, m_color); }

private:
    HomeGlyph m_glyph;
    QColor m_color;
};

} // namespace

QIcon homeIcon(HomeGlyph glyph, const QColor &color)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new GlyphEngine(glyph, color));
}
