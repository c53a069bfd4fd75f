/*
 * Paints a laid-out preview block and answers where things are in it, all from one list of pieces.
 * The list order is the stacking order: paint() runs forward so later pieces cover earlier ones,
 * and hitAt() runs backward so the topmost match wins. Piece rectangles share the block's
 * coordinates, while text lines are relative to their piece's origin, so each method adds or
 * subtracts that origin when it crosses between the two. None of the methods here changes the
 * pieces.
 */
#include "editor/ui/PreviewBlockLayout.h"

#include "editor/ui/PreviewBlockPiece.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace {

using Piece = PreviewBlockLayout::Piece;

const QColor kCopyIconColor(0x75, 0x75, 0x75);

}  // namespace

PreviewBlockLayout::~PreviewBlockLayout() = default;

namespace {

// Draws two overlapping squares of 18 * 0.62 = 11.16, centred in the button whatever its size. The
// second, at the lower left, has a nearly opaque white fill so that the outline of the first does
// not show through it.
void paintCopyIcon(QPainter &painter, const QRectF &button)
{
    const double icon = 18;
    const QRectF area(button.center().x() - icon / 2, button.center().y() - icon / 2, icon, icon);
    QPen pen(kCopyIconColor, 1.6);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double w = icon * 0.62;
    painter.drawRoundedRect(QRectF(area.left() + icon - w - 1, area.top() + 1, w, w), 2, 2);
    painter.setBrush(QColor(0xFF, 0xFF, 0xFF, 0xE0));
    painter.drawRoundedRect(QRectF(area.left() + 1, area.top() + icon - w - 1, w, w), 2, 2);
}

}  // namespace

void PreviewBlockLayout::paint(QPainter &painter, const QRectF &clip, int currentHitIndex) const
{
    for (const Piece &p : m_pieces) {
        // The margin of 2 keeps strokes that reach past the rectangle from being cut off at the
        // clip's edge. Pieces without width or height, such as straight lines, are drawn whatever
        // the clip is.
        if (!p.rect.adjusted(-2, -2, 2, 2).intersects(clip) && !(p.rect.width() == 0 || p.rect.height() == 0))
            continue;
        switch (p.kind) {
        case PreviewBoxKind::Text:
        case PreviewBoxKind::CodeLine:
        case PreviewBoxKind::LineNumber:
        case PreviewBoxKind::Marker:
            if (p.layout) {
                QList<QTextLayout::FormatRange> selections;
                // Hits are passed as extra formats at draw time, so moving to another current hit
                // changes only the colours and needs no new text layout. An index that matches no
                // hit leaves all of them in the ordinary colour.
                for (const Piece::Hit &h : p.hits) {
                    QTextCharFormat f;
                    f.setBackground(QColor::fromRgba(h.index == currentHitIndex ? SearchHighlighter::currentHitColor
                                                                                : SearchHighlighter::hitColor));
                    selections.append({h.start, h.length, f});
                }
                painter.save();
                painter.setOpacity(p.opacity);
                p.layout->draw(&painter, p.origin, selections);
                painter.restore();
                break;
            }
            // A piece of a text kind that has no layout is drawn as a shape instead, for example a
            // marker made of an ellipse.
            [[fallthrough]];
        case PreviewBoxKind::Shape:
            painter.save();
            // Smoothing would blur a one-pixel line over neighbouring pixels, so it is off for
            // lines and on for the other shapes.
            painter.setRenderHint(QPainter::Antialiasing, p.shape != Piece::Shape::Line);
            // An invalid colour means no stroke or no fill. Both are set explicitly, since the
            // painter may still carry a pen or brush from its caller.
            painter.setPen(p.stroke.isValid() ? QPen(p.stroke, p.shape == Piece::Shape::Line ? 1.0 : 1.4)
                                              : QPen(Qt::NoPen));
            painter.setBrush(p.fill.isValid() ? QBrush(p.fill) : QBrush(Qt::NoBrush));
            if (p.shape == Piece::Shape::Ellipse)
                painter.drawEllipse(p.rect);
            else if (p.shape == Piece::Shape::Line)
                painter.drawLine(p.rect.topLeft(), p.rect.bottomRight());
            else if (p.radius > 0)
                painter.drawRoundedRect(p.rect, p.radius, p.radius);
            else
                painter.drawRect(p.rect);
            painter.restore();
            break;
        case PreviewBoxKind::Checkbox:
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(p.stroke, 1.4));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(p.rect, 3, 3);
            if (p.on) {
                QPainterPath tick;
                // The tick keeps a fifth of the box free on each side. In a box of 20 by 20 it
                // runs from (4, 10) through (8.8, 16) to (16, 4).
                const QRectF r = p.rect.adjusted(p.rect.width() * 0.2, p.rect.height() * 0.2, -p.rect.width() * 0.2,
                                                 -p.rect.height() * 0.2);
                tick.moveTo(r.left(), r.center().y());
                tick.lineTo(r.left() + r.width() * 0.4, r.bottom());
                tick.lineTo(r.right(), r.top());
                painter.setPen(QPen(p.stroke, 2));
                painter.drawPath(tick);
            }
            painter.restore();
            break;
        case PreviewBoxKind::Image:
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The image is stretched to the rectangle, so its proportions depend on the rectangle
            // alone.
            painter.drawImage(p.rect, p.image);
            painter.restore();
            break;
        case PreviewBoxKind::CopyButton:
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            paintCopyIcon(painter, p.rect);
            painter.restore();
            break;
        }
    }
}

