#pragma once

#include <QStringView>

// Where two texts differ: they share their first prefix and last suffix units, and the suffix
// never reaches into the prefix. Equal texts give prefix == size, suffix == 0.
struct ChangedRange
{
    qsizetype prefix = 0;
    qsizetype suffix = 0;
};

ChangedRange changedRange(QStringView before, QStringView after);

// Whether a and b hold the same first n units / the same last n units. known, when given, is a
// range the two texts are known to share at least (from the edit that made one of the other):
// only what it leaves open is compared, so a check near an edit costs the distance to the edit,
// not the length of the text.
bool samePrefix(QStringView a, QStringView b, qsizetype n, const ChangedRange *known = nullptr);
bool sameSuffix(QStringView a, QStringView b, qsizetype n, const ChangedRange *known = nullptr);

// What stays known after the text that shares known with the original is edited once more: the
// units [position, position + removed) of the current text (of length currentLength) replaced.
ChangedRange afterEdit(const ChangedRange &known, qsizetype currentLength, qsizetype position, qsizetype removed);
