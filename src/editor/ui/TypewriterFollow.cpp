/*
 * Keeps the caret's line at the middle of the viewport in the typewriter modes. Edits come in
 * through onValueChanged: follow shifts the remembered line top by whole lines and scrolls at
 * once, and correctForNewDimensions puts it right if the layout then disagrees. Taps and a growing
 * keyboard start a frame-by-frame wait that ends in finishTapFollow, which centres the line once
 * the viewport is steady. m_anchor and m_caretTarget hold line tops in content coordinates, and
 * delayed steps carry a generation number, so that raising the counter cancels the older ones.
 */
#include "editor/ui/TypewriterFollow.h"

#include "editor/CaretLineShift.h"
#include "editor/ui/EditorTextLayout.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

bool isTypewriterMode(CaretScrollMode mode)
{
    return mode == CaretScrollMode::typewriter || mode == CaretScrollMode::centerOnTap;
}

TypewriterFollow::TypewriterFollow(QObject *context, TypewriterFollowView &view) : m_context(context), m_view(view)
{
}

TypewriterFollow::~TypewriterFollow()
{
    ++m_followGeneration;
    ++m_tapFollowGeneration;
    ++m_correctionGeneration;
}

// The step runs from the event loop, even with 0 ms, and Qt drops it if the context is destroyed
// first.
void TypewriterFollow::later(int ms, std::function<void()> step)
{
    if (m_context)
        QTimer::singleShot(ms, m_context.data(), std::move(step));
}

void TypewriterFollow::setMode(CaretScrollMode mode)
{
    if (mode == m_mode)
        return;
    const bool wasTypewriter = isTypewriterMode(m_mode);
    m_mode = mode;
    // A switch between the two typewriter modes keeps the anchor and any scrolling under way.
    if (wasTypewriter == isTypewriterMode(mode))
        return;
    m_anchor.reset();
    m_caretTarget.reset();
    dropCorrection();
    ++m_followGeneration;
    if (!isTypewriterMode(mode))
        return;
    // The mode may change again before this runs, so it is checked anew. The threshold of 0
    // centres the line however near the middle it is.
    later(0, [this] {
        const TextSelection s = m_view.selection();
        if (!isActive() || !s.isValid())
            return;
        centerCaretLine(s.extent, 0);
        if (const auto top = caretLineTop(s.extent)) {
            m_anchor = top;
            m_caretTarget = top;
        }
    });
}

void TypewriterFollow::onValueChanged(const std::optional<EditorValue> &previous, const EditorValue &value,
                                      const ChangedRange *known)
{
    if (!isActive()) {
        m_anchor.reset();
        m_caretTarget.reset();
        dropCorrection();
        ++m_followGeneration;
        return;
    }
    // Kept for lineHeight, so that the steps after this edit reckon with one height.
    m_storedLineHeight = m_view.textLayout().preferredLineHeight();
    if (previous)
        follow(*previous, value, m_tapFollowRunning, known);
}

// While text is being composed the anchor is only measured again; nothing scrolls, and a waiting
// correction is dropped so that it cannot scroll either.
void TypewriterFollow::onComposing(int caret)
{
    if (!isActive())
        return;
    dropCorrection();
    m_anchor = caretLineTop(caret);
}

void TypewriterFollow::follow(const EditorValue &before, const EditorValue &after, bool duringTap,
                              const ChangedRange *known)
{
    const CaretLineShift shift = caretLineShift(before, after, duringTap, known);
    // Only shift goes on below the switch. The other cases leave everything alone, measure the
    // anchor again, or centre the line at once.
    switch (shift.action) {
    case CaretLineShift::Action::none:
        return;
    case CaretLineShift::Action::measure:
        dropCorrection();
        m_anchor = caretLineTop(after.selection.base);
        return;
    case CaretLineShift::Action::recentre:
        dropCorrection();
        ++m_followGeneration;
        centerCaretLine(after.selection.base, 12);
        if (const auto top = caretLineTop(after.selection.base)) {
            m_anchor = top;
            m_caretTarget = top;
        }
        return;
    case CaretLineShift::Action::shift:
        break;
    }
    // The old caret serves as the starting point when there is no anchor yet; clamping keeps it
    // inside the old text even if the selection was not valid.
    if (shift.lines != 0)
        moveAnchorBy(shift.lines, std::clamp(before.selection.base, 0, int(before.text.size())));
    // This must follow moveAnchorBy, which drops any waiting correction and sets the anchor to
    // compare with.
    if (shift.checkLayout)
        armLayoutCorrection(m_anchor, int(after.text.size()));
}

