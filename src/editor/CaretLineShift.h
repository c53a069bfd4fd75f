#pragma once

#include "editor/EditorValue.h"
#include "editor/TextDiff.h"

// How the caret's line moved with one change of the editor value, as the typewriter follow reads
// it: from the text and the selections alone, before the layout has caught up.
struct CaretLineShift
{
    enum class Action
    {
        none,      // nothing to follow (a range is selected, or a selection is missing)
        measure,   // an input method composes: the line is measured where it is, nothing scrolls
        recentre,  // the caret moved (or text was replaced by text of the same length)
        shift,     // the line moved by `lines` (down when positive); 0 for a change within the line
    };

    Action action = Action::none;
    int lines = 0;
    // The layout may still move the caret line (a wrap after typing, a deletion): it is checked
    // once the new layout is known.
    bool checkLayout = false;

    bool operator==(const CaretLineShift &) const = default;
};

// The rule, for the old and the new value; duringTap keeps only inserted line ends.
//  - the new selection must be a valid caret and the old selection valid;
//  - while either value composes, the line is measured;
//  - an insertion at the old caret moves the line down by its line ends (Enter is exactly one
//    line end and needs no layout check);
//  - a Backspace over a line end moves it up by one;
//  - a change that keeps the length recentres;
//  - a deletion found at the new caret, in the old selection or at the old caret moves the line
//    up by the line ends it removed.
// known, when given, is what the two texts are known to share (the edit's range): the texts are
// then compared only between the caret and the edit.
CaretLineShift caretLineShift(const EditorValue &before, const EditorValue &after, bool duringTap = false,
                              const ChangedRange *known = nullptr);
