#pragma once

#include "editor/EditorValue.h"

#include <QPointF>

#include <optional>

// Tells taps from drags on the editor field. On phones it also keeps what a touch did, so that
// a vertical swipe (a scroll) does not move the caret and a tap below the text reaches its end.
// In the click selection mode it keeps the first tap's offset and makes the range of the second.
// Plain values; the field owns it and feeds it its pointer events on the UI thread.
class EditorTouchInput
{
public:
    // A pointer that moves farther than this from where it went down drags.
    static constexpr double tapSlop = 12;

    // What a touch on a phone did, taken when it ends.
    struct Touch
    {
        std::optional<TextSelection> selectionAtDown;
        bool moved = false;
        bool verticalDrag = false;
        bool rangeSelected = false;

        // After a vertical swipe that moved a valid caret: the selection it had at the start.
        std::optional<TextSelection> selectionToRestore(const TextSelection &current) const;
        // A touch that neither moved nor selected a range.
        bool isTap() const { return !moved && !rangeSelected; }
    };

    // phone: the touch fields are kept (Android and iOS).
    void pointerDown(QPointF position, const TextSelection &selection, bool phone);
    void pointerMove(QPointF position, const TextSelection &selection, bool phone);
    // Ends the pointer; true when it dragged.
    bool pointerUp();
    // Ends the touch and gives what it did.
    Touch takeTouch();
    // A pointer went up: what the field looks at after the frame, none when nothing. On a phone
    // the touch (taken); on a desktop a plain tap (a drag keeps what it selected, and only a tap
    // below the text moves the caret to the end). Call before pointerUp.
    std::optional<Touch> release(bool phone);
    void cancel();

    bool isDragging() const { return m_moved; }

    // A tap at content height y lies lower than half a line below the text's bottom.
    static bool isBelowText(double y, double textBottom, double lineHeight);

    // Click selection: entering it takes the selection's base offset as the start (none when the
    // selection is invalid); leaving it forgets the start.
    void startClickSelection(const TextSelection &selection);
    void endClickSelection();
    std::optional<int> clickStart() const { return m_clickStartSet ? m_clickStart : std::nullopt; }
    // A tap of the click selection mode left selection. The first tap takes its base offset as
    // the start; a tap elsewhere gives the range from the smaller to the larger offset (forward)
    // and starts over; a tap on the start changes nothing.
    std::optional<TextSelection> clickTap(const TextSelection &selection);

private:
    std::optional<QPointF> m_down;
    bool m_moved = false;
    std::optional<QPointF> m_touchDown;
    Touch m_touch;
    std::optional<int> m_clickStart;
    bool m_clickStartSet = false;
};
