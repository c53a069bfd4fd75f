/*
 * Keeps the editor and the preview at matching places. The free functions do the arithmetic on
 * blocks, lines and offsets; the class feeds them with live geometry and applies the results.
 * Layout may not be ready when a jump is asked for, so jumps run as steps queued through later,
 * which try again a limited number of times. Two counters, m_previewGeneration and
 * m_editorGeneration, let a new request silence the queued steps of an older one on the same side.
 * Everything stops once close has run.
 */
#include "editor/PositionSync.h"

#include <algorithm>
#include <cmath>

namespace positionsync {

// Leading and trailing edges are fractions of the viewport height, 0 at its top and 1 at its
// bottom; an item that merely touches an edge is left out. Indexes outside blockCount are dropped
// too, so callers can use index on their block list without a check. The result runs from top to
// bottom.
QList<PreviewItemPosition> visibleItems(const QList<PreviewItemPosition> &items, int blockCount)
{
    QList<PreviewItemPosition> visible;
    for (const PreviewItemPosition &item : items) {
        if (item.trailing > 0 && item.leading < 1 && item.index >= 0 && item.index < blockCount)
            visible.append(item);
    }
    std::stable_sort(visible.begin(), visible.end(),
                     [](const PreviewItemPosition &a, const PreviewItemPosition &b) { return a.leading < b.leading; });
    return visible;
}

int blockForLine(const QList<PreviewLineRange> &blocks, int line)
{
    if (blocks.isEmpty())
        return -1;
    if (blocks.front().firstLine >= line)
        return 0;
    const auto it = std::upper_bound(blocks.cbegin(), blocks.cend(), line,
                                     [](int l, const PreviewLineRange &b) { return l < b.firstLine; });
    return int(it - blocks.cbegin()) - 1;
}

double lineFractionInBlock(const PreviewLineRange &block, int line)
{
    if (block.firstLine >= line || block.lastLine <= block.firstLine)
        return 0;
    const double span = double(block.lastLine - block.firstLine + 1);
    return std::clamp(double(line - block.firstLine) / span, 0.0, 1.0);
}

// Pixels from the wanted place to the point in the item, positive when the point is too low. Edges
// 0.2 and 0.6 with fraction 0.5 put the point at 0.4; alignment 0.5 in a viewport of 800 then
// gives -80.
double previewScrollDelta(const PreviewItemPosition &item, double fraction, double alignment, double viewportHeight)
{
    return (item.leading + fraction * (item.trailing - item.leading) - alignment) * viewportHeight;
}

int lineForPreviewTap(const QList<PreviewLineRange> &blocks, int blockIndex, double fraction)
{
    if (blockIndex < 0 || blockIndex >= blocks.size())
        return -1;
    const PreviewLineRange &b = blocks[blockIndex];
    const int span = std::max(1, b.lastLine - b.firstLine + 1);
    // A value that is not finite must not reach the conversion to int, which would be undefined
    // for it, so it counts as the block's top.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    return b.firstLine + std::clamp(int(std::floor(f * span)), 0, span - 1);
}

namespace {

double clampOffset(double target, double maxOffset)
{
    // A negative maxOffset counts as 0, since std::clamp needs its upper bound not below the lower
    // one.
    return std::clamp(target, 0.0, std::max(0.0, maxOffset));
}

std::optional<double> movedEnough(double scrollOffset, double target, double maxOffset)
{
    const double clamped = clampOffset(target, maxOffset);
    // Compared after clamping, so a target beyond the end gives none when the editor is already
    // scrolled to the end.
    if (std::abs(clamped - scrollOffset) < 0.5)
        return std::nullopt;
    return clamped;
}

}  // namespace

// Leaves one line height free above the range. rangeTop is relative to the viewport: offset 100,
// rangeTop 300 and lineHeight 20 give 380.
double lineToTopTarget(double scrollOffset, double rangeTop, double lineHeight, double maxOffset)
{
    return clampOffset(scrollOffset + rangeTop - lineHeight, maxOffset);
}

std::optional<double> centreRangeTarget(double scrollOffset, const QRectF &range, double viewportHeight,
                                        double maxOffset)
{
    const double centre = range.top() + range.height() / 2;
    // A range within 12 pixels of the middle stays put, which keeps repeated calls from nudging
    // the view. In a viewport of 600, a range at 400 with height 20 has its centre at 410 and
    // moves the offset by 110.
    if (std::abs(centre - viewportHeight / 2) < 12)
        return std::nullopt;
    return movedEnough(scrollOffset, scrollOffset + centre - viewportHeight / 2, maxOffset);
}

std::optional<double> keepVisibleTarget(double scrollOffset, const QRectF &range, double viewportHeight,
                                        double maxOffset)
{
    // A low viewport gets a smaller margin, 20 for a height of 60, so the upper and lower margins
    // cannot meet. At height 600 a range ending at 590 passes the limit of 576 and scrolls by 14.
    const double margin = std::min(24.0, viewportHeight / 3);
    double target = scrollOffset;
    if (range.top() < margin)
        target = scrollOffset - (margin - range.top());
    else if (range.bottom() > viewportHeight - margin)
        target = scrollOffset + (range.bottom() - (viewportHeight - margin));
    else
        return std::nullopt;
    return movedEnough(scrollOffset, target, maxOffset);
}

// Looks at the whole list, so headingLines need not be sorted here.
std::optional<int> headingAtOrBefore(const QList<int> &headingLines, int line)
{
    std::optional<int> found;
    for (const int h : headingLines) {
        if (h <= line && (!found || h > *found))
            found = h;
    }
    return found;
}

// Tries the closest match first: a visible block that starts with a heading, then the nearest
// heading above the first visible block. Only after that do the line numbers decide: the first
// listed heading inside the visible lines, the first one after their start, and last the final
// heading.
std::optional<int> headingForPreviewPosition(const QList<int> &headingLines,
                                             const QList<PreviewLineRange> &visibleBlocks, int firstVisibleLine,
                                             int lastVisibleLine)
{
    for (const PreviewLineRange &block : visibleBlocks) {
        if (headingLines.contains(block.firstLine))
            return block.firstLine;
    }
    if (!visibleBlocks.isEmpty()) {
        if (const std::optional<int> above = headingAtOrBefore(headingLines, visibleBlocks.front().firstLine))
            return above;
    }
    std::optional<int> line;
    for (const int h : headingLines) {
        if (h >= firstVisibleLine && h <= lastVisibleLine) {
            line = h;
            break;
        }
    }
    if (!line) {
        for (const int h : headingLines) {
            if (h >= firstVisibleLine) {
                line = h;
                break;
            }
        }
    }
    if (!line && !headingLines.isEmpty())
        line = headingLines.last();
    // Reached without a line only when headingLines is empty; the check below then fails and the
    // result is none.
    if (!line)
        line = firstVisibleLine;
    if (headingLines.contains(*line))
        return line;
    return std::nullopt;
}

}  // namespace positionsync