void TypewriterFollow::moveAnchorBy(int lines, int fromOffset)
{
    dropCorrection();
    const std::optional<double> base = m_anchor ? m_anchor : caretLineTop(fromOffset);
    if (!base)
        return;
    // With an anchor of 400 and a line height of 24, two added lines give 448. In a viewport 600
    // high, scrollToCaretTarget then wants the offset 448 + 12 - 300 = 160.
    m_anchor = *base + lines * lineHeight();
    m_caretTarget = m_anchor;
    scrollToCaretTarget();
}

// The correction lives only until the next turn of the event loop. A newer one raises the
// generation, so the timer of an older one cannot drop it.
void TypewriterFollow::armLayoutCorrection(std::optional<double> anchor, int textLength)
{
    m_correctionPending = true;
    m_correctionAnchor = anchor;
    m_correctionLength = textLength;
    const quint64 generation = ++m_correctionGeneration;
    later(0, [this, generation] {
        if (generation == m_correctionGeneration)
            dropCorrection();
    });
}

void TypewriterFollow::dropCorrection()
{
    m_correctionPending = false;
    m_correctionAnchor.reset();
    m_correctionLength.reset();
}

// Returns the offset to scroll to, or none if oldOffset can stay. A correction is used at most
// once.
std::optional<double> TypewriterFollow::correctForNewDimensions(double oldOffset, double minExtent, double maxExtent)
{
    if (!m_correctionPending || !isActive() || m_tapFollowRunning)
        return std::nullopt;
    // The layout still belongs to another text, so the correction stays armed for a later call.
    if (!m_correctionLength || m_view.textLayout().layoutTextLength() != *m_correctionLength)
        return std::nullopt;
    const TextSelection s = m_view.selection();
    if (!s.isValid() || !s.isCollapsed()) {
        dropCorrection();
        return std::nullopt;
    }
    const std::optional<double> c = caretLineTop(s.base);
    if (!c)
        return std::nullopt;
    const double lh = lineHeight();
    // The guess was right to within a line: at a line height of 24, a difference below 20.4 is
    // left alone, while a whole line is corrected.
    if (m_correctionAnchor && std::abs(*c - *m_correctionAnchor) < 0.85 * lh) {
        dropCorrection();
        return std::nullopt;
    }
    m_anchor = c;
    m_caretTarget = c;
    dropCorrection();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    const double target =
        std::clamp(*c + lh / 2 - m_view.viewportHeight() * 0.5, minExtent, std::max(minExtent, maxExtent));
    if (std::abs(target - oldOffset) >= 0.5)
        return target;
    return std::nullopt;
}

double TypewriterFollow::lineHeight() const
{
    if (m_storedLineHeight > 0)
        return m_storedLineHeight;
    return m_view.textLayout().preferredLineHeight();
}

// The box is relative to the viewport; adding the scroll offset gives a position that scrolling
// does not change. A box top of 100 at offset 300 gives 400.
std::optional<double> TypewriterFollow::caretLineTop(int offset) const
{
    const EditorTextLayout &layout = m_view.textLayout();
    if (!layout.isLaidOut())
        return std::nullopt;
    const std::optional<EditorLineBox> box = layout.lineBoxAt(offset);
    if (!box)
        return std::nullopt;
    return m_view.scrollOffset() + box->top;
}

// Returns whether it scrolled. Example: at offset 200 in a viewport 600 high, a line from 500 to
// 524 has its middle at 512, so the target is 200 + 512 - 300 = 412. A line whose middle is nearer
// to the centre than threshold stays put.
bool TypewriterFollow::centerCaretLine(int offset, double threshold)
{
    const double vh = m_view.viewportHeight();
    const EditorTextLayout &layout = m_view.textLayout();
    if (vh <= 0 || !layout.isLaidOut())
        return false;
    const std::optional<EditorLineBox> box = layout.lineBoxAt(offset);
    if (!box || !std::isfinite(box->top) || !std::isfinite(box->height()))
        return false;
    const double middle = box->top + box->height() / 2;
    if (std::abs(middle - vh / 2) < threshold)
        return false;
    const double scroll = m_view.scrollOffset();
    const double target = std::clamp(scroll + middle - vh / 2, 0.0, std::max(0.0, m_view.maxScrollExtent()));
    if (std::abs(target - scroll) < 0.5)
        return false;
    m_view.jumpTo(target);
    return true;
}

void TypewriterFollow::scrollToCaretTarget(bool loop)
{
    const double vh = m_view.viewportHeight();
    if (!m_caretTarget || vh <= 0)
        return;
    const double wanted = *m_caretTarget + lineHeight() / 2 - vh * 0.5;
    const double max = m_view.maxScrollExtent();
    const double clamped = std::clamp(wanted, 0.0, std::max(0.0, max));
    if (std::abs(clamped - m_view.scrollOffset()) >= 0.5)
        m_view.jumpTo(clamped);
    // The wanted offset lies beyond the present content, which may still grow, so the scroll is
    // tried again frame by frame.
    if (loop && wanted > max + 0.5)
        startGrowthLoop();
}

