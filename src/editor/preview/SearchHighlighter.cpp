/*
 * Finds keywords in text nodes, numbers the hits across a render and cuts texts into plain and
 * highlighted pieces. The highlighter keeps a running hit count that is never reset, so each
 * render needs a new one and must pass its text nodes in order.
 */
#include "editor/preview/SearchHighlighter.h"

#include <algorithm>

QList<KeywordMatch> findKeywordMatches(QStringView text, const QStringList &keywords)
{
    // These views point into the caller's keywords.
    QList<QStringView> words;
    for (const QString &k : keywords) {
        if (!k.isEmpty())
            words.append(k);
    }
    QList<KeywordMatch> matches;
    if (text.isEmpty() || words.isEmpty())
        return matches;

    // First characters of the keywords: most positions are rejected by one look-up.
    QList<char16_t> firsts;
    for (const QStringView w : words) {
        if (!firsts.contains(w.front().unicode()))
            firsts.append(w.front().unicode());
    }

    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        const char16_t c = text[pos].unicode();
        bool matched = false;
        if (firsts.contains(c)) {
            for (const QStringView w : words) {
                if (w.size() > n - pos)
                    continue;
                if (text.mid(pos, w.size()) == w) {
                    matches.append({int(pos), int(w.size())});
                    // Continuing after the match keeps matches apart: "aa" is found once in "aaa"
                    // and twice in "aaaa".
                    pos += w.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched)
            ++pos;
    }
    return matches;
}

QList<HighlightPiece> highlightPieces(int textLength, const QList<KeywordMatch> &matches, int firstHitIndex,
                                      int currentHitIndex)
{
    QList<HighlightPiece> pieces;
    const int length = std::max(0, textLength);
    int last = 0;
    for (int i = 0; i < matches.size(); ++i) {
        // last never exceeds length, which std::clamp needs as its bounds. With length 5, a match
        // at 3 of length 4 is cut to 3-5.
        const int start = std::clamp(matches[i].start, last, length);
        const int end = std::clamp(matches[i].start + matches[i].length, start, length);
        if (start > last)
            pieces.append({last, start - last, HitRole::None, -1});
        // A match clamped to nothing yields no piece but still uses up its number, so later hits
        // keep theirs.
        const int hit = firstHitIndex + i;
        if (end > start)
            pieces.append({start, end - start, hit == currentHitIndex ? HitRole::CurrentHit : HitRole::Hit, hit});
        last = end;
    }
    if (last < length)
        pieces.append({last, length - last, HitRole::None, -1});
    return pieces;
}

SearchHighlighter::SearchHighlighter(QStringList keywords, int currentHitIndex)
    : m_keywords(std::move(keywords)), m_currentHitIndex(currentHitIndex)
{
    m_anyKeyword = std::any_of(m_keywords.cbegin(), m_keywords.cend(), [](const QString &k) { return !k.isEmpty(); });
}

HighlightedText SearchHighlighter::highlightTextNode(QStringView text)
{
    HighlightedText result;
    // Taken before the count grows: after a node with hits 0 and 1, the next node starts at 2.
    result.firstHitIndex = m_hitCount;
    if (m_anyKeyword)
        result.matches = findKeywordMatches(text, m_keywords);
    m_hitCount += int(result.matches.size());
    return result;
}