using namespace positionsync;

namespace {

bool hasKeyword(const QStringList &keywords)
{
    // A list holding nothing but empty strings counts as no keywords.
    return std::any_of(keywords.cbegin(), keywords.cend(), [](const QString &k) { return !k.isEmpty(); });
}

}  // namespace

PositionSync::PositionSync(Scheduler &scheduler, PositionSyncHost &host)
    : m_scheduler(scheduler), m_host(host), m_follow(scheduler)
{
}

PositionSync::~PositionSync()
{
    close();
    *m_alive = false;
}

// m_closed is set first so that later takes no new steps. The handles are moved out before the
// loop, which therefore walks a set that nothing else changes.
void PositionSync::close()
{
    m_closed = true;
    m_follow.cancel();
    m_previewTarget.reset();
    const QSet<Scheduler::Handle> handles = std::exchange(m_handles, {});
    for (const Scheduler::Handle h : handles)
        m_scheduler.cancel(h);
}

void PositionSync::later(int delayMs, std::function<void()> step)
{
    if (m_closed)
        return;
    // The step needs its own handle to take itself out of m_handles, but schedule returns it only
    // after the step has been made; the shared pointer fills that gap. The step must therefore not
    // run inside schedule, or its handle would be inserted after its removal.
    auto handle = std::make_shared<Scheduler::Handle>(0);
    const std::weak_ptr<bool> alive = m_alive;
    *handle = m_scheduler.schedule(delayMs, [this, alive, handle, step = std::move(step)] {
        // Checked before any member is touched, because the scheduler may still hold the step when
        // this object is gone.
        const std::shared_ptr<bool> live = alive.lock();
        if (!live || !*live)
            return;
        m_handles.remove(*handle);
        if (!m_closed && !m_host.isClosed())
            step();
    });
    m_handles.insert(*handle);
}

int PositionSync::lineCount() const
{
    return m_lines.lineCount(m_host.text());
}