void TypewriterFollow::startGrowthLoop()
{
    // The new number ends any loop still running. The -1 makes the first step count as growth,
    // since no extent has been seen yet.
    const quint64 generation = ++m_followGeneration;
    later(frameMs, [this, generation] { growthStep(generation, 0, -1); });
}

void TypewriterFollow::growthStep(quint64 generation, int frames, double lastMax)
{
    if (generation != m_followGeneration || !isActive() || !m_caretTarget || m_view.viewportHeight() <= 0)
        return;
    ++frames;
    // Passing false keeps this step from starting another loop.
    scrollToCaretTarget(false);
    const double wanted = *m_caretTarget + lineHeight() / 2 - m_view.viewportHeight() * 0.5;
    const double max = m_view.maxScrollExtent();
    // Stops when the target is within reach, when the extent has not grown since the last step, or
    // at the frame limit.
    if (wanted <= max + 0.5 || max - lastMax <= 0.5 || frames >= growthLoopFrames)
        return;
    later(frameMs, [this, generation, frames, max] { growthStep(generation, frames, max); });
}

void TypewriterFollow::onTap(bool desktop)
{
    if (!isActive())
        return;
    if (desktop) {
        // Set at once, so that an edit arriving before the delayed step is treated as part of the
        // tap.
        m_tapFollowRunning = true;
        later(0, [this] {
            if (m_tapFollowRunning)
                finishTapFollow();
        });
    } else {
        // Waiting for the keyboard makes sense only while it is not up yet.
        startTapFollow(m_view.keyboardInset() < 0.5);
    }
}

void TypewriterFollow::onKeyboardGrew()
{
    // A tap follow already running watches the inset itself and needs no second start.
    if (isActive() && !m_tapFollowRunning)
        startTapFollow(false);
}

void TypewriterFollow::startTapFollow(bool waitForKeyboard)
{
    m_tapFollowRunning = true;
    const quint64 generation = ++m_tapFollowGeneration;
    const double inset = m_view.keyboardInset();
    const bool keyboardUp = !(waitForKeyboard && inset <= 0.5);
    // The last viewport height starts at -1, so the first measured frame can only record the
    // height and never counts as stable.
    later(frameMs, [=, this] { tapFollowStep(generation, 0, keyboardUp, inset, inset, -1, 0, waitForKeyboard); });
}

void TypewriterFollow::tapFollowStep(quint64 generation, int frames, bool keyboardUp, double startInset,
                                     double lastInset, double lastViewport, int stableFrames, bool waiting)
{
    if (generation != m_tapFollowGeneration || !m_tapFollowRunning)
        return;
    ++frames;
    const auto next = [&](bool up, double inset, double viewport, int stable) {
        later(frameMs, [=, this] { tapFollowStep(generation, frames, up, startInset, inset, viewport, stable, waiting); });
    };
    const double inset = m_view.keyboardInset();
    if (inset > startInset + 0.5)
        keyboardUp = true;
    // Until the keyboard shows, no stable frames are counted, as the viewport is steady before it
    // rises; after keyboardWaitFrames the measuring starts anyway.
    if (waiting && !keyboardUp && frames < keyboardWaitFrames) {
        next(keyboardUp, inset, lastViewport, stableFrames);
        return;
    }
    const double vh = m_view.viewportHeight();
    const bool stable = vh > 0 && std::abs(vh - lastViewport) < 1 && std::abs(inset - lastInset) < 0.5;
    if (stable) {
        ++stableFrames;
    } else {
        stableFrames = 0;
        lastViewport = vh;
    }
    // The frame limit ends the wait even if the viewport never settles, and the line is centred in
    // either case.
    if (stableFrames >= stableFramesNeeded || frames >= tapFollowMaxFrames) {
        finishTapFollow();
        return;
    }
    next(keyboardUp, inset, lastViewport, stableFrames);
}

void TypewriterFollow::finishTapFollow()
{
    // Cleared before the selection check, so that edits and corrections work again even without a
    // valid selection; caretSettled is then not called.
    m_tapFollowRunning = false;
    const TextSelection s = m_view.selection();
    if (!s.isValid())
        return;
    centerCaretLine(s.extent, 12);
    if (const auto top = caretLineTop(s.extent)) {
        m_anchor = top;
        m_caretTarget = top;
    }
    // Ends a growth loop from an earlier edit, which would go on scrolling after the tap.
    ++m_followGeneration;
    m_view.caretSettled();
}
