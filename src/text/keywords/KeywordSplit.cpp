/*
 * Cuts text into words in one pass, tracking where the current word began.
 */
#include "text/keywords/KeywordSplit.h"

QStringList splitKeywords(QStringView text)
{
    QStringList words;
    qsizetype start = -1;
    // The extra turn at size() closes a last word.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text[i].isSpace();
        if (blank && start >= 0) {
            words.append(text.mid(start, i - start).toString());
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return words;
}