int PositionSync::caretLine() const
{
    return m_lines.lineOfOffset(m_host.text(), m_host.caretOffset());
}

// Lines out of range are pulled to the first or last one. The line count must be at least 1 even
// for empty text, or the bounds of std::clamp would cross.
int PositionSync::lineStart(int line) const
{
    const QString text = m_host.text();
    return m_lines.lineStartOffset(text, std::clamp(line, 0, m_lines.lineCount(text) - 1));
}

int PositionSync::lineEnd(int line) const
{
    const QString text = m_host.text();
    return m_lines.lineEndOffset(text, std::clamp(line, 0, m_lines.lineCount(text) - 1));
}

// True also proves that m_editor is set, which the callers rely on when they use it afterwards.
bool PositionSync::editorReady() const
{
    return m_editor && m_editor->hasLayout() && m_editor->isScrollAttached() && m_editor->viewportHeight() > 0;
}

// Needs m_editor to be set. Both flags are up only during setSelection, so a selection callback
// that reaches schedulePreviewFollow within that call returns there, and the preview does not
// chase a jump.
void PositionSync::moveCaret(int anchor, int position)
{
    m_programmatic = true;
    m_host.setProgrammaticCaretMove(true);
    m_editor->setSelection(anchor, position);
    m_host.setProgrammaticCaretMove(false);
    m_programmatic = false;
}

int PositionSync::firstVisibleLine() const
{
    int line = 0;
    const QList<PreviewLineRange> blocks = m_preview ? m_preview->blockLines() : QList<PreviewLineRange>();
    const QList<PreviewItemPosition> visible =
        m_preview && isPreviewVisible() ? visibleItems(m_preview->itemPositions(), int(blocks.size()))
                                        : QList<PreviewItemPosition>();
    if (!visible.isEmpty()) {
        line = blocks[visible.front().index].firstLine;
    } else if (isEditorVisible() && m_editor && m_editor->isScrollAttached() && m_editor->lineHeight() > 0) {
        line = int(std::floor(m_editor->scrollOffset() / m_editor->lineHeight()));
    }
    return std::clamp(line, 0, lineCount() - 1);
}

int PositionSync::lastVisibleLine() const
{
    int line = 0;
    const QList<PreviewLineRange> blocks = m_preview ? m_preview->blockLines() : QList<PreviewLineRange>();
    const QList<PreviewItemPosition> visible =
        m_preview && isPreviewVisible() ? visibleItems(m_preview->itemPositions(), int(blocks.size()))
                                        : QList<PreviewItemPosition>();
    if (!visible.isEmpty()) {
        line = blocks[visible.back().index].lastLine;
    } else if (isEditorVisible() && m_editor && m_editor->isScrollAttached() && m_editor->lineHeight() > 0) {
        line = int(std::floor((m_editor->scrollOffset() + m_editor->viewportHeight()) / m_editor->lineHeight()));
    }
    return std::clamp(line, 0, lineCount() - 1);
}

void PositionSync::schedulePreviewFollow()
{
    if (m_closed || !isSplitView() || m_programmatic)
        return;
    // The caret line is read when the timer fires, not now, so the preview goes to where the caret
    // is by then. The view mode may have changed in the meantime and is checked again.
    m_follow.start(followDelayMs, [this] {
        if (!m_closed && isSplitView())
            requestPreviewScroll(caretLine(), 0.5);
    });
}

// A fresh render carries out a waiting follow at once, so the timer is cancelled. Both requests
// are cleared even when nothing scrolls.
void PositionSync::previewRendered()
{
    const bool wanted = m_followAfterRender || m_follow.isPending();
    m_followAfterRender = false;
    m_follow.cancel();
    if (wanted && !m_closed && isSplitView() && !m_programmatic)
        requestPreviewScroll(caretLine(), 0.5);
}

// alignment is the place in the viewport where the line should land, 0 for the top and 0.5 for the
// middle. A new request replaces the target, and steps queued for the old one find another
// generation and end.
void PositionSync::requestPreviewScroll(int line, double alignment)
{
    if (m_closed)
        return;
    m_previewTarget = PreviewTarget{line, alignment};
    const quint64 generation = ++m_previewGeneration;
    later(frameMs, [this, generation] { previewStep(generation, 0); });
}

