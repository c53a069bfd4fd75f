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
