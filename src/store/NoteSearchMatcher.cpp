/*
 * Matches one note against prepared keywords by scanning its content as raw UTF-8, and picks the
 * line holding the most different keywords as the excerpt. The preparation step lowers the
 * keywords and decides whether comparing bytes gives the right answer; if not, or if the content
 * holds one of two special characters, the row is decoded and goes to matchRowValues. On the byte
 * path a keyword missing from the content must occur in the title, a tag or their pinyin, or the
 * row is rejected. The two keyword lists share their indexes, so they must be filled together.
 */
#include "store/NoteSearchMatcher.h"

#include "store/NoteSearch.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A character whose lower case differs from it (or that has other case forms).
bool hasCase(char32_t cp)
{
    return QChar::toLower(cp) != cp || QChar::toUpper(cp) != cp || QChar::toCaseFolded(cp) != cp
        || QChar::toTitleCase(cp) != cp;
}

// Characters outside ASCII whose lower case holds ASCII or a combining mark: U+0130 (i with a dot
// above, lowered to "i" and U+0307) and U+212A (the Kelvin sign, lowered to "k").
bool needsFullLowering(QByteArrayView content)
{
    static const QByteArrayView dottedI("\xC4\xB0");
    static const QByteArrayView kelvin("\xE2\x84\xAA");
    return content.contains(dottedI) || content.contains(kelvin);
}

inline unsigned char foldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// First position at or after from where the lower-cased needle occurs with ASCII letters folded.
qsizetype findFolded(QByteArrayView hay, QByteArrayView needle, qsizetype from)
{
    const qsizetype n = needle.size();
    // Negative when the needle is longer than the text, so the next test covers that case too. An
    // empty needle must be turned away before its first byte is read.
    const qsizetype last = hay.size() - n;
    if (n == 0 || from > last)
        return -1;
    const auto *h = reinterpret_cast<const unsigned char *>(hay.data());
    const auto *k = reinterpret_cast<const unsigned char *>(needle.data());
    const unsigned char lower = k[0];
    const unsigned char upper = (lower >= 'a' && lower <= 'z') ? static_cast<unsigned char>(lower - 32) : lower;
    for (qsizetype i = from; i <= last; ++i) {
        // A first byte without case, such as a digit or the lead byte of a Chinese character, lets
        // memchr jump to the next candidate. A letter has two spellings, so it is tested position
        // by position.
        if (lower == upper) {
            const void *at = std::memchr(h + i, lower, static_cast<size_t>(last - i + 1));
            if (!at)
                return -1;
            i = static_cast<const unsigned char *>(at) - h;
        } else if (h[i] != lower && h[i] != upper) {
            continue;
        }
        qsizetype j = 1;
        // Only the text is folded, as the needle is already lower-cased. Bytes from 0x80 up
        // compare unchanged.
        while (j < n && foldAscii(h[i + j]) == k[j])
            ++j;
        if (j == n)
            return i;
    }
    return -1;
}

qsizetype nextLineBreak(QByteArrayView text, qsizetype from)
{
    if (from >= text.size())
        return -1;
    const void *at = std::memchr(text.data() + from, '\n', static_cast<size_t>(text.size() - from));
    return at ? static_cast<const char *>(at) - text.data() : -1;
}

bool anyContains(const QStringList &values, const QString &keyword)
{
    for (const QString &v : values) {
        if (v.toLower().contains(keyword))
            return true;
    }
    return false;
}

} // namespace

SearchKeywords SearchKeywords::prepare(const QStringList &keywords)
{
    SearchKeywords out;
    out.bytewise = true;
    for (const QString &k : keywords) {
        const QString lowered = k.toLower();
        out.lowered.append(lowered);
        out.utf8.push_back(lowered.toUtf8());
        // An empty word is in every line and a line break in none: the text matcher keeps those.
        if (lowered.isEmpty() || lowered.contains(u'\n'))
            out.bytewise = false;
        for (char32_t cp : QStringView(lowered).toUcs4()) {
            // The word "é" could stand in a note as "É", whose bytes differ and which ASCII
            // folding cannot equate. One such keyword turns the byte path off for the whole
            // search.
            if (cp >= 0x80 && (hasCase(cp) || QChar::category(cp) == QChar::Mark_NonSpacing))
                out.bytewise = false;
        }
    }
    return out;
}