void PositionSync::previewStep(quint64 generation, int attempt)
{
    if (generation != m_previewGeneration || !m_previewTarget)
        return;
    const PreviewTarget target = *m_previewTarget;
    const QList<PreviewLineRange> blocks = m_preview ? m_preview->blockLines() : QList<PreviewLineRange>();
    const int index = blockForLine(blocks, target.line);
    // A valid index means the block list was not empty, and that list is empty without a preview,
    // so m_preview is set here.
    if (index >= 0 && m_preview->isAttached()) {
        m_previewTarget.reset();
        const double fraction = lineFractionInBlock(blocks[index], target.line);
        if (previewVisibleStep(index, fraction, target.alignment))
            return;
        // The block is not on screen, so there are no edges to compute with. The jump brings it
        // in, and the exact place is set a frame later from its new position.
        m_preview->jumpToItem(std::min(index, int(blocks.size()) - 1));
        // Fraction 0 with alignment 0 asks for the block's start at the top, for which the jump
        // alone is taken as enough.
        if (!(fraction == 0 && target.alignment == 0)) {
            later(frameMs, [this, generation, index, fraction, alignment = target.alignment] {
                if (generation == m_previewGeneration)
                    previewVisibleStep(index, fraction, alignment);
            });
        }
        return;
    }
    if (attempt > previewMaxAttempt) {
        m_previewTarget.reset();
        return;
    }
    later(previewRetryMs, [this, generation, attempt] { previewStep(generation, attempt + 1); });
}

// Works only for a block that is on screen now; false tells the caller to jump to it first.
bool PositionSync::previewVisibleStep(int blockIndex, double fraction, double alignment)
{
    if (!m_preview)
        return false;
    const double height = m_preview->viewportHeight();
    const QList<PreviewItemPosition> visible =
        visibleItems(m_preview->itemPositions(), int(m_preview->blockLines().size()));
    const auto it = std::find_if(visible.cbegin(), visible.cend(),
                                 [blockIndex](const PreviewItemPosition &p) { return p.index == blockIndex; });
    if (it == visible.cend() || !(height > 0))
        return false;
    scrollPreviewBy(previewScrollDelta(*it, fraction, alignment, height));
    return true;
}

void PositionSync::scrollPreviewBy(double pixels)
{
    // Moves of less than a pixel are dropped.
    if (std::abs(pixels) >= 1 && m_preview && m_preview->isAttached())
        m_preview->scrollBy(pixels);
}

void PositionSync::onPreviewTap(int blockIndex, double fraction)
{
    if (m_closed || !isSplitView() || !m_preview)
        return;
    const int line = lineForPreviewTap(m_preview->blockLines(), blockIndex, fraction);
    if (line != -1)
        jumpEditorToLine(std::clamp(line, 0, lineCount() - 1));
}

void PositionSync::jumpEditorToLine(int line)
{
    if (m_closed)
        return;
    // The first try runs at once, not a frame later as in jumpEditorToLineEnd. Raising the
    // generation also ends a range scroll in progress, since both use the same counter.
    lineJumpStep(++m_editorGeneration, line, CaretAt::LineStart, 0, lineJumpRetries);
}

void PositionSync::jumpEditorToLineEnd(int line)
{
    if (m_closed)
        return;
    const quint64 generation = ++m_editorGeneration;
    later(frameMs, [this, generation, line] {
        lineJumpStep(generation, line, CaretAt::LineEnd, 0, lineEndJumpRetries);
    });
}

void PositionSync::lineJumpStep(quint64 generation, int line, CaretAt at, int attempt, int maxRetries)
{
    if (m_closed || generation != m_editorGeneration)
        return;
    // Used only within this call, so capturing by reference is fine here; the queued step copies
    // its values because it runs after the call has returned.
    const auto retry = [&] {
        if (attempt < maxRetries) {
            later(editorRetryMs, [this, generation, line, at, attempt, maxRetries] {
                lineJumpStep(generation, line, at, attempt + 1, maxRetries);
            });
        }
    };
    if (!m_editor) {
        retry();
        return;
    }
    const int offset = at == CaretAt::LineStart ? lineStart(line) : lineEnd(line);
    // The caret is set on every try, even before the editor has a layout; what the retries wait
    // for is the scroll.
    moveCaret(offset, offset);
    // A follow that was already waiting would scroll the preview to the new caret line, so it is
    // dropped.
    m_follow.cancel();
    if (!editorReady() || !lineToTop(line)) {
        retry();
        return;
    }
    m_editor->focusField();
    if (at == CaretAt::LineEnd)
        settleLineToTop(generation, line, settleFrames);
}

