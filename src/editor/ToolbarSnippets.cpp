/*
 * Builds the text edits of the toolbar and passes them to the editor controller. The free
 * functions settle the caret or range against the text, work out the replacement and answer a new
 * value, mostly through replaced(), without changing the one they were given. The ToolbarSnippets
 * methods wrap them: each does nothing on a closed controller, shows the editor pane and only then
 * reads the value to edit. A missing edit leaves the text alone but still asks for the focus.
 */
#include "editor/ToolbarSnippets.h"

#include "editor/EditorController.h"
#include "editor/LineFormatting.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kFence = QStringLiteral("```");

// The result is within 0 and the text's length even for a stale selection, so callers can slice at
// it without a further check.
int caretOf(const EditorValue &value)
{
    const int len = int(value.text.size());
    return value.selection.isValid() ? std::clamp(value.selection.base, 0, len) : len;
}

// The selected range held within the text; none for a caret or no selection.
std::optional<std::pair<int, int>> rangeOf(const EditorValue &value)
{
    if (!value.selection.isValid() || value.selection.isCollapsed())
        return std::nullopt;
    const int len = int(value.text.size());
    const int start = std::clamp(value.selection.start(), 0, len);
    const int end = std::clamp(value.selection.end(), 0, len);
    // Clamping can make both ends meet: a selection from 8 to 12 on a text of 5 units becomes 5 to
    // 5 and counts as a caret.
    if (start == end)
        return std::nullopt;
    return std::make_pair(start, end);
}

// The piece that a plain insertion replaces: the range, else the empty piece at the caret.
std::pair<int, int> pieceOf(const EditorValue &value)
{
    if (const auto range = rangeOf(value))
        return *range;
    const int caret = caretOf(value);
    return {caret, caret};
}

// Puts with in place of the units from p up to q. caret is an offset in the new text, not the old
// one. The composing range is emptied because its offsets belong to the text before the edit.
EditorValue replaced(const EditorValue &value, int p, int q, const QString &with, int caret)
{
    EditorValue out;
    out.text = value.text.left(p) + with + value.text.mid(q);
    out.selection = TextSelection::collapsed(std::clamp(caret, 0, int(out.text.size())));
    out.composing = TextRange::empty();
    return out;
}

bool isLineEndAt(const QString &text, int i)
{
    return text.at(i) == QLatin1Char('\n');
}

} // namespace

QString stripLineBreaks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            out.append(c);
    }
    return out;
}

// The inline forms take s, since a line break inside the marks could split them; the code form
// takes t with its line breaks kept. atEnd puts the caret behind the whole snippet.
std::optional<SnippetText> buildSnippet(const QString &key, const QString &t)
{
    const bool empty = t.isEmpty();
    const QString s = stripLineBreaks(t);
    auto atEnd = [](const QString &text) { return SnippetText{text, int(text.size())}; };
    if (key == QStringLiteral("粗体"))
        return empty ? SnippetText{QStringLiteral("****"), 2} : atEnd(QStringLiteral("**") + s + QStringLiteral("**"));
    if (key == QStringLiteral("斜体"))
        return empty ? SnippetText{QStringLiteral("**"), 1} : atEnd(QLatin1Char('*') + s + QLatin1Char('*'));
    if (key == QStringLiteral("链接")) {
        // Offset 11 is just before the closing parenthesis of the 12 units, ready for the address.
        // The form with text puts the caret at the same place by taking one off the length.
        if (empty)
            return SnippetText{QStringLiteral("[](https://)"), 11};
        const QString text = QLatin1Char('[') + s + QStringLiteral("](https://)");
        return SnippetText{text, int(text.size()) - 1};
    }
    if (key == QStringLiteral("图片")) {
        if (empty)
            return SnippetText{QStringLiteral("![](attachment/)"), 2};
        return atEnd(QStringLiteral("![") + s + QStringLiteral("](attachment/)"));
    }
    if (key == QStringLiteral("代码")) {
        if (empty)
            return SnippetText{kFence + QStringLiteral("\n\n") + kFence, 4};
        // The 4 is the opening fence of three units and its line end, so the caret stands right
        // behind the code and before the line end of the closing fence.
        return SnippetText{kFence + QLatin1Char('\n') + t + QLatin1Char('\n') + kFence, 4 + int(t.size())};
    }
    return std::nullopt;
}

