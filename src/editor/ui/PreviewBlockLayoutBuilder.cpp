// Lays a preview block out into pieces (the constructor of PreviewBlockLayout).

#include "editor/ui/PreviewBlockLayout.h"

#include "editor/preview/AttachmentImageResolver.h"
#include "editor/preview/CodeHighlightTheme.h"
#include "editor/preview/ListMarker.h"
#include "editor/preview/SearchHighlighter.h"
#include "editor/ui/PreviewBlockPiece.h"
#include "editor/ui/PreviewTextLayoutCache.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

using Piece = PreviewBlockLayout::Piece;

// Multiplied with the surrounding text size, indexed by level - 1. With 16 px text a level 1
// heading gets 25.6 px: its font is rounded to 26, while its line box stays 25.6 x 1.3 = 33.28.
constexpr double kHeadingScale[6] = {1.6, 1.4, 1.2, 1.1, 1.0, 0.9};
constexpr double kHeadingLineHeight = 1.3;
constexpr double kCopyButtonSize = 28;
constexpr double kQuoteBarWidth = 4;
constexpr double kQuoteIndent = 16;
constexpr double kTableCellPadH = 8;
constexpr double kTableCellPadV = 4;
constexpr double kTableMargin = 8;
constexpr double kRuleMargin = 8;
const QColor kQuoteBarColor(0xD0, 0xD0, 0xD0);
const QColor kQuoteTextColor(0x61, 0x61, 0x61);
const QColor kGridColor(0, 0, 0, 0x1F);
const QColor kHeaderFill(0, 0, 0, 0x0A);
const QColor kCodeSpanFill(0, 0, 0, 0x14);

// px is kept beside the font because the font's pixel size is rounded to a whole number; gaps and
// line boxes are computed from px. px x lineFactor is the least height of a line.
struct TextStyle
{
    QFont font;
    QColor color;
    double px = 16;
    double lineFactor = 1.6;
};

// A text layout's time grows faster than its number of format ranges; past this many, the rest
// of a piece's text keeps the plain style (links still open, hits still show).
constexpr qsizetype kMaxFormatRanges = 1024;

// Text gathered from runs. The starts in formats, links and hits are offsets into this whole text,
// not into the run they came from.
struct RichText
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    QList<Piece::Link> links;
    QList<Piece::Hit> hits;
};

QFont fontOf(const QString &family, double px)
{
    QFont font = QGuiApplication::font();
    if (!family.isEmpty())
        font.setFamilies({family});
    // QFont takes whole pixel sizes above zero, so 15.6 becomes 16 and anything that rounds to 0
    // becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(px))));
    return font;
}

QString monospaceFamily()
{
    // Static, so the system font is looked up once and not for every code span and code block.
    static const QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return family;
}

