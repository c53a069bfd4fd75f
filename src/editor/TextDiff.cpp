#include "editor/TextDiff.h"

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
    if (a != b) {
        while (prefix + kBlock <= shorter && sameUnits(a + prefix, b + prefix, kBlock))
            prefix += kBlock;
        while (prefix < shorter && a[prefix] == b[prefix])
            ++prefix;
    } else {
        prefix = shorter;
    }

    const qsizetype room = shorter - prefix;
    qsizetype suffix = 0;
    while (suffix + kBlock <= room && sameUnits(a + na - suffix - kBlock, b + nb - suffix - kBlock, kBlock))
        suffix += kBlock;
    while (suffix < room && a[na - 1 - suffix] == b[nb - 1 - suffix])
        ++suffix;
    return {prefix, suffix};
}