SnippetText ruleSnippet(const QString &text, int p)
{
    p = std::clamp(p, 0, int(text.size()));
    const QString rule = QStringLiteral("---\n");
    // At the start of the text there is no line above to keep apart, so no line ends are added.
    if (p == 0)
        return {rule, int(rule.size())};
    // Counts the line ends directly before p, stopping at two. After "a" there are none and two
    // are added, after "a\n" one is added, and after "a\n\n" none.
    int breaks = 0;
    while (breaks < 2 && p - 1 - breaks >= 0 && isLineEndAt(text, p - 1 - breaks))
        ++breaks;
    const QString snippet = QString(2 - breaks, QLatin1Char('\n')) + rule;
    return {snippet, int(snippet.size())};
}

std::optional<EditorValue> snippetEdit(const EditorValue &value, const QString &key)
{
    // Line formats rewrite whole lines and have their own path; the keys below replace a piece of
    // text.
    if (isLineFormatKey(key))
        return blockFormatEdit(value, key);
    const QString &text = value.text;
    const auto range = rangeOf(value);
    const bool code = key == QStringLiteral("代码");
    int p = 0;
    int q = 0;
    if (range) {
        p = range->first;
        q = range->second;
    } else if (code) {
        // Without a range the code key wraps the whole caret line, while the other keys insert at
        // the caret with an empty text.
        const int caret = caretOf(value);
        p = lineStartAt(text, caret);
        q = lineEndAt(text, caret);
    } else {
        p = q = caretOf(value);
    }
    std::optional<SnippetText> snippet;
    // The rule takes nothing from the piece, so a selected range is dropped and replaced by it.
    // The other snippets are built around the selected text.
    if (key == QStringLiteral("分隔"))
        snippet = ruleSnippet(text, p);
    else
        snippet = buildSnippet(key, text.mid(p, q - p));
    if (!snippet)
        return std::nullopt;
    QString before;
    QString after;
    // Fences have to stand on lines of their own, but a range may begin or end inside a line.
    // Without a range the piece is already a full line.
    if (code && range) {
        if (p > 0 && !isLineEndAt(text, p - 1))
            before = QStringLiteral("\n");
        if (q < text.size() && !isLineEndAt(text, q))
            after = QStringLiteral("\n");
    }
    // caretOffset counts from the start of the snippet, so the line end in before shifts it. With
    // p 3, a line end added and 2 units of code, the caret is 3 + 6 + 1 = 10.
    return replaced(value, p, q, before + snippet->text + after, p + snippet->caretOffset + int(before.size()));
}

std::optional<EditorValue> blockFormatEdit(const EditorValue &value, const QString &key)
{
    if (!isLineFormatKey(key))
        return std::nullopt;
    // A range is handled first, so heading keys also work on several lines. Only a heading key on
    // a bare caret can end without an edit here.
    if (const auto range = rangeOf(value))
        return formatSelectedLinesEdit(value, key, range->first, range->second);
    if (isHeadingKey(key))
        return headingEdit(value, key);
    const int caret = caretOf(value);
    return formatSelectedLinesEdit(value, key, caret, caret);
}

std::optional<EditorValue> headingEdit(const EditorValue &value, const QString &key)
{
    if (!isHeadingKey(key))
        return std::nullopt;
    const QString &text = value.text;
    const int caret = caretOf(value);
    const int start = lineStartAt(text, caret);
    const int end = lineEndAt(text, caret);
    const QString line = text.mid(start, end - start);
    const QString rewritten = toggleLinePrefix(key, line);
    if (rewritten == line)
        return std::nullopt;
    // A line that is already a heading only changes its prefix, so the lines above it stay as they
    // are; a new heading may need a blank line first.
    const QString blank = hasHeadingPrefix(line) ? QString() : blankLineBefore(text, start);
    const QString with = blank + rewritten;
    return replaced(value, start, end, with, start + int(with.size()));
}