qint64 utf16Length(QByteArrayView utf8)
{
    qint64 units = 0;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        // Continuation bytes (10xxxxxx) add nothing, and a four-byte lead adds a second unit for
        // the surrogate pair. "a", "é" and one emoji take 1 + 2 + 4 bytes and give 1 + 1 + 2 = 4
        // units.
        units += (c & 0xC0) != 0x80;
        units += c >= 0xF0;
    }
    return units;
}

std::optional<SearchRowMatch> matchRowUtf8(const QString &title, const QString &titlePinyin, const QStringList &tags,
                                           const QStringList &tagPinyins, QByteArrayView content,
                                           const SearchKeywords &keywords)
{
    if (!keywords.bytewise || needsFullLowering(content))
        return matchRowValues(title, titlePinyin, tags, tagPinyins, QString::fromUtf8(content), keywords.lowered);

    // (line, keyword) for every line holding a keyword, each keyword's lines ascending.
    std::vector<std::pair<int, int>> hits;
    std::vector<bool> found(keywords.utf8.size(), false);
    for (size_t k = 0; k < keywords.utf8.size(); ++k) {
        const QByteArrayView word(keywords.utf8[k]);
        int line = 0;
        qsizetype counted = 0; // line breaks before this position are counted in line
        qsizetype from = 0;
        while (true) {
            const qsizetype at = findFolded(content, word, from);
            if (at < 0)
                break;
            // Counts just the breaks since the last counted position, so lines are not recounted
            // from the top for each hit.
            line += static_cast<int>(std::count(content.data() + counted, content.data() + at, '\n'));
            hits.emplace_back(line, static_cast<int>(k));
            found[k] = true;
            // The search resumes on the next line, so a keyword scores at most once per line
            // however often it is repeated there.
            const qsizetype end = nextLineBreak(content, at + word.size());
            if (end < 0)
                break;
            ++line;
            counted = from = end + 1;
        }
    }
    for (size_t k = 0; k < found.size(); ++k) {
        if (found[k])
            continue;
        const QString &kw = keywords.lowered[qsizetype(k)];
        if (!title.toLower().contains(kw) && !titlePinyin.toLower().contains(kw) && !anyContains(tags, kw)
            && !anyContains(tagPinyins, kw))
            return std::nullopt;
    }

    SearchRowMatch match{title, 0};
    if (hits.empty())
        return match;
    // The grouping below needs hits of one line side by side. A single keyword's hits are already
    // ascending.
    if (keywords.utf8.size() > 1)
        std::stable_sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    int bestLine = -1, bestCount = 0;
    for (size_t i = 0; i < hits.size();) {
        size_t j = i;
        while (j < hits.size() && hits[j].first == hits[i].first)
            ++j;
        if (int(j - i) > bestCount) {
            bestCount = int(j - i);
            bestLine = hits[i].first;
        }
        i = j;
    }

    // The best line with one line on each side.
    const int first = std::max(0, bestLine - 1);
    qsizetype start = 0;
    for (int l = 0; l < first; ++l)
        start = nextLineBreak(content, start) + 1;
    qsizetype end = content.size();
    for (qsizetype pos = start, l = first; l <= bestLine + 1; ++l) {
        const qsizetype br = nextLineBreak(content, pos);
        if (br < 0)
            break;
        if (l == bestLine + 1) {
            end = br;
            break;
        }
        pos = br + 1;
    }
    const QString joined = QString::fromUtf8(content.sliced(start, end - start)).trimmed();
    // Lines of nothing but white space leave the title as the context.
    if (!joined.isEmpty())
        match.context = joined;
    match.lineIndex = bestLine;
    return match;
}
