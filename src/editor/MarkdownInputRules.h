#pragma once

#include "editor/EditorValue.h"
#include "editor/TextDiff.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Rules the editor field applies to every edit: each gets the value before the edit and the
// proposed value after it and gives the value to use. known, when given, is what the two texts
// are known to share (the edit's range), so that the rules compare only around the edit.

// The proposed value without "\r"; the selection offsets move back by the "\r" removed before
// them and composing is cleared.
EditorValue normalizeLineEndingsOnEdit(const EditorValue &proposed);

// Enter continues quotes and lists; deleting list lines renumbers the list. Passes the proposed
// value unchanged while an input method composes.
EditorValue continueListOnEdit(const EditorValue &old, const EditorValue &proposed, const ChangedRange *known = nullptr);

// Both rules in the field's order.
EditorValue applyEditorInputRules(const EditorValue &old, const EditorValue &proposed,
                                  const ChangedRange *known = nullptr);

// The Enter part of continueListOnEdit: none unless the edit replaced the selection with one "\n"
// and a prefix or a renumbering follows.
std::optional<EditorValue> continueListOnEnter(const EditorValue &old, const EditorValue &proposed,
                                               const ChangedRange *known = nullptr);

// The deletion part: none unless the edit removed at least one line end and an ordered item and
// the list numbers change.
std::optional<EditorValue> renumberAfterDeletion(const EditorValue &old, const EditorValue &proposed,
                                                 const ChangedRange *known = nullptr);

// What Enter puts at the start of the next line after the line part before the caret: the indent
// with "- " or "> ", or with the next number, when the item has content; none otherwise.
std::optional<QString> listContinuationPrefix(QStringView linePart);

struct RenumberResult
{
    QString text;
    int caret = 0;
};

// Numbers the ordered list at the caret's line (or the line above) consecutively from its own
// first number; none when no number changes.
std::optional<RenumberResult> renumberOrderedList(const QString &text, int caret);

// Lines first..last of the ordered list around the anchor line.
struct OrderedListRun
{
    int first = 0;
    int last = 0;
};
// lineStarts are the offsets at which the lines of text begin.
OrderedListRun findOrderedListRun(const QString &text, const QList<int> &lineStarts, int anchor);