bool PositionSync::lineToTop(int line)
{
    const int start = lineStart(line);
    // An empty line still asks for one character, so the range is never empty.
    const int length = std::max(1, lineEnd(line) - start);
    const std::optional<QRectF> rect = m_editor->rangeRect(start, length);
    if (!rect)
        return false;
    m_editor->setScrollOffset(lineToTopTarget(m_editor->scrollOffset(), rect->top(), m_editor->lineHeight(),
                                              m_editor->maxScrollOffset()));
    return true;
}

// Repeats the scroll on the following frames, so the line stays in place while the layout is still
// changing. With framesLeft 3 it runs three times; a frame in which the editor is not ready counts
// as well, and a newer jump ends the series.
void PositionSync::settleLineToTop(quint64 generation, int line, int framesLeft)
{
    if (framesLeft <= 0)
        return;
    later(frameMs, [this, generation, line, framesLeft] {
        if (generation != m_editorGeneration)
            return;
        if (editorReady())
            lineToTop(line);
        settleLineToTop(generation, line, framesLeft - 1);
    });
}

// Each visible side is moved by itself: the caret move is programmatic and starts no follow, so
// the preview needs its own request.
void PositionSync::jumpToStart()
{
    if (isEditorVisible())
        jumpEditorToLineEnd(0);
    if (isPreviewVisible())
        requestPreviewScroll(0, 0);
}

void PositionSync::jumpToEnd()
{
    const int last = lineCount() - 1;
    if (isEditorVisible())
        jumpEditorToLineEnd(last);
    if (isPreviewVisible())
        requestPreviewScroll(last, 0);
}

void PositionSync::scrollRangeIntoView(int offset, int length)
{
    if (m_closed)
        return;
    const quint64 generation = ++m_editorGeneration;
    later(frameMs, [this, generation, offset, length] { rangeStep(generation, offset, length, 0, -1); });
}

// framesLeft is -1 until the first success; then the number of repeats still to come.
void PositionSync::rangeStep(quint64 generation, int offset, int length, int attempt, int framesLeft)
{
    if (generation != m_editorGeneration)
        return;
    // The text may have become shorter since the step was queued, so the range is cut to what
    // exists now.
    const int size = int(m_host.text().size());
    const int start = std::clamp(offset, 0, size);
    const int len = std::clamp(length, 0, size - start);
    const std::optional<QRectF> rect = editorReady() ? m_editor->rangeRect(start, len) : std::nullopt;
    if (!rect) {
        // Retries are only for the wait before the first success. Once the range has been shown, a
        // missing rectangle ends the series.
        if (framesLeft < 0 && attempt < rangeRetries) {
            later(editorRetryMs, [this, generation, offset, length, attempt] {
                rangeStep(generation, offset, length, attempt + 1, -1);
            });
        }
        return;
    }
    if (const std::optional<double> target = centreRangeTarget(m_editor->scrollOffset(), *rect,
                                                               m_editor->viewportHeight(),
                                                               m_editor->maxScrollOffset()))
        m_editor->setScrollOffset(*target);
    // The first success starts the count of repeats. With 2 remaining, the next steps carry 1 and
    // 0, and the last one queues nothing more.
    const int remaining = framesLeft < 0 ? settleFrames : framesLeft;
    if (remaining > 0) {
        later(frameMs, [this, generation, offset, length, remaining] {
            rangeStep(generation, offset, length, 0, remaining - 1);
        });
    }
}

// Uses no generation, so a jump started meanwhile does not stop its retries.
void PositionSync::ensureCaretVisible()
{
    caretStep(0);
}

void PositionSync::caretStep(int attempt)
{
    if (m_closed || !isEditorVisible())
        return;
    std::optional<QRectF> rect;
    if (editorReady()) {
        const int size = int(m_host.text().size());
        // The start of the selection may lie behind its end when it was made backwards, hence the
        // smaller offset and the absolute length.
        const int a = std::clamp(m_editor->selectionStart(), 0, size);
        const int b = std::clamp(m_editor->selectionEnd(), 0, size);
        rect = m_editor->rangeRect(std::min(a, b), std::abs(b - a));
    }
    if (!rect) {
        if (attempt < caretRetries)
            later(editorRetryMs, [this, attempt] { caretStep(attempt + 1); });
        else
            m_host.clampToContentLimit();
        return;
    }
    if (const std::optional<double> target = keepVisibleTarget(m_editor->scrollOffset(), *rect,
                                                               m_editor->viewportHeight(),
                                                               m_editor->maxScrollOffset()))
        m_editor->setScrollOffset(*target);
    m_host.clampToContentLimit();
}

