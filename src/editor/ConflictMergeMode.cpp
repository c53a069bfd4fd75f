/*
 * Finds lines that begin with a conflict marker, and resolves them through the controller one
 * command at a time. The free functions work on plain text and values; the class adds the
 * controller's state, the selection and the notices. The selection is the only memory of where the
 * walk stands: a step looks for a marker on the selection's line first, then from the top of the
 * text, and ends by selecting the marker to handle next.
 */
#include "editor/ConflictMergeMode.h"

#include "editor/EditorController.h"

#include <algorithm>

std::optional<ConflictMarker> conflictMarkerAt(const QString &text, int lineStart)
{
    // A marker needs three units, so a text ending in "#+" gives none. That lineStart really
    // begins a line is the caller's duty: in "a#++" the offset 1 would match.
    if (lineStart < 0 || lineStart + 3 > text.size())
        return std::nullopt;
    const QStringView three = QStringView(text).mid(lineStart, 3);
    if (three == kLocalLineMarker)
        return ConflictMarker{lineStart, kLocalLineMarker, true};
    if (three == kServerLineMarker)
        return ConflictMarker{lineStart, kServerLineMarker, false};
    return std::nullopt;
}

std::optional<ConflictMarker> nextConflictMarkerFrom(const QString &text, int offset)
{
    const int len = int(text.size());
    offset = std::clamp(offset, 0, len);
    // The first line start at or after offset.
    int start = 0;
    // In "ab\n#++x", offset 3 follows a line end and is itself a line start, while offset 1 lies
    // inside a line and moves on to 3. Without a further line end no line starts after the offset.
    if (offset > 0) {
        if (text.at(offset - 1) == QLatin1Char('\n')) {
            start = offset;
        } else {
            const qsizetype next = text.indexOf(QLatin1Char('\n'), offset);
            if (next < 0)
                return std::nullopt;
            start = int(next) + 1;
        }
    }
    // Each pass moves start beyond one more line end, so the loop ends. A start equal to the
    // text's length, after a final line end, finds neither a marker nor another line.
    for (;;) {
        if (auto marker = conflictMarkerAt(text, start))
            return marker;
        const qsizetype next = text.indexOf(QLatin1Char('\n'), start);
        if (next < 0)
            return std::nullopt;
        start = int(next) + 1;
    }
}

EditorValue resolveConflictLine(const EditorValue &value, const ConflictMarker &marker, bool keep)
{
    const QString &text = value.text;
    const int len = int(text.size());
    const int lineStart = std::clamp(marker.offset, 0, len);
    EditorValue out;
    out.composing = TextRange::empty();
    if (keep) {
        out.text = text.left(lineStart) + text.mid(std::min(lineStart + 3, len));
        out.selection = TextSelection::collapsed(lineStart);
        return out;
    }
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
    int from = lineStart;
    int to = len;
    // Dropping the last line of "a\n#++b" starts the cut at 1 instead of 2, which leaves "a"
    // rather than "a\n". When the marked line is the whole text, the bound at 0 leaves an empty
    // text.
    if (lineEnd >= 0)
        to = int(lineEnd) + 1;
    else
        from = std::max(lineStart - 1, 0);
    out.text = text.left(from) + text.mid(to);
    out.selection = TextSelection::collapsed(std::min(from, int(out.text.size())));
    return out;
}

ConflictMergeMode::ConflictMergeMode(EditorController &controller, EditorCommandToast toast,
                                     std::function<void(int, int)> scrollRangeIntoView)
    : m_controller(controller), m_toast(std::move(toast)), m_scrollRangeIntoView(std::move(scrollRangeIntoView))
{
}

bool ConflictMergeMode::isActive() const
{
    return m_controller.mergeMode.get() && !m_controller.isClosed();
}

void ConflictMergeMode::toastDone()
{
    if (m_toast)
        m_toast(QStringLiteral("合并完成"), QStringLiteral("所有冲突标记已处理完毕"), kDefaultToastMs);
}

