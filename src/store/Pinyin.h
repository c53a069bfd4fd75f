#pragma once

#include <QString>

// Initials key of at most 8 characters: digits and Latin letters kept (lower-cased), each
// Chinese character replaced by the first letter of its pinyin, everything else dropped.
QString pinyinSortKey(const QString &text);
