#include "editor/MarkdownInputRules.h"

#include "core/TextUtils.h"
#include "editor/LineIndex.h"
#include "editor/OrderedListLine.h"
#include "editor/TextDiff.h"

#include <algorithm>
#include <limits>

namespace {

bool isComposing(const EditorValue &value)
{
    return value.composing.isValid() && value.composing.end > value.composing.start;
}

// Line n of text, without its "\n".
QStringView lineAt(const QString &text, const QList<int> &starts, int n)
{
    const qsizetype begin = starts.at(n);
    const qsizetype end = n + 1 < starts.size() ? starts.at(n + 1) - 1 : text.size();
    return QStringView(text).mid(begin, end - begin);
}

bool isBlankLine(QStringView line)
{
    return leadingWhiteSpace(line).size() == line.size();
}

int mapOffsetWithoutCr(const QString &raw, int offset)
{
    if (offset <= 0)
        return offset;
    const int o = qMin(offset, int(raw.size()));
    int removed = 0;
    for (int i = 0; i + 1 < o; ++i) {
        if (raw.at(i) == QLatin1Char('\r') && raw.at(i + 1) == QLatin1Char('\n'))
            ++removed;
    }
    return o - removed;
}

EditorValue withCaret(QString text, int caret)
{
    EditorValue value;
    value.text = std::move(text);
    value.selection = TextSelection::collapsed(caret);
    return value;
}

// The removed piece holds a line that is an ordered item.
bool removesOrderedItem(QStringView removed)
{
    for (QStringView line : removed.split(QLatin1Char('\n'))) {
        if (parseOrderedListItem(line))
            return true;
    }
    return false;
}

} // namespace

EditorValue normalizeLineEndingsOnEdit(const EditorValue &proposed)
{
    if (!proposed.text.contains(QLatin1Char('\r')))
        return proposed;
    EditorValue result;
    result.text = normalizeLineEndings(proposed.text);
    result.selection.base = mapOffsetWithoutCr(proposed.text, proposed.selection.base);
    result.selection.extent = mapOffsetWithoutCr(proposed.text, proposed.selection.extent);
    return result;
}

EditorValue continueListOnEdit(const EditorValue &old, const EditorValue &proposed, const ChangedRange *known)
{
    if (isComposing(old) || isComposing(proposed))
        return proposed;
    if (auto value = continueListOnEnter(old, proposed, known))
        return *value;
    if (auto value = renumberAfterDeletion(old, proposed, known))
        return *value;
    return proposed;
}

EditorValue applyEditorInputRules(const EditorValue &old, const EditorValue &proposed, const ChangedRange *known)
{
    const EditorValue normalized = normalizeLineEndingsOnEdit(proposed);
    // Normalising changes the text: what was known of it no longer holds.
    const bool same = normalized.text.constData() == proposed.text.constData();
    return continueListOnEdit(old, normalized, same ? known : nullptr);
}

std::optional<EditorValue> continueListOnEnter(const EditorValue &old, const EditorValue &proposed,
                                               const ChangedRange *known)
{
    if (!old.selection.isValid() || !proposed.selection.isValid())
        return std::nullopt;
    const QString &before = old.text;
    const QString &after = proposed.text;
    const int s = old.selection.start();
    const int e = old.selection.end();
    // Offsets from a stale value never match the text they are read against.
    if (e > before.size())
        return std::nullopt;
    if (after.size() != before.size() - (e - s) + 1)
        return std::nullopt;
    const QStringView a(after);
    const QStringView b(before);
    // The inserted unit first: every other single-unit insertion stops here without comparing
    // the rest of the text.
    if (a.at(s) != QLatin1Char('\n') || !samePrefix(a, b, s, known) || !sameSuffix(a, b, b.size() - e, known))
        return std::nullopt;

    const int lineStart = s == 0 ? 0 : int(after.lastIndexOf(QLatin1Char('\n'), s - 1)) + 1;
    const QStringView linePart = a.mid(lineStart, s - lineStart);
    const std::optional<QString> prefix = listContinuationPrefix(linePart);
    QString text = after;
    int caret = s + 1;
    if (prefix) {
        text.insert(caret, *prefix);
        caret += int(prefix->size());
    }
    if (parseOrderedListItem(linePart)) {
        if (auto renumbered = renumberOrderedList(text, caret))
            return withCaret(std::move(renumbered->text), renumbered->caret);
    }
    if (prefix)
        return withCaret(std::move(text), caret);
    return std::nullopt;
}

std::optional<EditorValue> renumberAfterDeletion(const EditorValue &old, const EditorValue &proposed,
                                                 const ChangedRange *known)
{
    if (!old.selection.isValid())
        return std::nullopt;
    const QString &before = old.text;
    const QString &after = proposed.text;
    const int s = old.selection.start();
    const int e = old.selection.end();
    const int n = int(before.size() - after.size());
    if (n <= 0 || e > before.size())
        return std::nullopt;
    const QStringView a(after);
    const QStringView b(before);
    QStringView removed;
    if (s == e) {
        // Backward delete of the n units before the caret.
        if (s < n || !samePrefix(a, b, s - n, known) || !sameSuffix(a, b, b.size() - s, known))
            return std::nullopt;
        removed = b.mid(s - n, n);
    } else {
        if (e - s != n || !samePrefix(a, b, s, known) || !sameSuffix(a, b, b.size() - e, known))
            return std::nullopt;
        removed = b.mid(s, n);
    }
    if (!removed.contains(QLatin1Char('\n')) || !removesOrderedItem(removed))
        return std::nullopt;
    const int caret = proposed.selection.isValid() ? proposed.selection.extent : int(after.size());
    if (auto renumbered = renumberOrderedList(after, caret))
        return withCaret(std::move(renumbered->text), renumbered->caret);
    return std::nullopt;
}