EditorValue formatSelectedLinesEdit(const EditorValue &value, const QString &key, int from, int to)
{
    const QString &text = value.text;
    const int len = int(text.size());
    from = std::clamp(from, 0, len);
    to = std::clamp(to, from, len);
    const int start = lineStartAt(text, from);
    // Looking from to - 1 keeps out the line that begins exactly where the range ends. An empty
    // range has no last unit, so from is used.
    const int end = lineEndAt(text, from < to ? to - 1 : from);
    const QString block = text.mid(start, end - start);
    QString with = formatLines(key, block);
    // The test reads the first line as it was before formatting, because with already carries the
    // new prefixes.
    if (isHeadingKey(key) && !hasHeadingPrefix(text.mid(start, lineEndAt(text, start) - start)))
        with.prepend(blankLineBefore(text, start));
    return replaced(value, start, end, with, start + int(with.size()));
}

EditorValue tableEdit(const EditorValue &value, int rows, int columns)
{
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    // Two columns give "|    |    |" and the separator "|----|----|". The header is an empty row
    // like the others, so rows 3 makes five lines in all.
    const QString cells = QStringLiteral("|") + QStringLiteral("    |").repeated(columns) + QLatin1Char('\n');
    const QString separator = QStringLiteral("|") + QStringLiteral("----|").repeated(columns) + QLatin1Char('\n');
    QString table = cells + separator + cells.repeated(rows);
    const auto [p, q] = pieceOf(value);
    const QString &text = value.text;
    // A table put into the middle of a line needs a line end on that side. Both are part of table,
    // so the caret ends up behind them.
    if (p > 0 && !isLineEndAt(text, p - 1))
        table.prepend(QLatin1Char('\n'));
    if (q < text.size() && !isLineEndAt(text, q))
        table.append(QLatin1Char('\n'));
    return replaced(value, p, q, table, p + int(table.size()));
}

EditorValue timestampEdit(const EditorValue &value, const QDateTime &now)
{
    const auto [p, q] = pieceOf(value);
    QString stamp = now.toString(kTimestampPattern);
    // Only the unit before the stamp is looked at; at the start of the text there is none, and
    // nothing is added behind the stamp.
    if (p > 0) {
        const QChar c = value.text.at(p - 1);
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            stamp.prepend(QLatin1Char(' '));
    }
    return replaced(value, p, q, stamp, p + int(stamp.size()));
}

std::pair<int, int> tableSizeFromFields(const QString &rows, const QString &columns)
{
    auto read = [](const QString &field) {
        bool ok = false;
        // The conversion fails for an empty field, for "2.5" and for a number too large for int,
        // and each gives 3; "-4" converts and becomes 1.
        const int n = field.trimmed().toInt(&ok);
        if (!ok)
            return 3;
        return std::max(n, 1);
    };
    return {read(rows), read(columns)};
}

// now is tested before it is moved from. An empty function is replaced by the local clock, so
// m_now can be called without a check.
ToolbarSnippets::ToolbarSnippets(EditorController &controller, TimeSource now)
    : m_controller(controller), m_now(now ? std::move(now) : TimeSource([] { return QDateTime::currentDateTime(); }))
{
}

void ToolbarSnippets::run(const std::optional<EditorValue> &edit)
{
    if (edit)
        m_controller.applyCommand(*edit);
    else
        Q_EMIT m_controller.focusRequested();
}

void ToolbarSnippets::applySnippet(const QString &key)
{
    if (m_controller.isClosed())
        return;
    // Pending typing is flushed before the value is read and edited, which keeps the command a
    // separate undo step.
    m_controller.flushPendingSnapshot();
    m_controller.showEditorPane();
    run(snippetEdit(m_controller.value(), key));
}

void ToolbarSnippets::insertTable(int rows, int columns)
{
    if (m_controller.isClosed())
        return;
    // The table goes in through setValue rather than run(), so the outline refresh and the focus
    // request follow here explicitly.
    m_controller.showEditorPane();
    // No flush here: the history closes pending typing itself before a change of this size.
    m_controller.setValue(tableEdit(m_controller.value(), rows, columns));
    m_controller.refreshOutline();
    Q_EMIT m_controller.focusRequested();
}

void ToolbarSnippets::insertTimestamp()
{
    if (m_controller.isClosed())
        return;
    m_controller.flushPendingSnapshot();
    m_controller.showEditorPane();
    run(timestampEdit(m_controller.value(), m_now()));
}