std::optional<int> PositionSync::headingForPreview() const
{
    const QList<PreviewLineRange> blocks = m_preview ? m_preview->blockLines() : QList<PreviewLineRange>();
    QList<PreviewLineRange> visibleBlocks;
    if (m_preview) {
        // visibleItems has removed the indexes outside blocks, so the access is in range.
        for (const PreviewItemPosition &item : visibleItems(m_preview->itemPositions(), int(blocks.size())))
            visibleBlocks.append(blocks[item.index]);
    }
    return headingForPreviewPosition(m_host.headingLines(), visibleBlocks, firstVisibleLine(), lastVisibleLine());
}

void PositionSync::togglePreviewMode()
{
    if (m_closed)
        return;
    // Must come before any position is read or any view is switched.
    m_host.prepareModeSwitch();
    // In a wide split view both sides are already on screen, so the mode changes without a jump.
    if (m_host.isWideLayout() && isSplitView()) {
        m_host.switchPreviewMode();
        return;
    }
    if (isEditorVisible()) {
        // To the preview: the heading at or above the caret line goes to the top.
        const int line = caretLine();
        // Read before the switch, as the position belongs to the view being left. Without a
        // heading above, the caret's own line goes to the top.
        const std::optional<int> heading = headingAtOrBefore(m_host.headingLines(), line);
        m_host.switchPreviewMode();
        requestPreviewScroll(heading.value_or(line), 0);
    } else {
        // To the editor: the caret goes to the end of the heading the preview shows.
        const std::optional<int> heading = headingForPreview();
        // headingForPreview has to run before this: it asks isPreviewVisible for the visible
        // lines, and the switch changes that answer.
        m_host.switchPreviewMode();
        if (heading)
            jumpEditorToLineEnd(*heading);
    }
}

// In a split view both sides are served. The editor waits a frame and then keeps trying until it
// can scroll; the preview is asked at once.
void PositionSync::jumpToPendingLine(int line, const QStringList &keywords)
{
    if (m_closed)
        return;
    if (isEditorVisible()) {
        later(frameMs, [this, line, keywords] { pendingEditorJump(line, keywords, 0); });
    }
    if (isPreviewVisible())
        previewStepForPendingLine(line, keywords);
}

void PositionSync::previewStepForPendingLine(int line, const QStringList &keywords)
{
    // With keywords the host shows the hit itself. Without them the preview scrolls only when the
    // line is a heading.
    if (hasKeyword(keywords))
        m_host.showPreviewHitOnLine(line);
    else if (m_host.headingLines().contains(line))
        requestPreviewScroll(line, 0);
}

void PositionSync::pendingEditorJump(int line, QStringList keywords, int attempt)
{
    if (!m_editor || !m_editor->isScrollAttached()) {
        if (attempt < pendingLineRetries) {
            later(pendingLineRetryMs, [this, line, keywords, attempt] { pendingEditorJump(line, keywords, attempt + 1); });
        }
        return;
    }
    const QString text = m_host.text();
    const int count = lineCount();
    const bool exists = line >= 0 && line < count;
    if (exists && hasKeyword(keywords)) {
        const int start = lineStart(line);
        const QStringView lineText = QStringView(text).mid(start, lineEnd(line) - start);
        // The order of the keywords decides, not their place in the line: for "b", "a" on the line
        // "a b", the "b" is selected. Case must match.
        for (const QString &keyword : keywords) {
            if (keyword.isEmpty())
                continue;
            const qsizetype at = lineText.indexOf(keyword, 0, Qt::CaseSensitive);
            if (at < 0)
                continue;
            const int offset = start + int(at);
            moveCaret(offset, offset + int(keyword.size()));
            m_host.setEditorHit(offset);
            // Comes after moveCaret and raises the editor generation, so an older jump cannot
            // scroll the hit away.
            scrollRangeIntoView(offset, int(keyword.size()));
            return;
        }
    }
    // Also the way out when no keyword is found: the caret goes to the end of the line. A line
    // past the last one gives the end of the text, a negative one the end of the first line.
    const int offset = line >= count ? int(text.size()) : lineEnd(std::max(line, 0));
    moveCaret(offset, offset);
    scrollRangeIntoView(offset, 0);
}
