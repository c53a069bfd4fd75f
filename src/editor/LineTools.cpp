#include "editor/LineTools.h"

#include "editor/EditorController.h"

#include <algorithm>

bool hasRangeSelection(const EditorValue &value)
{
    return value.selection.isValid() && !value.selection.isCollapsed();
}

LineSpan lineCopySpan(const EditorValue &value, qint64 count)
{
    const QString &text = value.text;
    const int length = int(text.size());
    const int caret = value.selection.isValid() ? std::clamp(value.selection.base, 0, length) : length;
    const int start = caret > 0 ? int(text.lastIndexOf(u'\n', caret - 1)) + 1 : 0;
    int end = start;
    for (qint64 taken = 0; taken < count; ++taken) {
        const qsizetype lineEnd = text.indexOf(u'\n', end);
        if (lineEnd < 0) {
            end = length;
            break;
        }
        end = int(lineEnd) + 1;
        if (end >= length)
            break;
    }
    return {start, end};
}

std::optional<qint64> parseLineCount(const QString &field)
{
    bool ok = false;
    const qint64 count = field.trimmed().toLongLong(&ok, 10);
    if (!ok || count <= 0)
        return std::nullopt;
    return count;
}

LineTools::LineTools(EditorController &controller, ClipboardWriter clipboard)
    : m_controller(controller), m_clipboard(std::move(clipboard))
{
}

bool LineTools::hasRangeSelection() const
{
    return ::hasRangeSelection(m_controller.value());
}

void LineTools::toClipboard(const QString &text) const
{
    if (m_clipboard)
        m_clipboard(text);
}

bool LineTools::copySelection()
{
    m_controller.showEditorPane();
    const EditorValue &value = m_controller.value();
    if (!::hasRangeSelection(value))
        return false;
    const TextSelection s = value.selection.clampedTo(value.text.size());
    toClipboard(value.text.mid(s.start(), s.end() - s.start()));
    Q_EMIT m_controller.focusRequested();
    return true;
}

bool LineTools::cutSelection()
{
    m_controller.showEditorPane();
    EditorValue value = m_controller.value();
    if (!::hasRangeSelection(value))
        return false;
    const TextSelection s = value.selection.clampedTo(value.text.size());
    toClipboard(value.text.mid(s.start(), s.end() - s.start()));
    m_controller.flushPendingSnapshot();
    value.text.remove(s.start(), s.end() - s.start());
    value.selection = TextSelection::collapsed(s.start());
    value.composing = TextRange::empty();
    m_controller.applyCommand(value);
    return true;
}

void LineTools::copyLines(bool cut, qint64 count)
{
    if (count <= 0)
        return;
    m_controller.showEditorPane();
    EditorValue value = m_controller.value();
    const LineSpan span = lineCopySpan(value, count);
    toClipboard(value.text.mid(span.start, span.end - span.start));
    if (cut && span.end > span.start) {
        m_controller.flushPendingSnapshot();
        value.text.remove(span.start, span.end - span.start);
        value.selection = TextSelection::collapsed(std::min(span.start, int(value.text.size())));
        value.composing = TextRange::empty();
        m_controller.applyCommand(value);
        return;
    }
    Q_EMIT m_controller.focusRequested();
}
