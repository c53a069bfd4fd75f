/*
 * Matches a name and its pinyin key against filter words, all of which must be found.
 */
#include "screens/ui/FilterWords.h"

bool matchesFilterWords(const QString &name, const QString &pinyinKey, const QStringList &words)
{
    if (words.isEmpty())
        return true;
    const QString lowerName = name.toLower();
    const QString lowerKey = pinyinKey.toLower();
    for (const QString &word : words) {
        // An empty word is contained in every string, so it excludes nothing.
        const QString w = word.toLower();
        if (!lowerName.contains(w) && !lowerKey.contains(w))
            return false;
    }
    return true;
}
