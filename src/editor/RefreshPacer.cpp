/*
 * Decides on each caret move whether the preview renders now, later or merely follows the caret.
 * Stale text leads through scheduleRefresh() or the idle timer to apply(), which renders and
 * clears the stale mark.
 */
#include "editor/RefreshPacer.h"

#include <utility>

RefreshPacer::RefreshPacer(Scheduler &scheduler, Hooks hooks)
    : m_hooks(std::move(hooks)), m_refreshTimer(scheduler), m_idleTimer(scheduler)
{
}

void RefreshPacer::onCaretMoved(bool bigChange, std::optional<int> line, bool collapsedCaret, bool programmatic)
{
    // Without a line the last known one is kept, so this does not count as a line change.
    const int current = line.value_or(m_caretLine);
    const bool lineChanged = current != m_caretLine;
    m_caretLine = current;
    if (m_closed)
        return;
    if (m_stale) {
        if (bigChange || lineChanged) {
            scheduleRefresh(bigChange, !programmatic);
        } else {
            // Each further change on the same line restarts the wait.
            m_idleTimer.start(kIdleDelayMs, [this]() {
                if (!m_closed)
                    refreshIfStale();
            });
        }
    } else if (lineChanged && collapsedCaret && line.has_value()) {
        if (m_hooks.followPreview)
            m_hooks.followPreview();
    }
}

void RefreshPacer::scheduleRefresh(bool immediate, bool syncPreview)
{
    // A hidden preview leaves m_stale set, so refreshIfStale() can still render later.
    if (m_closed || !previewVisible())
        return;
    m_refreshTimer.cancel();
    if (immediate) {
        apply(syncPreview);
        return;
    }
    m_refreshTimer.start(kRefreshDelayMs, [this, syncPreview]() {
        if (!m_closed && previewVisible())
            apply(syncPreview);
    });
}

void RefreshPacer::refreshIfStale()
{
    if (!m_closed && m_stale)
        scheduleRefresh(true);
}

void RefreshPacer::close()
{
    m_closed = true;
    m_refreshTimer.cancel();
    m_idleTimer.cancel();
}

void RefreshPacer::apply(bool syncPreview)
{
    // State is updated before render(), so code called from that hook already sees it.
    m_idleTimer.cancel();
    m_stale = false;
    m_followAfterRender = syncPreview && m_hooks.splitView && m_hooks.splitView();
    if (m_hooks.render)
        m_hooks.render();
    if (m_followAfterRender && m_hooks.followPreview)
        m_hooks.followPreview();
}