PreviewHit PreviewBlockLayout::hitAt(const QPointF &point) const
{
    PreviewHit hit;
    // Later pieces lie on top.
    for (auto it = m_pieces.rbegin(); it != m_pieces.rend(); ++it) {
        const Piece &p = *it;
        // A piece that holds the point but yields no button, image or link does not end the
        // search; the pieces beneath it are tried next.
        if (!p.rect.contains(point))
            continue;
        if (p.kind == PreviewBoxKind::CopyButton) {
            hit.kind = PreviewHit::Kind::CopyButton;
            hit.code = p.code;
            hit.rect = p.rect;
            return hit;
        }
        if (p.kind == PreviewBoxKind::Image) {
            hit.kind = PreviewHit::Kind::Image;
            hit.file = p.file;
            hit.rect = p.rect;
            return hit;
        }
        if (p.layout && !p.links.isEmpty()) {
            const QPointF local = point - p.origin;
            for (int i = 0; i < p.layout->lineCount(); ++i) {
                const QTextLine line = p.layout->lineAt(i);
                // The natural rectangle covers just the text set on the line, so a point in the
                // blank space after a short last line hits no link.
                const QRectF box = line.naturalTextRect();
                if (local.y() < line.y() || local.y() > line.y() + line.height() || local.x() < box.left() ||
                    local.x() > box.right())
                    continue;
                // CursorOnCharacter gives the character under the point. Rounding to the nearest
                // gap between characters would put the right half of a link's last letter outside
                // the link.
                const int pos = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
                for (const Piece::Link &link : p.links) {
                    // The end is exclusive: a link at 5 with length 3 covers positions 5, 6 and 7.
                    if (pos >= link.start && pos < link.start + link.length) {
                        hit.kind = PreviewHit::Kind::Link;
                        hit.url = link.url;
                        hit.linkTarget = link.target;
                        // This is the box of the whole line's text, not of the link alone, moved
                        // from layout to block coordinates.
                        hit.rect = box.translated(p.origin);
                        return hit;
                    }
                }
            }
        }
    }
    // Still the default hit, since each match above returns at once.
    return hit;
}

// Returns the box of the first piece that carries the search hit with this index, or nothing when
// no piece with a text layout has it.
std::optional<QRectF> PreviewBlockLayout::hitRect(int hitIndex) const
{
    for (const Piece &p : m_pieces) {
        if (!p.layout)
            continue;
        for (const Piece::Hit &h : p.hits) {
            if (h.index != hitIndex)
                continue;
            const QTextLine line = p.layout->lineForTextPosition(h.start);
            if (!line.isValid())
                return p.rect;
            // A hit that wraps is measured on its first line only: with a line spanning 10 to 20,
            // a hit at 18 of length 6 is cut to 18 to 20.
            const int end = std::min(h.start + h.length, line.textStart() + line.textLength());
            const double x1 = line.cursorToX(h.start);
            const double x2 = line.cursorToX(end);
            return QRectF(p.origin.x() + std::min(x1, x2), p.origin.y() + line.y(), std::abs(x2 - x1), line.height());
        }
    }
    return std::nullopt;
}

QList<PreviewBoxInfo> PreviewBlockLayout::boxes() const
{
    QList<PreviewBoxInfo> out;
    for (const Piece &p : m_pieces) {
        PreviewBoxInfo info;
        info.kind = p.kind;
        info.rect = p.rect;
        info.filled = p.on;
        if (p.layout) {
            info.text = p.layout->text();
            // Line breaks inside a layout are stored as the Unicode line separator; readers of the
            // box get ordinary newlines.
            info.text.replace(QChar::LineSeparator, u'\n');
        } else if (p.kind == PreviewBoxKind::Image) {
            // Pieces without a text layout report what they stand for: an image its file, a copy
            // button the code it holds. Other kinds leave the text unset.
            info.text = p.file;
        } else if (p.kind == PreviewBoxKind::CopyButton) {
            info.text = p.code;
        }
        out.append(info);
    }
    return out;
}
