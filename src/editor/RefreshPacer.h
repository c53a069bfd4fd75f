#pragma once

#include "editor/ScheduledTimer.h"

#include <functional>
#include <optional>

class Scheduler;

// Paces the preview against typing: it renders at once after a change of more than one unit,
// 120 ms after the caret changed lines, else 1500 ms after the last change, and only while it
// is visible.
class RefreshPacer
{
public:
    static constexpr int kRefreshDelayMs = 120;
    static constexpr int kIdleDelayMs = 1500;

    struct Hooks
    {
        std::function<bool()> previewVisible;
        std::function<bool()> splitView;
        // Makes the preview render the current text (raises the preview revision).
        std::function<void()> render;
        // Moves the preview to the caret's line.
        std::function<void()> followPreview;
    };

    RefreshPacer(Scheduler &scheduler, Hooks hooks);

    // The text changed since the preview last rendered.
    void markStale() { m_stale = true; }
    bool isStale() const { return m_stale; }

    // After a text or selection change. line is the caret's line, none when the selection is
    // invalid; collapsedCaret tells whether the selection is a valid caret; programmatic marks a
    // caret move made by the controller itself (no preview follow).
    void onCaretMoved(bool bigChange, std::optional<int> line, bool collapsedCaret, bool programmatic = false);
    void scheduleRefresh(bool immediate, bool syncPreview = true);
    void refreshIfStale();

    int caretLine() const { return m_caretLine; }
    void setCaretLine(int line) { m_caretLine = line; }
    bool followAfterRender() const { return m_followAfterRender; }
    void setFollowAfterRender(bool on) { m_followAfterRender = on; }
    bool isIdlePending() const { return m_idleTimer.isPending(); }

    // Cancels both timers; nothing fires afterwards.
    void close();
    bool isClosed() const { return m_closed; }

private:
    void apply(bool syncPreview);
    bool previewVisible() const { return m_hooks.previewVisible && m_hooks.previewVisible(); }

    Hooks m_hooks;
    ScheduledTimer m_refreshTimer;
    ScheduledTimer m_idleTimer;
    int m_caretLine = -1;
    bool m_stale = false;
    bool m_followAfterRender = false;
    bool m_closed = false;
};
