#pragma once

#include "editor/EditorValue.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class EditorController;

// A piece of text to insert and where the caret goes, counted from its start.
struct SnippetText
{
    QString text;
    int caretOffset = 0;

    friend bool operator==(const SnippetText &, const SnippetText &) = default;
};

// The text with every run of "\r" and "\n" removed.
QString stripLineBreaks(const QString &text);

// The snippet of "粗体", "斜体", "链接", "图片" or "代码" around t (t empty: the bare form with the
// caret inside it); none for other keys.
std::optional<SnippetText> buildSnippet(const QString &key, const QString &t);

// A horizontal rule at p, preceded by as many line ends as make an empty line above it.
SnippetText ruleSnippet(const QString &text, int p);

// The pattern of the time stamp the toolbar inserts, and of the times in the note details.
inline const QString kTimestampPattern = QStringLiteral("yyyy-MM-dd HH:mm");
inline const QString kDetailTimePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The edits behind the toolbar, as functions of the field's value. The caret is the selection's
// base offset (the end of the text without a valid selection); a range is a selection whose start
// and end differ. Each answers the new value with a collapsed caret.

// Any key of the tools panel's snippet commands; none for a key it does not know and for a
// heading the caret line already has.
std::optional<EditorValue> snippetEdit(const EditorValue &value, const QString &key);
// A line-format key (headings, "列表", "有序", "引用") on the caret line or the selected lines.
std::optional<EditorValue> blockFormatEdit(const EditorValue &value, const QString &key);
// A heading key on the caret line; none when the line already has that heading.
std::optional<EditorValue> headingEdit(const EditorValue &value, const QString &key);
// A line-format key on the lines from the one holding from to the one holding to - 1 (from's
// line when the range is empty).
EditorValue formatSelectedLinesEdit(const EditorValue &value, const QString &key, int from, int to);
// A table of rows below the header and columns (both at least 1) on lines of its own.
EditorValue tableEdit(const EditorValue &value, int rows, int columns);
// The time stamp of now, after a blank unless white space is before it.
EditorValue timestampEdit(const EditorValue &value, const QDateTime &now);

// The table dialog's fields read as sizes: not a whole number counts as 3, below 1 as 1.
std::pair<int, int> tableSizeFromFields(const QString &rows, const QString &columns);

// Runs the toolbar's snippet, line-format, table and time commands on the controller, each as one
// undo step, with the editor pane shown, a
// collapsed caret, the focus on the field and the outline refreshed.
class ToolbarSnippets
{
public:
    using TimeSource = std::function<QDateTime()>;

    // The controller must outlive this object. The time source is the current local time unless
    // given.
    explicit ToolbarSnippets(EditorController &controller, TimeSource now = {});

    // The command of a tools-panel key: "H1" .. "H5", "粗体", "斜体", "链接", "图片", "代码", "引用",
    // "列表", "有序", "分隔".
    void applySnippet(const QString &key);
    void insertTable(int rows, int columns);
    void insertTimestamp();

private:
    void run(const std::optional<EditorValue> &edit);

    EditorController &m_controller;
    TimeSource m_now;
};