std::optional<ConflictMarker> ConflictMergeMode::markerAt(int lineStart) const
{
    return conflictMarkerAt(m_controller.text(), lineStart);
}

std::optional<ConflictMarker> ConflictMergeMode::nextMarkerFrom(int offset) const
{
    return nextConflictMarkerFrom(m_controller.text(), offset);
}

std::optional<ConflictMarker> ConflictMergeMode::markerAtCaret() const
{
    const TextSelection selection = m_controller.selection();
    if (!selection.isValid())
        return std::nullopt;
    const QString &text = m_controller.text();
    const int start = std::min(selection.start(), int(text.size()));
    // The search starts one unit before the selection, so a caret placed right at a line start
    // belongs to that line and not to the one above. Position 0 is handled apart because a
    // negative start makes lastIndexOf count from the end of the text.
    const int lineStart = start < 1 ? 0 : int(text.lastIndexOf(QLatin1Char('\n'), start - 1)) + 1;
    return markerAt(lineStart);
}

void ConflictMergeMode::selectMarker(const ConflictMarker &marker)
{
    EditorValue value = m_controller.value();
    // The selection starts at the line start, so markerAtCaret finds this same marker on the next
    // command.
    value.selection = TextSelection{marker.offset, marker.offset + 3};
    m_controller.setValue(value);
    if (m_scrollRangeIntoView)
        m_scrollRangeIntoView(marker.offset, 3);
}

void ConflictMergeMode::start()
{
    if (m_controller.isClosed())
        return;
    m_controller.showEditorPane();
    m_controller.mergeMode.set(true);
    if (const auto marker = nextMarkerFrom(0))
        selectMarker(*marker);
    else if (m_toast)
        m_toast(QStringLiteral("合并"), QStringLiteral("未找到冲突标记"), kDefaultToastMs);
}

void ConflictMergeMode::resolve(bool accept)
{
    if (!isActive())
        return;
    // The user may have moved the caret since the last step: a marked line under it goes first,
    // otherwise the first marker in the text.
    std::optional<ConflictMarker> marker = markerAtCaret();
    if (!marker)
        marker = nextMarkerFrom(0);
    if (!marker) {
        toastDone();
        return;
    }
    // Accepting keeps a "#++" line and drops a "#--" line; rejecting drops the first and keeps the
    // second.
    const bool keep = marker->isAddition ? accept : !accept;
    m_controller.flushPendingSnapshot();
    m_controller.showEditorPane();
    m_controller.applyCommand(resolveConflictLine(m_controller.value(), *marker, keep));
    // The search begins at the same offset because a dropped line lets the following line move up
    // to exactly that place. Markers further up, left by earlier skips, are reached by the second
    // search from 0.
    std::optional<ConflictMarker> next = nextMarkerFrom(marker->offset);
    if (!next)
        next = nextMarkerFrom(0);
    if (next)
        selectMarker(*next);
    else
        toastDone();
}

void ConflictMergeMode::skip()
{
    if (!isActive())
        return;
    std::optional<ConflictMarker> marker = markerAtCaret();
    if (!marker)
        marker = nextMarkerFrom(0);
    if (!marker) {
        toastDone();
        return;
    }
    // Starting behind the marker passes over the current line. When it is the only marked line
    // left, the search from 0 selects it again.
    std::optional<ConflictMarker> next = nextMarkerFrom(marker->offset + 3);
    if (!next)
        next = nextMarkerFrom(0);
    if (next)
        selectMarker(*next);
}

void ConflictMergeMode::revertStep()
{
    if (!isActive() || !m_controller.canUndo.get())
        return;
    // The undo restores a selection along with the text, so the marker is looked up only
    // afterwards.
    m_controller.undo();
    std::optional<ConflictMarker> marker = markerAtCaret();
    if (!marker)
        marker = nextMarkerFrom(0);
    if (marker)
        selectMarker(*marker);
}

void ConflictMergeMode::close()
{
    m_controller.mergeMode.set(false);
}
