/*
 * Classifies one change of the editor value by comparing the lengths, the carets and the shared
 * start and end of the two texts. The first case that matches returns, so their order is part of
 * the rule: composing is settled before any text is compared, inserted line ends are counted
 * before a tap ends the search, and the deletion search only runs once the new text is known to be
 * shorter.
 */
#include "editor/CaretLineShift.h"

#include <QStringView>

#include <algorithm>
#include <optional>

namespace {

bool composing(const EditorValue &v)
{
    return v.composing.isValid() && v.composing.end > v.composing.start;
}

CaretLineShift shift(int lines, bool checkLayout)
{
    return {CaretLineShift::Action::shift, lines, checkLayout};
}

} // namespace

CaretLineShift caretLineShift(const EditorValue &before, const EditorValue &after, bool duringTap,
                              const ChangedRange *known)
{
    if (!after.selection.isValid() || !after.selection.isCollapsed() || !before.selection.isValid())
        return {};
    if (composing(before) || composing(after))
        return {CaretLineShift::Action::measure, 0, false};

    const QStringView oldText(before.text);
    const QStringView newText(after.text);
    const int oldLength = int(oldText.size());
    const int newLength = int(newText.size());
    // Clamped because the slicing below needs a position inside the old text; the new caret is
    // bounded by the insertion test itself.
    const int k = std::clamp(before.selection.base, 0, oldLength);
    const int m = after.selection.base;

    // Text inserted at the old caret, the caret after it.
    if (newLength > oldLength && m > k && newLength - oldLength == m - k && m <= newLength
        && samePrefix(oldText, newText, k, known) && sameSuffix(oldText, newText, oldLength - k, known)) {
        // "ab" with the caret at 1 becoming "a\nxb" with the caret at 3 gives the slice "\nx", so
        // one line down. The text grew by two units, so this is not Enter and the layout is still
        // checked.
        const int lines = int(newText.sliced(k, m - k).count(u'\n'));
        if (duringTap)
            return shift(lines, false);
        // The Enter key: one line down, nothing for the layout to add.
        const bool enter = lines == 1 && newLength - oldLength == 1;
        return shift(lines, !enter);
    }
    if (duringTap)
        return {};
    if (newLength > oldLength)
        return shift(0, true);

    // Backspace over a line end.
    if (newLength == oldLength - 1 && k == m + 1 && k > 0 && oldText.at(k - 1) == u'\n')
        return shift(-1, false);
    if (newLength == oldLength)
        return {CaretLineShift::Action::recentre, 0, false};

    // A deletion: the removed piece at the new caret, as the old selection, or at the old caret.
    const int n = oldLength - newLength;
    // True when cutting n units at pos turns the old text into the new one. For "a\nb\nc" becoming
    // "a\nc", n is 2 and pos 2 fits: "a\n" and "c" are shared, and the removed "b\n" holds one
    // line end.
    const auto removedAt = [&](int pos) {
        return pos >= 0 && pos + n <= oldLength && pos <= newLength && samePrefix(oldText, newText, pos, known)
            && sameSuffix(oldText, newText, oldLength - pos - n, known);
    };
    std::optional<int> piece;
    if (removedAt(m))
        piece = m;
    else if (before.selection.end() - before.selection.start() == n && removedAt(before.selection.start()))
        piece = before.selection.start();
    else if (removedAt(k))
        piece = k;
    // When no position fits, the shift is 0 lines and the layout check alone finds the caret's
    // line.
    const int lines = piece ? int(oldText.sliced(*piece, n).count(u'\n')) : 0;
    return shift(-lines, true);
}
