/*
 * Tells taps from drags and builds a range from two taps. pointerDown records where a press began,
 * pointerMove only raises flags, and release reports the outcome. Without phone, release reads the
 * moved flag that pointerUp clears, so it has to be called before pointerUp. The click start is
 * separate from the press state: it outlasts a press, and cancel leaves it alone.
 */
#include "editor/ui/EditorTouchInput.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

// Has a result only when a mainly vertical drag ended with a selection other than the valid one
// held at the press.
std::optional<TextSelection> EditorTouchInput::Touch::selectionToRestore(const TextSelection &current) const
{
    if (!verticalDrag || !selectionAtDown || !selectionAtDown->isValid() || *selectionAtDown == current)
        return std::nullopt;
    return selectionAtDown;
}

void EditorTouchInput::pointerDown(QPointF position, const TextSelection &selection, bool phone)
{
    m_down = position;
    m_moved = false;
    if (!phone)
        return;
    m_touchDown = position;
    m_touch = Touch{};
    m_touch.selectionAtDown = selection;
    m_touch.rangeSelected = selection.isValid() && !selection.isCollapsed();
}

void EditorTouchInput::pointerMove(QPointF position, const TextSelection &selection, bool phone)
{
    if (m_down && distance(position, *m_down) > tapSlop)
        m_moved = true;
    if (!phone || !m_touchDown)
        return;
    if (distance(position, *m_touchDown) > tapSlop) {
        m_touch.moved = true;
        // Equal shifts across and down count as vertical, and the flag stays set if the pointer
        // later turns sideways.
        if (std::abs(position.y() - m_touchDown->y()) >= std::abs(position.x() - m_touchDown->x()))
            m_touch.verticalDrag = true;
    }
    if (selection.isValid() && !selection.isCollapsed())
        m_touch.rangeSelected = true;
}

bool EditorTouchInput::pointerUp()
{
    const bool moved = m_moved;
    m_down.reset();
    m_moved = false;
    return moved;
}

EditorTouchInput::Touch EditorTouchInput::takeTouch()
{
    m_touchDown.reset();
    return std::exchange(m_touch, Touch{});
}

std::optional<EditorTouchInput::Touch> EditorTouchInput::release(bool phone)
{
    // With phone a moved touch is returned too; the caller tells it from a tap by its flags.
    if (phone)
        return takeTouch();
    if (m_moved)
        return std::nullopt;
    return Touch{};
}

void EditorTouchInput::cancel()
{
    m_down.reset();
    m_moved = false;
    m_touchDown.reset();
    m_touch = Touch{};
}

bool EditorTouchInput::isBelowText(double y, double textBottom, double lineHeight)
{
    // With the text ending at 100 and a line height of 24, 112 is not yet below and 113 is.
    return y > textBottom + lineHeight / 2;
}

void EditorTouchInput::startClickSelection(const TextSelection &selection)
{
    m_clickStartSet = selection.isValid();
    m_clickStart = selection.isValid() ? std::optional<int>(selection.base) : std::nullopt;
}

void EditorTouchInput::endClickSelection()
{
    m_clickStartSet = false;
    m_clickStart.reset();
}

std::optional<TextSelection> EditorTouchInput::clickTap(const TextSelection &selection)
{
    if (!selection.isValid())
        return std::nullopt;
    if (!m_clickStartSet) {
        m_clickStart = selection.base;
        m_clickStartSet = true;
        return std::nullopt;
    }
    const int tapped = selection.base;
    // A second tap on the start itself keeps the start and waits for another.
    if (!m_clickStart || tapped == *m_clickStart)
        return std::nullopt;
    // The range runs forwards whatever the tap order: start 12 and then a tap at 5 give 5 to 12.
    // It is built before the start is cleared.
    const TextSelection range{std::min(tapped, *m_clickStart), std::max(tapped, *m_clickStart)};
    endClickSelection();
    return range;
}
