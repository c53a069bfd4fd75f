#pragma once

#include "editor/EditorValue.h"

#include <QString>

#include <functional>
#include <optional>

class EditorController;

// The selection is valid and its ends differ.
bool hasRangeSelection(const EditorValue &value);

// The whole lines that copyLines takes: from the start of the caret's line (the last line without
// a valid selection) over count lines, at most to the end of the text, with the line end of the
// last line taken when there is one. count must be above 0.
struct LineSpan
{
    int start = 0;
    int end = 0;

    friend bool operator==(const LineSpan &, const LineSpan &) = default;
};
LineSpan lineCopySpan(const EditorValue &value, qint64 count);

// The "总行数" field: the trimmed text as a whole number above 0, or none. Numbers beyond 64 bits
// are none too; callers clamp to the lines there are.
std::optional<qint64> parseLineCount(const QString &field);

// Copying and cutting the selection or whole lines of the open note onto the clipboard.
class LineTools
{
public:
    using ClipboardWriter = std::function<void(const QString &text)>;

    // The controller must outlive this object.
    LineTools(EditorController &controller, ClipboardWriter clipboard);

    bool hasRangeSelection() const;
    // False without a range; otherwise the range's text goes to the clipboard.
    bool copySelection();
    // As copySelection, then the range is removed as one undo step.
    bool cutSelection();
    // count whole lines from the caret's line onto the clipboard; cutting removes them as one
    // undo step. Nothing happens for a count of 0 or less.
    void copyLines(bool cut, qint64 count);

private:
    void toClipboard(const QString &text) const;

    EditorController &m_controller;
    ClipboardWriter m_clipboard;
};
