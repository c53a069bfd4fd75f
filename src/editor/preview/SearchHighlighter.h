#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringView>

// A keyword occurrence: start and length in UTF-16 code units.
struct KeywordMatch
{
    int start = 0;
    int length = 0;

    bool operator==(const KeywordMatch &) const = default;
};

// Non-overlapping, case-sensitive matches scanned left to right; at each position the keywords
// are tried in list order and the first that fits wins. Empty keywords are ignored.
QList<KeywordMatch> findKeywordMatches(QStringView text, const QStringList &keywords);

enum class HitRole { None, Hit, CurrentHit };

// A piece of a highlighted text: plain, a hit, or the current hit (hitIndex is the hit's number
// in the render, -1 for plain pieces).
struct HighlightPiece
{
    int start = 0;
    int length = 0;
    HitRole role = HitRole::None;
    int hitIndex = -1;

    bool operator==(const HighlightPiece &) const = default;
};

// The pieces of a text of the given length with its matches: plain text between the matches
// (empty pieces left out), each match as a hit or, when firstHitIndex + its number within the
// text equals currentHitIndex, as the current hit. Pieces are held within the text.
QList<HighlightPiece> highlightPieces(int textLength, const QList<KeywordMatch> &matches, int firstHitIndex,
                                      int currentHitIndex);

// The matches a text node got during a render and the number of its first hit.
struct HighlightedText
{
    QList<KeywordMatch> matches;
    int firstHitIndex = 0;
};

// Search keywords highlighted in the preview: counts the hits of one render in text order and
// knows which hit is the current one.
class SearchHighlighter
{
public:
    static constexpr QRgb hitColor = 0x66FFEB3B;         // translucent yellow
    static constexpr QRgb currentHitColor = 0xFFFFB300;  // opaque amber

    explicit SearchHighlighter(QStringList keywords, int currentHitIndex = -1);

    const QStringList &keywords() const { return m_keywords; }
    int currentHitIndex() const { return m_currentHitIndex; }
    void setCurrentHitIndex(int index) { m_currentHitIndex = index; }
    int hitCount() const { return m_hitCount; }

    // A plain text node met by the render: its matches, numbered on from the hits so far.
    HighlightedText highlightTextNode(QStringView text);

    HitRole roleOf(int hitIndex) const
    {
        return hitIndex == m_currentHitIndex ? HitRole::CurrentHit : HitRole::Hit;
    }
    QList<HighlightPiece> pieces(int textLength, const QList<KeywordMatch> &matches, int firstHitIndex) const
    {
        return highlightPieces(textLength, matches, firstHitIndex, m_currentHitIndex);
    }

private:
    QStringList m_keywords;
    bool m_anyKeyword = false;
    int m_currentHitIndex = -1;
    int m_hitCount = 0;
};