std::optional<QString> listContinuationPrefix(QStringView linePart)
{
    qsizetype i = 0;
    while (i < linePart.size() && (linePart[i] == QLatin1Char(' ') || linePart[i] == QLatin1Char('\t')))
        ++i;
    const QStringView rest = linePart.mid(i);
    if (rest.startsWith(QLatin1String("> ")) || rest.startsWith(QLatin1String("- "))) {
        const QStringView content = rest.mid(2);
        bool terminated = false;
        for (QChar c : content) {
            const char16_t u = c.unicode();
            terminated = terminated || u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
        }
        if (!terminated && !content.trimmed().isEmpty())
            return linePart.left(i).toString() + rest.left(2).toString();
        return std::nullopt;
    }
    if (const auto item = parseOrderedListLine(linePart)) {
        if (item->content.trimmed().isEmpty() || item->number == std::numeric_limits<qint64>::max())
            return std::nullopt;
        return orderedItemPrefix(item->indent, item->number + 1);
    }
    return std::nullopt;
}

OrderedListRun findOrderedListRun(const QString &text, const QList<int> &lineStarts, int anchor)
{
    OrderedListRun run{anchor, anchor};
    const auto anchorItem = parseOrderedListItem(lineAt(text, lineStarts, anchor));
    if (!anchorItem)
        return run;
    const QStringView indent = anchorItem->indent;
    const int width = indentWidth(indent);
    const int count = int(lineStarts.size());
    // Walks one direction; nested items and continuation lines (wider indent) are passed over.
    const auto walk = [&](int from, int step, int &edge) {
        for (int i = from; i >= 0 && i < count; i += step) {
            const QStringView line = lineAt(text, lineStarts, i);
            const auto item = parseOrderedListItem(line);
            if (item && item->indent == indent) {
                edge = i;
                continue;
            }
            if (isBlankLine(line) || indentWidth(leadingWhiteSpace(line)) <= width)
                break;
        }
    };
    walk(anchor - 1, -1, run.first);
    walk(anchor + 1, 1, run.last);
    return run;
}

std::optional<RenumberResult> renumberOrderedList(const QString &text, int caret)
{
    const int length = int(text.size());
    const int c = qBound(0, caret, length);
    const QList<int> starts = LineIndex::build(text);
    const int e = int(std::upper_bound(starts.cbegin(), starts.cend(), c) - starts.cbegin()) - 1;

    int anchor = -1;
    if (parseOrderedListItem(lineAt(text, starts, e)))
        anchor = e;
    else if (e > 0 && parseOrderedListItem(lineAt(text, starts, e - 1)))
        anchor = e - 1;
    if (anchor < 0)
        return std::nullopt;

    const OrderedListRun run = findOrderedListRun(text, starts, anchor);
    const auto firstItem = parseOrderedListItem(lineAt(text, starts, run.first));
    const QStringView indent = firstItem->indent;
    // The list keeps its own first number.
    qint64 number = firstItem->number;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();

    const int regionStart = starts.at(run.first);
    const int regionEnd = run.last + 1 < starts.size() ? starts.at(run.last + 1) - 1 : length;
    QString region;
    region.reserve(regionEnd - regionStart + 16);
    bool changed = false;
    int caretLineNewStart = -1;
    int oldCaretPrefix = -1;
    int newCaretPrefix = -1;
    int caretContentLength = 0;
    bool numbering = true;
    for (int i = run.first; i <= run.last; ++i) {
        if (i > run.first)
            region += QLatin1Char('\n');
        const QStringView line = lineAt(text, starts, i);
        const auto item = parseOrderedListItem(line);
        const int lineStart = regionStart + int(region.size());
        if (numbering && item && item->indent == indent && item->number != number) {
            region += item->indent;
            region += QString::number(number);
            region += QLatin1String(". ");
            region += item->content;
            changed = true;
        } else {
            region += line;
        }
        if (i == e && item) {
            caretLineNewStart = lineStart;
            oldCaretPrefix = int(line.size() - item->content.size());
            newCaretPrefix = int(regionStart + region.size() - lineStart - item->content.size());
            caretContentLength = int(item->content.size());
        }
        if (numbering && item && item->indent == indent) {
            // Past the largest number the remaining items stay as they are.
            if (number == kMax)
                numbering = false;
            else
                ++number;
        }
    }
    if (!changed)
        return std::nullopt;

    RenumberResult result;
    result.text = text.left(regionStart) + region + text.mid(regionEnd);
    const int shift = int(result.text.size()) - length;
    const int column = c - starts.at(e);
    if (caretLineNewStart >= 0) {
        // The caret's line is an item of the run: keep the caret's place in the content.
        const int inContent = column >= oldCaretPrefix ? qMin(column - oldCaretPrefix, caretContentLength) : 0;
        result.caret = caretLineNewStart + newCaretPrefix + inContent;
    } else {
        const int lineStart = e < run.first ? starts.at(e) : starts.at(e) + shift;
        result.caret = qMin(lineStart + column, int(result.text.size()));
    }
    return result;
}
