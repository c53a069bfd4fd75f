/*
 * Breaks a note title into lines, sets one chip per tag behind it on the same lines, and gives
 * back positioned pieces with the height they use. compute drives this: breakTitle wraps the
 * title, a greedy pass places the chips, and a last loop drops chips until a "+n" chip for the
 * left-out tags fits. Positions are held as line indexes until the end and only then become pixel
 * coordinates.
 */
#include "screens/ui/NoteRowLayout.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

struct TitleLine
{
    QString text;
    double width = 0;
};

// The title in at most maxLines lines of the given widths; the last line is elided when the
// text goes on.
QList<TitleLine> breakTitle(const QString &title, const QFont &font, double firstWidth, double lastWidth, bool &cut)
{
    // Reset on entry because compute may call this twice with the same flag, and the second result
    // must not inherit the first.
    cut = false;
    const QFontMetricsF fm(font);
    QList<TitleLine> lines;
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return {TitleLine{}};
    }
    first.setLineWidth(firstWidth);
    const int firstEnd = first.textStart() + first.textLength();
    QTextLine second = layout.createLine();
    if (!second.isValid() || firstEnd >= title.size()) {
        layout.endLayout();
        const QString text = title.left(firstEnd).trimmed();
        return {TitleLine{text, fm.horizontalAdvance(text)}};
    }
    second.setLineWidth(lastWidth);
    const int secondEnd = second.textStart() + second.textLength();
    // A valid third line means that the rest overflows the second one.
    const bool more = layout.createLine().isValid() && secondEnd < title.size();
    layout.endLayout();
    const QString line1 = title.left(firstEnd).trimmed();
    lines.append({line1, fm.horizontalAdvance(line1)});
    // The whole rest of the title is taken, not just what wrapped onto the second line, so that
    // the elided text can fill the width past a word boundary.
    QString line2 = title.mid(second.textStart()).trimmed();
    if (more || fm.horizontalAdvance(line2) > lastWidth) {
        // Elide the rest as one line; newlines inside a title read as blanks.
        line2 = fm.elidedText(line2.simplified(), Qt::ElideRight, lastWidth);
        cut = true;
    }
    lines.append({line2, fm.horizontalAdvance(line2)});
    return lines;
}

} // namespace

QString NoteRowLayout::untitledText()
{
    return QStringLiteral("无标题");
}

double NoteRowLayout::lineHeight(const QFont &titleFont, const QFont &chipFont)
{
    const QFontMetricsF title(titleFont);
    const QFontMetricsF chip(chipFont);
    // pixelSize() is -1 for a font sized in points; dividing by 0.75 turns points into pixels at
    // 96 dpi, so 12 pt counts as 16 px and asks for a line of at least 19.2.
    const double pixelSize = titleFont.pixelSize() > 0 ? titleFont.pixelSize() : titleFont.pointSizeF() / 0.75;
    const double titleLine = std::max(title.height(), 1.2 * pixelSize);
    return std::ceil(std::max(titleLine, chip.height() + 2 * chipPaddingY));
}

double NoteRowLayout::contentHeight(const QFont &titleFont, const QFont &chipFont)
{
    return maxLines * lineHeight(titleFont, chipFont) + (maxLines - 1) * lineGap;
}

