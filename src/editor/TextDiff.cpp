/*
 * Measures how much two texts share at their start and end, and uses such a range to shorten later
 * comparisons. changedRange finds it from the texts alone, samePrefix and sameSuffix skip the
 * units a known range already covers, and afterEdit narrows the range when the text is edited
 * again. Lengths count QChar units, so a boundary can fall inside a surrogate pair.
 */
#include "editor/TextDiff.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype kBlock = 2048;

bool sameUnits(const QChar *a, const QChar *b, qsizetype n)
{
    return std::memcmp(a, b, size_t(n) * sizeof(QChar)) == 0;
}

} // namespace

ChangedRange changedRange(QStringView before, QStringView after)
{
    const QChar *a = before.data();
    const QChar *b = after.data();
    const qsizetype na = before.size();
    const qsizetype nb = after.size();
    const qsizetype shorter = qMin(na, nb);

    // Whole blocks through memcmp first, then unit by unit inside the block that differs.
    qsizetype prefix = 0;
    // Views on the same data agree on their first shorter units, so nothing has to be read.
    if (a != b) {
        while (prefix + kBlock <= shorter && sameUnits(a + prefix, b + prefix, kBlock))
            prefix += kBlock;
        while (prefix < shorter && a[prefix] == b[prefix])
            ++prefix;
    } else {
        prefix = shorter;
    }

    // The suffix may use only what the prefix left of the shorter text: from "aa" to "aaa" the
    // prefix is 2, room is 0 and the suffix stays 0, so no unit is counted twice.
    const qsizetype room = shorter - prefix;
    qsizetype suffix = 0;
    while (suffix + kBlock <= room && sameUnits(a + na - suffix - kBlock, b + nb - suffix - kBlock, kBlock))
        suffix += kBlock;
    while (suffix < room && a[na - 1 - suffix] == b[nb - 1 - suffix])
        ++suffix;
    return {prefix, suffix};
}

bool samePrefix(QStringView a, QStringView b, qsizetype n, const ChangedRange *known)
{
    if (n < 0 || n > a.size() || n > b.size())
        return false;
    const qsizetype from = known ? std::min(known->prefix, n) : 0;
    return a.sliced(from, n - from) == b.sliced(from, n - from);
}

bool sameSuffix(QStringView a, QStringView b, qsizetype n, const ChangedRange *known)
{
    if (n < 0 || n > a.size() || n > b.size())
        return false;
    // The covered units lie at the very end, so the comparison starts n from the end and stops
    // before them: n 10 with a known suffix of 4 compares 6 units.
    const qsizetype covered = known ? std::min(known->suffix, n) : 0;
    return a.sliced(a.size() - n, n - covered) == b.sliced(b.size() - n, n - covered);
}

ChangedRange afterEdit(const ChangedRange &known, qsizetype currentLength, qsizetype position, qsizetype removed)
{
    ChangedRange next;
    next.prefix = std::min(known.prefix, position);
    // Only units behind the removed ones stay known: length 10, position 4 and removed 2 leave at
    // most 4.
    next.suffix = std::min(known.suffix, std::max<qsizetype>(0, currentLength - position - removed));
    return next;
}
