#pragma once

#include "editor/LineIndex.h"
#include "editor/ScheduledTimer.h"
#include "editor/Scheduler.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Keeps the editor field and the preview list at the same place in the note: the preview follows
// the caret line, a tap in the preview moves the caret, jumps bring their line into view and the
// switch between editing and preview keeps the nearest heading. Geometry comes from the views
// through the interfaces below; every delayed step runs on the injected scheduler.

// Source lines of one preview block (absolute, from 0).
struct PreviewLineRange
{
    int firstLine = 0;
    int lastLine = 0;

    bool operator==(const PreviewLineRange &) const = default;
};

// Where a laid-out preview item stands: its edges as fractions of the preview viewport height
// (0 = top of the viewport, 1 = its bottom).
struct PreviewItemPosition
{
    int index = 0;
    double leading = 0;
    double trailing = 0;

    bool operator==(const PreviewItemPosition &) const = default;
};

// Pure arithmetic of the position sync.
namespace positionsync {

// Items whose trailing edge is below the top and leading edge above the bottom, with a valid
// block index, sorted by leading edge.
QList<PreviewItemPosition> visibleItems(const QList<PreviewItemPosition> &items, int blockCount);

// The block holding the line: -1 without blocks, 0 when the first block starts at or after the
// line, else the last block whose first line is at most the line.
int blockForLine(const QList<PreviewLineRange> &blocks, int line);

// How far down its block the line lies: (line - first) / (last - first + 1), in 0..1, when the
// block starts before the line and spans several lines; else 0.
double lineFractionInBlock(const PreviewLineRange &block, int line);

// The scroll that puts the point at fraction of the item at alignment of the viewport.
double previewScrollDelta(const PreviewItemPosition &item, double fraction, double alignment, double viewportHeight);

// The line a tap at fraction of the block's height stands for; -1 for an invalid block index.
int lineForPreviewTap(const QList<PreviewLineRange> &blocks, int blockIndex, double fraction);

// Editor scroll targets; none when nothing should move. maxOffset is the scroll maximum.
// Places the top of the range one line below the top of the viewport.
double lineToTopTarget(double scrollOffset, double rangeTop, double lineHeight, double maxOffset);
// Centres the range unless it is within 12 pixels of the centre or the move is below 0.5.
std::optional<double> centreRangeTarget(double scrollOffset, const QRectF &range, double viewportHeight,
                                        double maxOffset);
// Keeps the range a margin of min(24, viewport / 3) inside the viewport.
std::optional<double> keepVisibleTarget(double scrollOffset, const QRectF &range, double viewportHeight,
                                        double maxOffset);

// The line of the last heading at or above the line; none when no heading is above it.
std::optional<int> headingAtOrBefore(const QList<int> &headingLines, int line);

// The heading to keep when leaving the preview: a heading on the first line of a visible block
// (in block order); else the last heading at or above the first visible block; else the first
// heading within first..last visible line, the first at or after the first visible line, the
// last heading, or the first visible line itself, taken only when a heading lies on it.
std::optional<int> headingForPreviewPosition(const QList<int> &headingLines,
                                             const QList<PreviewLineRange> &visibleBlocks, int firstVisibleLine,
                                             int lastVisibleLine);

}  // namespace positionsync

// The editor field as the sync sees it. Rectangles are in viewport coordinates (0 = top of
// the visible area).
class PositionSyncEditor
{
public:
    virtual ~PositionSyncEditor() = default;

    // The field has a text layout and an attached scroll position.
    virtual bool hasLayout() const = 0;
    virtual bool isScrollAttached() const = 0;
    virtual double scrollOffset() const = 0;
    virtual double maxScrollOffset() const = 0;
    virtual double viewportHeight() const = 0;
    virtual double lineHeight() const = 0;
    // The union of the selection boxes of the range; the caret rectangle at offset when the
    // range has no boxes (an empty range); none without a layout.
    virtual std::optional<QRectF> rangeRect(int offset, int length) const = 0;
    // Jumps without animation; the target is clamped to 0..maxScrollOffset by the caller.
    virtual void setScrollOffset(double offset) = 0;
    virtual void setSelection(int anchor, int position) = 0;
    virtual int selectionStart() const = 0;
    virtual int selectionEnd() const = 0;
    virtual void focusField() = 0;
};

// The preview list as the sync sees it.
class PositionSyncPreview
{
public:
    virtual ~PositionSyncPreview() = default;

    // The list has been laid out at least once.
    virtual bool isAttached() const = 0;
    virtual QList<PreviewLineRange> blockLines() const = 0;
    // Positions of the items laid out around the viewport (in any order).
    virtual QList<PreviewItemPosition> itemPositions() const = 0;
    virtual double viewportHeight() const = 0;
    // Brings the item's top to the top of the viewport.
    virtual void jumpToItem(int index) = 0;
    virtual void scrollBy(double pixels) = 0;
};

// What the sync needs of the editor's controller.
class PositionSyncHost
{
public:
    virtual ~PositionSyncHost() = default;