NoteRowLayout NoteRowLayout::compute(const QString &rawTitle, const QStringList &tags, double width,
                                     const QFont &titleFont, const QFont &chipFont)
{
    NoteRowLayout result;
    width = std::max(width, 1.0);
    const QString title = rawTitle.isEmpty() ? untitledText() : rawTitle;
    const QFontMetricsF chipFm(chipFont);
    const double line = lineHeight(titleFont, chipFont);
    const double chipHeight = std::ceil(chipFm.height() + 2 * chipPaddingY);
    // A chip takes at most half the row, but the cap never drops below 40: a width of 200 gives
    // 100, a width of 60 gives 40. chipText elides to the same cap less the padding, so text and
    // box agree.
    const double maxChip = std::max(40.0, width * 0.5);
    const auto chipWidth = [&](const QString &text) {
        return std::min(maxChip, std::ceil(chipFm.horizontalAdvance(text) + 2 * chipPaddingX));
    };
    const auto chipText = [&](const QString &text) {
        return chipFm.elidedText(text, Qt::ElideRight, maxChip - 2 * chipPaddingX);
    };
    const auto moreText = [](int n) -> QString { return QStringLiteral("+") + QString::number(n); };

    bool cut = false;
    QList<TitleLine> lines = breakTitle(title, titleFont, width, width, cut);

    struct Placed
    {
        int tag;
        int line;
        double x;
        double w;
    };
    QList<Placed> placed;
    // With a width of 200 and a title ending at 150, x starts at 156, so a chip of 60 moves to the
    // next line at 0 and the one after it starts at 66. The pass stops at the first tag that finds
    // no place, so placed holds an unbroken run of tags.
    const auto place = [&](int fromTag, int lineIndex, double x) {
        placed.clear();
        int tag = fromTag;
        for (; tag < tags.size(); ++tag) {
            const double w = chipWidth(tags[tag]);
            if (x + w > width) {
                if (lineIndex + 1 >= maxLines)
                    break;
                ++lineIndex;
                x = 0;
                if (w > width)
                    break;
            }
            placed.append({tag, lineIndex, x, w});
            x += w + itemGap;
        }
        return tag;  // the first tag left out
    };
    int next = place(0, static_cast<int>(lines.size()) - 1, lines.last().width + (lines.last().width > 0 ? itemGap : 0));

    if (next < tags.size() && lines.size() == maxLines && placed.isEmpty()) {
        // A two-line title leaves no room: shorten its last line for the first chip and the rest.
        const double reserve = chipWidth(tags[0]) + itemGap + (tags.size() > 1 ? chipWidth(moreText(static_cast<int>(tags.size()) - 1)) + itemGap : 0);
        // With a width of 200, a first chip of 60 and a "+n" of 30, reserve is 60 + 6 + 30 + 6 =
        // 102 and the title gets 98; "+n" then ends at 200 at the latest. The title keeps at least
        // 40% of the width, even if that pushes chips out again.
        const double lastWidth = std::max(width * 0.4, width - reserve);
        lines = breakTitle(title, titleFont, width, lastWidth, cut);
        next = place(0, static_cast<int>(lines.size()) - 1, lines.last().width + itemGap);
    }
    int hidden = static_cast<int>(tags.size()) - next;
    if (hidden > 0) {
        // Make room for the "+n" chip on the last line.
        while (true) {
            // Each removed chip raises n, which can make the text longer, so the width is measured
            // anew in every round. The loop ends at the latest when no chip is left.
            const double mw = chipWidth(moreText(hidden));
            const int lastLine = placed.isEmpty() ? static_cast<int>(lines.size()) - 1 : placed.last().line;
            const double x = placed.isEmpty() ? lines.last().width + itemGap : placed.last().x + placed.last().w + itemGap;
            if (x + mw <= width || placed.isEmpty()) {
                if (x + mw <= width) {
                    result.pieces.reserve(placed.size() + lines.size() + 1);
                    // For now y holds the line index; the real top replaces it when the pieces are
                    // assembled.
                    result.pieces.append({Piece::Kind::More, moreText(hidden), QRectF(x, lastLine, mw, chipHeight)});
                }
                break;
            }
            placed.removeLast();
            ++hidden;
        }
    }
    result.hiddenTags = hidden;
    result.titleCut = cut;

    int usedLines = static_cast<int>(lines.size());
    for (const Placed &p : std::as_const(placed))
        usedLines = std::max(usedLines, p.line + 1);
    for (const Piece &more : std::as_const(result.pieces))
        usedLines = std::max(usedLines, static_cast<int>(more.rect.y()) + 1);
    result.lineCount = usedLines;
    result.height = usedLines * line + (usedLines - 1) * lineGap;

    const auto lineTop = [&](int index) { return index * (line + lineGap); };
    QList<Piece> pieces;
    for (int i = 0; i < lines.size(); ++i)
        pieces.append({Piece::Kind::Title, lines[i].text, QRectF(0, lineTop(i), std::min(lines[i].width, width), line)});
    for (const Placed &p : std::as_const(placed)) {
        // line is never below chipHeight, as lineHeight takes the chip into account, so the
        // centring offset is not negative.
        pieces.append({Piece::Kind::Chip, chipText(tags[p.tag]),
                       QRectF(p.x, lineTop(p.line) + (line - chipHeight) / 2, p.w, chipHeight)});
    }
    for (Piece more : std::as_const(result.pieces)) {
        const int lineIndex = static_cast<int>(more.rect.y());
        more.rect.moveTop(lineTop(lineIndex) + (line - chipHeight) / 2);
        pieces.append(more);
    }
    result.pieces = pieces;
    return result;
}

QStringList NoteRowLayout::titleLines() const
{
    QStringList lines;
    for (const Piece &p : pieces) {
        if (p.kind == Piece::Kind::Title)
            lines.append(p.text);
    }
    return lines;
}

QStringList NoteRowLayout::chipTexts() const
{
    QStringList texts;
    for (const Piece &p : pieces) {
        if (p.kind != Piece::Kind::Title)
            texts.append(p.text);
    }
    return texts;
}