// One character replaces one character, so the offsets of search hits in the run stay valid in the
// returned text.
QString layoutText(QString text)
{
    // QTextLayout breaks lines at U+2028 only.
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

// Appends one run and shifts its link and hits by the length of the text already gathered. The
// runs must come in reading order, since each start is taken from the current end of out.text.
void appendRun(RichText &out, const PreviewInline &run, const QColor &linkColor)
{
    QString text = run.kind == PreviewInlineKind::LineBreak ? QString(QChar::LineSeparator) : run.text;
    if (run.kind != PreviewInlineKind::LineBreak)
        text = layoutText(text);
    // An empty run would add ranges of length 0 and could split two neighbours that share a style.
    if (text.isEmpty())
        return;
    const int start = int(out.text.size());
    QTextCharFormat format;
    if (run.has(InlineStyle::Emphasis))
        format.setFontItalic(true);
    if (run.has(InlineStyle::Strong))
        format.setFontWeight(QFont::Bold);
    if (run.has(InlineStyle::Strikethrough))
        format.setFontStrikeOut(true);
    if (run.has(InlineStyle::Code)) {
        format.setFontFamilies(QStringList{monospaceFamily()});
        format.setBackground(kCodeSpanFill);
    }
    if (run.has(InlineStyle::Link)) {
        format.setForeground(linkColor);
        format.setFontUnderline(true);
        // Links are kept apart from the formats: two adjoining links look alike and share one
        // format range, yet each keeps its own address and extent.
        out.links.append({start, int(text.size()), run.url, run.linkTarget});
    }
    out.text += text;
    if (format.propertyCount() > 0) {
        // Neighbouring runs of one style share a range: a text layout slows down with every range.
        if (!out.formats.isEmpty() && out.formats.last().start + out.formats.last().length == start
            && out.formats.last().format == format)
            out.formats.last().length += int(text.size());
        else
            out.formats.append({start, int(text.size()), format});
    }
    // Hits are cut to the run's text. In a run of 10 characters a match at 8 with length 5 becomes
    // 8 with length 2. A match left empty is dropped but still uses up its number k, so the later
    // hits keep their indices.
    for (int k = 0; k < run.hits.size(); ++k) {
        const KeywordMatch &m = run.hits[k];
        const int s = std::clamp(m.start, 0, int(text.size()));
        const int len = std::clamp(m.length, 0, int(text.size()) - s);
        if (len > 0)
            out.hits.append({start + s, len, run.firstHitIndex + k});
    }
}

// True for an empty text too. U+2028 counts as space, so a text of nothing but line breaks is
// blank.
bool isBlank(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

}  // namespace

// Lays the model out into pieces, top to bottom.
class PreviewBlockLayout::Builder
{
public:
    // Holds references to both arguments, so a builder must not outlive them; the layout's
    // constructor uses it as a local.
    Builder(PreviewBlockLayout &out, const PreviewLayoutContext &ctx) : m_out(out), m_ctx(ctx)
    {
        const PreviewTextStyle &p = ctx.config.paragraph;
        m_base.px = p.fontSizeOr16();
        m_base.lineFactor = p.lineHeightOr16();
        m_base.font = fontOf(p.fontFamily, m_base.px);
        m_base.color = p.color.isValid() ? p.color : QColor(Qt::black);
    }

    // Lays one block with its top left corner at (x, y), appends its pieces and returns the y just
    // below it, margins included. Callers stack blocks by passing that result on as the next y.
    // tight is passed through to list items only.
    double block(const PreviewNode &node, double x, double y, double width, const TextStyle &style, bool tight)
    {
        switch (node.kind) {
        case PreviewNodeKind::Paragraph:
            return inlines(node.inlines, x, y, width, style, Qt::AlignLeft);
        case PreviewNodeKind::Heading:
            return heading(node, x, y, width, style);
        case PreviewNodeKind::List:
            return list(node, x, y, width, style);
        case PreviewNodeKind::ListItem:
            // An item reached this way, not through list(), has no list to say it is ordered, so
            // it is laid out as unordered.
            return listItem(node, x, y, width, style, tight, false);
        case PreviewNodeKind::Quote:
            return quote(node, x, y, width, style);
        case PreviewNodeKind::CodeBlock:
            return codeBlock(node, x, y, width);
        case PreviewNodeKind::HtmlBlock: {
            // Raw HTML is shown as the text it is.
            RichText rich;
            rich.text = layoutText(node.code);
            return text(rich, x, y, width, style, Qt::AlignLeft, PreviewBoxKind::Text);
        }
        case PreviewNodeKind::Table:
            return table(node, x, y, width, style);
        case PreviewNodeKind::ThematicBreak: {
            Piece rule;
            rule.kind = PreviewBoxKind::Shape;
            rule.shape = Piece::Shape::Line;
            rule.rect = QRectF(x, y + kRuleMargin, width, 1);
            rule.stroke = kGridColor;
            m_out.m_pieces.push_back(std::move(rule));
            // The rule takes 8 + 1 + 8 = 17 units of height.
            return y + 2 * kRuleMargin + 1;
        }
        case PreviewNodeKind::TableRow:
        case PreviewNodeKind::TableCell:
            return inlines(node.inlines, x, y, width, style, Qt::AlignLeft);
        }
        return y;
    }

    TextStyle base() const { return m_base; }

private:
    // Blocks inside a container, with a gap between them unless tight.
    double children(const PreviewNode &node, double x, double y, double width, const TextStyle &style, bool tight)
    {
        // The gap goes before every child but the first, so a container has no extra space at its
        // top or bottom. With 16 px text it is 8.
        bool first = true;
        for (const PreviewNode &child : node.children) {
            if (!first)
                y += tight ? 0 : style.px * 0.5;
            y = block(child, x, y, width, style, tight);
            first = false;
        }
        return y;
    }

    double heading(const PreviewNode &node, double x, double y, double width, const TextStyle &style)
    {
        TextStyle h = style;
        // Keeps the index into kHeadingScale within 0 to 5, whatever level the model carries.
        const int level = std::clamp(node.level, 1, 6);
        h.px = style.px * kHeadingScale[level - 1];
        h.font = style.font;
        h.font.setPixelSize(std::max(1, int(std::lround(h.px))));
        h.font.setWeight(level <= 3 ? QFont::Bold : QFont::DemiBold);
        h.lineFactor = kHeadingLineHeight;
        // The margin follows the surrounding text and not the enlarged heading: with 16 px text it
        // is 4 above and 4 below at every level.
        const double margin = style.px * 0.25;
        const double bottom = inlines(node.inlines, x, y + margin, width, h, Qt::AlignLeft);
        return bottom + margin;
    }

    double list(const PreviewNode &node, double x, double y, double width, const TextStyle &style)
    {
        bool first = true;
        for (const PreviewNode &item : node.children) {
            if (!first)
                y += node.tight ? 0 : style.px * 0.4;
            if (item.kind == PreviewNodeKind::ListItem)
                y = listItem(item, x, y, width, style, node.tight, node.ordered);
            else
                y = block(item, x, y, width, style, node.tight);
            first = false;
        }
        return y;
    }

    // Puts the marker in a column at the left and the item's blocks to the right of it, both
    // starting at y. The marker is a check box, a number or a dot, in that order of precedence: a
    // task item in an ordered list shows its box and no number.
    double listItem(const PreviewNode &item, double x, double y, double width, const TextStyle &style, bool tight,
                    bool ordered)
    {
        const double column = listMarkerWidth(style.px);
        const ListMarker marker =
            buildListMarker(ordered, item.depth, item.index, style.px, style.lineFactor, style.color);
        const double lineBox = marker.lineHeight;
        // Markers are placed back from this right edge, so numbers of different widths end at the
        // same distance from the text.
        const double right = x + column - marker.spaceRight;
        if (item.task != TaskState::None) {
            const double side = style.px * 0.85;
            Piece box;
            box.kind = PreviewBoxKind::Checkbox;
            box.rect = QRectF(right - side, y + (lineBox - side) / 2, side, side);
            box.on = item.task == TaskState::Done;
            box.stroke = style.color;
            m_out.m_pieces.push_back(std::move(box));
        } else if (marker.ordered) {
            TextStyle m = style;
            // With a factor of 1 the line box stays near the font's natural height, which is what
            // the centring below assumes. The paragraph's factor would add space above the number
            // and push it down.
            m.lineFactor = 1;
            RichText rich;
            rich.text = marker.text;
            const QFontMetricsF metrics(m.font);
            const double w = metrics.horizontalAdvance(marker.text);
            const double h = metrics.height();
            // The one unit of slack keeps the number from wrapping if its laid-out width comes out
            // slightly above the measured advance.
            textAt(rich, QPointF(right - w, y + (lineBox - h) / 2), w + 1, m, Qt::AlignLeft, PreviewBoxKind::Marker);
        } else {
            Piece dot;
            dot.kind = PreviewBoxKind::Marker;
            dot.shape = Piece::Shape::Ellipse;
            const double cx = right - marker.circleBoxWidth / 2;
            const double cy = y + lineBox / 2;
            dot.rect = QRectF(cx - marker.diameter / 2, cy - marker.diameter / 2, marker.diameter, marker.diameter);
            // A filled dot gets only a fill colour and a hollow one only a stroke colour; on
            // repeats the choice for boxes().
            dot.on = marker.filled;
            (marker.filled ? dot.fill : dot.stroke) = marker.color;
            m_out.m_pieces.push_back(std::move(dot));
        }
        const double bottom = children(item, x + column, y, width - column, style, tight);
        // An item without content, or with content lower than a line, still reserves the height of
        // its marker, so the next item does not run into it.
        return std::max(bottom, y + lineBox);
    }

    double quote(const PreviewNode &node, double x, double y, double width, const TextStyle &style)
    {
        const double pad = style.px * 0.25;
        // The bar goes in before the content so that it is painted below it, but its height is
        // known only afterwards. It is remembered by index because the pieces added in between can
        // reallocate the vector and would leave a reference dangling.
        const size_t barIndex = m_out.m_pieces.size();
        Piece bar;
        bar.kind = PreviewBoxKind::Shape;
        bar.fill = kQuoteBarColor;
        m_out.m_pieces.push_back(std::move(bar));
        TextStyle inner = style;
        inner.color = kQuoteTextColor;
        // Each level of quoting moves the content 16 to the right and takes 16 off its width. Deep
        // nesting can bring the width to zero or below; layOut() then sets lines at a width of 1.
        const double bottom = children(node, x + kQuoteIndent, y + pad, width - kQuoteIndent, inner, false) + pad;
        m_out.m_pieces[barIndex].rect = QRectF(x, y, kQuoteBarWidth, bottom - y);
        return bottom;
    }

    double codeBlock(const PreviewNode &node, double x, double y, double width)
    {
        const CodeBlockConfig &cfg = m_ctx.config.codeBlock;
        const double top = y + cfg.marginVertical;
        // As with the quote bar, the background is added first to lie under the code, and gets its
        // rectangle by index once the last row is placed.
        const size_t backgroundIndex = m_out.m_pieces.size();
        Piece background;
        background.kind = PreviewBoxKind::Shape;
        background.fill = QColor::fromRgba(cfg.background);
        background.radius = cfg.radius;
        m_out.m_pieces.push_back(std::move(background));

        std::optional<CodeHighlight> highlight;
        // Without a highlight function the code is plain for good and nothing is waited for. With
        // one, an empty answer means the highlight is still being made, and the flag tells the
        // owner that this layout is provisional.
        if (m_ctx.highlight) {
            highlight = m_ctx.highlight(node.language, node.code);
            if (!highlight)
                m_out.m_waitsForHighlight = true;
        }
        const CodeHighlightStyle root = codeRootStyle();
        TextStyle code;
        code.px = cfg.textSize;
        code.font = fontOf(monospaceFamily(), cfg.textSize);
        code.color = QColor::fromRgba(root.color.value_or(0xFF545454));
        code.lineFactor = 1.4;
        TextStyle number;
        number.px = cfg.lineNumberSize;
        number.font = fontOf(monospaceFamily(), cfg.lineNumberSize);
        number.color = QColor::fromRgba(cfg.lineNumberColor);
        number.lineFactor = 1.0;

        const double codeX = x + cfg.padding + cfg.lineNumberWidth + cfg.lineNumberGap;
        // The floor of 8 keeps the code column usable when padding and line numbers take up nearly
        // the whole width.
        const double codeWidth = std::max(8.0, width - 2 * cfg.padding - cfg.lineNumberWidth - cfg.lineNumberGap);
        double rowY = top + cfg.padding;
        const QStringList lines = node.codeLines();
        // Offset of the current line within the whole code, the coordinates in which the highlight
        // spans are given.
        int lineStart = 0;
        // The same rule as in layOut(): the larger of the natural height and px x factor. The two
        // must agree, or line numbers stop being centred on their code.
        const double codeLineBox = std::max(QFontMetricsF(code.font).height(), code.px * code.lineFactor);
        for (int i = 0; i < lines.size(); ++i) {
            const QString &line = lines[i];
            RichText rich;
            rich.text = line;
            if (highlight && highlight->highlighted)
                rich.formats = codeFormats(highlight->spans, lineStart, int(line.size()));
            // A long line wraps within the code column and makes its row taller; the number beside
            // it stays level with the first visual line.
            const double codeBottom = text(rich, codeX, rowY, codeWidth, code, Qt::AlignLeft, PreviewBoxKind::CodeLine);
            RichText num;
            num.text = QString::number(i + 1);
            const QFontMetricsF nm(number.font);
            const double numberTop = rowY + (codeLineBox - nm.height()) / 2;
            textAt(num, QPointF(x + cfg.padding, numberTop), cfg.lineNumberWidth, number, Qt::AlignRight,
                   PreviewBoxKind::LineNumber);
            // textAt() appends exactly one piece, so the last piece is the line number just laid
            // out. Nothing may be added between the two statements.
            m_out.m_pieces.back().opacity = cfg.lineNumberOpacity;
            // The next row starts below the wrapped code, and at least one line box further down,
            // so an empty code line still takes a row.
            rowY = std::max(codeBottom, rowY + codeLineBox);
            // The extra 1 stands for the newline that the split removed. For "ab\ncde" the lines
            // start at 0 and 3.
            lineStart += int(line.size()) + 1;
        }
        const double bottom = rowY + cfg.padding;
        m_out.m_pieces[backgroundIndex].rect = QRectF(x, top, width, bottom - top);

        Piece button;
        button.kind = PreviewBoxKind::CopyButton;
        // The button sticks out of the background's top right corner by copyButtonOverlap in both
        // directions. It is added last, so it is painted over the code.
        button.rect = QRectF(x + width - kCopyButtonSize + cfg.copyButtonOverlap, top - cfg.copyButtonOverlap,
                             kCopyButtonSize, kCopyButtonSize);
        button.code = node.code;
        m_out.m_pieces.push_back(std::move(button));
        return bottom + cfg.marginVertical;
    }

    // Cuts the spans of the whole code down to one line and makes them relative to it. A span of 2
    // to 8 on a line that covers 3 to 6 gives start 0 and length 3, so a comment over several
    // lines is coloured on each of them.
    static QList<QTextLayout::FormatRange> codeFormats(const QList<CodeSpan> &spans, int lineStart, int lineLength)
    {
        QList<QTextLayout::FormatRange> formats;
        const int lineEnd = lineStart + lineLength;
        for (const CodeSpan &span : spans) {
            const int a = std::max(span.start, lineStart);
            const int b = std::min(span.start + span.length, lineEnd);
            if (b <= a)
                continue;
            const CodeHighlightStyle style = codeHighlightStyle(span.classes);
            QTextCharFormat format;
            if (style.color)
                format.setForeground(QColor::fromRgba(*style.color));
            if (style.italic)
                format.setFontItalic(true);
            // 400 is the normal weight; leaving it unset lets a span without any style of its own
            // be skipped below.
            if (style.weight != 400)
                format.setFontWeight(style.weight);
            if (format.propertyCount() > 0)
                formats.append({a - lineStart, b - a, format});
        }
        return formats;
    }

    double table(const PreviewNode &node, double x, double y, double width, const TextStyle &style)
    {
        // Rows may differ in length. The column count is the largest of the alignments and of all
        // rows, so no cell is left without a column.
        int columns = int(node.alignments.size());
        for (const PreviewNode &row : node.children)
            columns = std::max(columns, int(row.children.size()));
        if (columns == 0)
            return y;
        // Natural widths of the columns, shrunk in proportion when they do not fit.
        QList<double> natural(columns, 2 * kTableCellPadH + style.px);
        for (const PreviewNode &row : node.children) {
            for (int c = 0; c < int(row.children.size()); ++c) {
                // Header cells are measured in bold because they are drawn in bold, which is
                // usually wider.
                QFont f = style.font;
                if (row.header)
                    f.setWeight(QFont::Bold);
                const double w = QFontMetricsF(f).horizontalAdvance(row.children[c].plainText());
                natural[c] = std::max(natural[c], w + 2 * kTableCellPadH + 2);
            }
        }
        double total = 0;
        for (const double w : natural)
            total += w;
        QList<double> widths = natural;
        // Columns of 300 and 100 in a width of 200 become 150 and 50. No column goes below 2 x 8 +
        // 8 = 24, so with many columns the table can still be wider than the block.
        if (total > width) {
            for (double &w : widths)
                w = std::max(2 * kTableCellPadH + 8, w * width / total);
        }
        double tableWidth = 0;
        for (const double w : widths)
            tableWidth += w;

        const double top = y + kTableMargin;
        double rowY = top;
        QList<double> rowEdges{rowY};
        for (const PreviewNode &row : node.children) {
            TextStyle cellStyle = style;
            if (row.header)
                cellStyle.font.setWeight(QFont::Bold);
            // The place where this row's header fill goes, if it has one: before its cells, so it
            // is painted beneath them. Its rectangle is set after the cells have determined the
            // row's height.
            const size_t headerIndex = m_out.m_pieces.size();
            if (row.header) {
                Piece fill;
                fill.kind = PreviewBoxKind::Shape;
                fill.fill = kHeaderFill;
                m_out.m_pieces.push_back(std::move(fill));
            }
            double cellX = x;
            // A row is at least one line plus padding high, even when all its cells are empty: 16
            // x 1.6 + 8 = 33.6 with the default style.
            double rowBottom = rowY + style.px * style.lineFactor + 2 * kTableCellPadV;
            for (int c = 0; c < columns; ++c) {
                // Columns that start past the block's right edge are never seen.
                if (cellX >= x + width)
                    break;
                if (c < int(row.children.size())) {
                    const PreviewNode &cell = row.children[c];
                    const Qt::Alignment align = cell.align == TableAlign::Center  ? Qt::AlignHCenter
                                                : cell.align == TableAlign::Right ? Qt::AlignRight
                                                                                  : Qt::AlignLeft;
                    const double bottom = inlines(cell.inlines, cellX + kTableCellPadH, rowY + kTableCellPadV,
                                                  widths[c] - 2 * kTableCellPadH, cellStyle, align);
                    rowBottom = std::max(rowBottom, bottom + kTableCellPadV);
                }
                // Advanced for missing cells as well, so a short row leaves its last columns empty
                // instead of shifting anything.
                cellX += widths[c];
            }
            if (row.header)
                m_out.m_pieces[headerIndex].rect = QRectF(x, rowY, tableWidth, rowBottom - rowY);
            rowY = rowBottom;
            rowEdges.append(rowY);
        }
        // Grid lines.
        for (const double edge : rowEdges)
            line(QRectF(x, edge, tableWidth, 0));
        double columnX = x;
        line(QRectF(columnX, top, 0, rowY - top));
        // The left edge is already drawn; each pass adds the right edge of one column. The loop
        // stops under the same condition as the cells, so columns that were skipped there get no
        // lines either.
        for (const double w : widths) {
            if (columnX >= x + width)
                break;
            columnX += w;
            line(QRectF(columnX, top, 0, rowY - top));
        }
        return rowY + kTableMargin;
    }

    // The rectangle has zero width or zero height; it stands for the line from one of its corners
    // to the opposite one.
    void line(const QRectF &rect)
    {
        Piece p;
        p.kind = PreviewBoxKind::Shape;
        p.shape = Piece::Shape::Line;
        p.rect = rect;
        p.stroke = kGridColor;
        m_out.m_pieces.push_back(std::move(p));
    }

    // Inline content: text runs flow together; each image stands on its own between them.
    double inlines(const QList<PreviewInline> &runs, double x, double y, double width, const TextStyle &style,
                   Qt::Alignment align)
    {
        RichText rich;
        bool any = false;
        // Lays out the text gathered so far as one piece, moves y below it and starts afresh.
        // Blank text, such as the space between two images, takes no height unless a search hit
        // lies in it, which needs a piece to be drawn on.
        const auto flush = [&] {
            if (!rich.text.isEmpty() && !(isBlank(rich.text) && rich.hits.isEmpty()))
                y = text(rich, x, y, width, style, align, PreviewBoxKind::Text);
            rich = RichText();
        };
        // Where the current source line begins in rich.text. It must return to 0 whenever flush()
        // empties the text, or endsPiece() would slice past the end.
        qsizetype lineStart = 0;
        for (const PreviewInline &run : runs) {
            any = true;
            if (run.kind == PreviewInlineKind::Image) {
                flush();
                lineStart = 0;
                y = image(run.imageSource, x, y, width);
                continue;
            }
            // A long flow ends its piece at a line break; the next piece starts a new line. Where
            // it ends depends on the line's own text, so an edit moves the ends of its own piece
            // at most, not those of every piece after it.
            if (run.kind == PreviewInlineKind::SoftBreak || run.kind == PreviewInlineKind::LineBreak) {
                // The break itself is dropped here: the next piece starts on a new line anyway,
                // and keeping it would add an empty line.
                if (endsPiece(rich.text, lineStart)) {
                    flush();
                    lineStart = 0;
                    continue;
                }
                appendRun(rich, run, m_ctx.linkColor);
                lineStart = rich.text.size();
                continue;
            }
            appendRun(rich, run, m_ctx.linkColor);
        }
        flush();
        // This applies only when there are no runs at all. Runs that are blank or whose image
        // cannot be shown take no height.
        if (!any)
            y += style.px * style.lineFactor;  // an empty paragraph keeps one line
        return y;
    }

    // Whether a piece of a long flow ends at the line break after text[lineStart..]: from
    // pieceChars / 2 on at lines whose text hashes to one of eight values, from 4 x pieceChars on
    // at any line break.
    static bool endsPiece(const QString &text, qsizetype lineStart)
    {
        const qsizetype size = text.size();
        // In numbers: below 1024 characters a piece goes on, from 1024 about one line in eight
        // ends it, and from 8192 the next break does.
        if (size < PreviewBlockLayout::pieceChars / 2)
            return false;
        if (size >= 4 * PreviewBlockLayout::pieceChars)
            return true;
        return (qHash(QStringView(text).sliced(lineStart)) & 7) == 0;
    }

    // Returns y unchanged when there is no loader, no file or no readable image, so such an image
    // takes up neither height nor margins.
    double image(const QString &target, double x, double y, double width)
    {
        if (!m_ctx.resolveImage || !m_ctx.loadImage)
            return y;
        const std::optional<QString> file = m_ctx.resolveImage(target);
        if (!file)
            return y;
        const QImage img = m_ctx.loadImage(*file, imageDecodeWidth(width, m_ctx.devicePixelRatio));
        if (img.isNull() || img.width() <= 0 || img.height() <= 0)
            return y;
        const double dpr = m_ctx.devicePixelRatio > 0 ? m_ctx.devicePixelRatio : 1.0;
        // Images are shrunk to the width but not enlarged. One of 800 x 600 physical pixels at a
        // ratio of 2 is 400 wide; in a width of 300 it becomes 300 x 225.
        const double w = std::min(width, img.width() / dpr);
        const double h = w * img.height() / img.width();
        const double margin = m_ctx.config.image.marginVertical;
        Piece p;
        p.kind = PreviewBoxKind::Image;
        p.rect = QRectF(x, y + margin, w, h);
        p.image = img;
        p.file = *file;
        m_out.m_pieces.push_back(std::move(p));
        return y + margin + h + margin;
    }

    // Lays the text out in lines of style.px x style.lineFactor (at least the natural height).
    double text(const RichText &rich, double x, double y, double width, const TextStyle &style,
                Qt::Alignment align, PreviewBoxKind kind)
    {
        return textAt(rich, QPointF(x, y), width, style, align, kind);
    }

    // Appends exactly one piece, which codeBlock() relies on, and returns the y below it. The
    // layout itself starts at 0; its place is kept in the piece's origin, so the same layout can
    // be used at any position.
    double textAt(const RichText &rich, QPointF origin, double width, const TextStyle &style, Qt::Alignment align,
                  PreviewBoxKind kind)
    {
        QList<QTextLayout::FormatRange> formats;
        QTextCharFormat colour;
        colour.setForeground(style.color);
        // The base colour covers the whole text and comes first, because later ranges are merged
        // over earlier ones: a link or a highlighted word keeps its own colour. As the colour is
        // part of the formats, it is part of the cache key too.
        formats.append({0, int(rich.text.size()), colour});
        formats += rich.formats.mid(0, kMaxFormatRanges);
        const double box = style.px * style.lineFactor;
        PreviewTextLayoutCache *cache = rich.text.size() >= PreviewBlockLayout::cachedChars ? m_ctx.textLayouts.get() : nullptr;
        PreviewTextLayoutCache::Key key;
        PreviewTextLayoutCache::Entry laid;
        if (cache) {
            // Everything layOut() depends on has to be in the key; an input left out would bring
            // back a layout made for other values. Links and hits are absent because they belong
            // to the piece and do not affect the lines.
            key = {rich.text, formats, style.font, width, box, int(align)};
            // The entry is copied out. Its shared pointer keeps the layout alive for this block
            // even if the cache lets go of it later.
            if (const PreviewTextLayoutCache::Entry *found = cache->find(key))
                laid = *found;
        }
        if (!laid.layout) {
            // The formats are moved away here, so the key must have taken its copy before. Since
            // the layout may be shared with other blocks through the cache, it must not be changed
            // after this point.
            laid = layOut(rich.text, std::move(formats), width, style.font, box, align);
            if (cache)
                cache->insert(key, laid);
        }
        auto layout = laid.layout;
        const double ly = laid.height;
        const double right = laid.naturalWidth;
        Piece p;
        p.kind = kind;
        p.layout = std::move(layout);
        p.origin = origin;
        // At least the full width, so aligned text lies inside it, and wider if a line could not
        // be broken to fit.
        p.rect = QRectF(origin.x(), origin.y(), std::max(width, right), ly);
        p.links = rich.links;
        p.hits = rich.hits;
        m_out.m_pieces.push_back(std::move(p));
        return origin.y() + ly;
    }

    // Breaks the text into lines from y = 0 down and measures them. It is static and takes all it
    // needs as arguments, so equal arguments give interchangeable results, as the cache requires.
    static PreviewTextLayoutCache::Entry layOut(const QString &text, QList<QTextLayout::FormatRange> formats,
                                                double width, const QFont &font, double box, Qt::Alignment align)
    {
        auto layout = std::make_shared<QTextLayout>(text, font);
        QTextOption option;
        // A word longer than the line, such as a long address, is broken inside instead of running
        // out of the block.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(align);
        layout->setTextOption(option);
        layout->setFormats(formats);
        layout->setCacheEnabled(true);
        double ly = 0;
        double right = 0;
        layout->beginLayout();
        for (;;) {
            // Yields lines until the text is used up; an invalid line ends the loop.
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(1.0, width));
            const double lineBox = std::max(line.height(), box);
            // Centres the line in its box: one 19 high in a box of 25.6 starts 3.3 lower. A line
            // taller than the box, for instance from a fallback font, gets its own height and does
            // not overlap its neighbours.
            line.setPosition(QPointF(0, ly + (lineBox - line.height()) / 2));
            ly += lineBox;
            right = std::max(right, line.naturalTextWidth());
        }
        layout->endLayout();
        return {std::move(layout), ly, right};
    }

    PreviewBlockLayout &m_out;
    const PreviewLayoutContext &m_ctx;
    TextStyle m_base;
};

// The width is raised to at least 1 before anything is laid out, and width() reports the raised
// value.
PreviewBlockLayout::PreviewBlockLayout(const PreviewNode &node, const PreviewLayoutContext &context, double width)
    : m_width(std::max(1.0, width))
{
    Builder builder(*this, context);
    // The block starts at y = 0, so the bottom that block() returns is also the height.
    m_height = builder.block(node, 0, 0, m_width, builder.base(), false);
}