    virtual bool isClosed() const = 0;
    virtual QString text() const = 0;
    virtual int caretOffset() const = 0;
    // The panes the page shows (in the narrow layout: the preview in preview mode, else the editor).
    virtual bool isEditorVisible() const = 0;
    virtual bool isPreviewVisible() const = 0;
    virtual bool isWideLayout() const = 0;
    // The mode switch itself: saves when leaving the editor (and only saves in split view) and
    // switches the panes (wide layout) or the preview mode (narrow layout).
    virtual void switchPreviewMode() = 0;
    // Lines of the outline's headings in text order.
    virtual QList<int> headingLines() const = 0;
    // Before a switch: flush the pending undo snapshot, refresh the outline and a stale preview.
    virtual void prepareModeSwitch() {}
    // Search: brings the hit on the line into the preview (keywords are not empty).
    virtual void showPreviewHitOnLine(int /*line*/) {}
    // Search: the keyword occurrence selected in the editor.
    virtual void setEditorHit(int /*offset*/) {}
    virtual void clampToContentLimit() {}
    // Set around the sync's own caret moves, so that they start no preview follow.
    virtual void setProgrammaticCaretMove(bool /*on*/) {}
};

class PositionSync
{
public:
    static constexpr int frameMs = 16;
    static constexpr int followDelayMs = 80;
    static constexpr int previewRetryMs = 30;
    static constexpr int previewMaxAttempt = 19;  // 20 retries
    static constexpr int editorRetryMs = 16;
    static constexpr int lineJumpRetries = 10;
    static constexpr int lineEndJumpRetries = 30;
    static constexpr int rangeRetries = 30;
    static constexpr int caretRetries = 20;
    static constexpr int settleFrames = 4;
    static constexpr int pendingLineRetryMs = 50;
    static constexpr int pendingLineRetries = 20;

    // The views may be absent (a pane that is not built); they must outlive the sync or be
    // cleared with setEditor(nullptr) / setPreview(nullptr).
    PositionSync(Scheduler &scheduler, PositionSyncHost &host);
    ~PositionSync();
    PositionSync(const PositionSync &) = delete;
    PositionSync &operator=(const PositionSync &) = delete;

    void setEditor(PositionSyncEditor *editor) { m_editor = editor; }
    void setPreview(PositionSyncPreview *preview) { m_preview = preview; }
    PositionSyncEditor *editor() const { return m_editor; }
    PositionSyncPreview *preview() const { return m_preview; }

    bool isEditorVisible() const { return m_host.isEditorVisible(); }
    bool isPreviewVisible() const { return m_host.isPreviewVisible(); }
    bool isSplitView() const { return isEditorVisible() && isPreviewVisible(); }

    int lineCount() const;
    int caretLine() const;
    int firstVisibleLine() const;
    int lastVisibleLine() const;

    // Preview follows the caret line 80 ms after the last caret move (split view only).
    void schedulePreviewFollow();
    bool isFollowPending() const { return m_follow.isPending(); }
    // The preview shows a new render: a follow asked for after the render, or one still waiting
    // for its timer, runs at once.
    void setFollowAfterRender(bool on) { m_followAfterRender = on; }
    bool followAfterRender() const { return m_followAfterRender; }
    void previewRendered();

    void requestPreviewScroll(int line, double alignment);
    bool hasPendingPreviewTarget() const { return m_previewTarget.has_value(); }
    void scrollPreviewBy(double pixels);

    void onPreviewTap(int blockIndex, double fraction);

    void jumpEditorToLine(int line);
    void jumpEditorToLineEnd(int line);
    void jumpToStart();
    void jumpToEnd();
    void scrollRangeIntoView(int offset, int length);
    void ensureCaretVisible();

    void togglePreviewMode();
    // Shows the line the editor was opened at, with the search keywords of the route's query.
    void jumpToPendingLine(int line, const QStringList &keywords);

    // Cancels every pending step; nothing runs afterwards.
    void close();
    int pendingStepCount() const { return int(m_handles.size()); }

private:
    struct PreviewTarget
    {
        int line = 0;
        double alignment = 0;
    };
    enum class CaretAt { LineStart, LineEnd };

    void later(int delayMs, std::function<void()> step);
    void previewStep(quint64 generation, int attempt);
    bool previewVisibleStep(int blockIndex, double fraction, double alignment);
    void lineJumpStep(quint64 generation, int line, CaretAt at, int attempt, int maxRetries);
    bool lineToTop(int line);
    void settleLineToTop(quint64 generation, int line, int framesLeft);
    void rangeStep(quint64 generation, int offset, int length, int attempt, int framesLeft);
    void caretStep(int attempt);
    void pendingEditorJump(int line, QStringList keywords, int attempt);
    void previewStepForPendingLine(int line, const QStringList &keywords);
    bool editorReady() const;
    void moveCaret(int anchor, int position);
    int lineStart(int line) const;
    int lineEnd(int line) const;
    std::optional<int> headingForPreview() const;

    Scheduler &m_scheduler;
    PositionSyncHost &m_host;
    PositionSyncEditor *m_editor = nullptr;
    PositionSyncPreview *m_preview = nullptr;
    ScheduledTimer m_follow;
    bool m_followAfterRender = false;
    bool m_programmatic = false;
    bool m_closed = false;
    std::optional<PreviewTarget> m_previewTarget;
    quint64 m_previewGeneration = 0;
    quint64 m_editorGeneration = 0;  // the latest editor scroll request wins
    QSet<Scheduler::Handle> m_handles;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    mutable LineIndex m_lines;
};
