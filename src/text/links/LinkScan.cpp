/*
 * Finds link targets in Markdown text by indexing it first and then looking things up. The
 * constructor fills the delimiter tables and marks code; occurrences() then runs three passes, for
 * inline links, definition lines and HTML images, and merges the results by offset. The inline
 * pass resolves brackets and parentheses through sorted tables, while the definition pass reads
 * its lines directly. Delimiter lists named raw hold escaped characters too, while their plain
 * counterparts leave them out. Ranges are half-open, and -1 stands for no match.
 */
#include "text/links/LinkScan.h"

#include <algorithm>
#include <unordered_map>

namespace {

bool isBlankOrTab(char16_t c)
{
    return c == u' ' || c == u'\t';
}

bool isSkippable(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// A carriage return before a line end belongs to the line end.
bool isLineEndAt(const char16_t *s, qsizetype n, qsizetype i)
{
    return s[i] == u'\n' || (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n');
}

bool isAsciiWord(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || c == u'_';
}

bool isAsciiSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

// m_s points into the buffer of m_text, so m_text must stay declared before m_s and m_n and must
// not be modified afterwards.
LinkScan::LinkScan(const QString &text)
    : m_text(text)
    , m_s(reinterpret_cast<const char16_t *>(m_text.constData()))
    , m_n(m_text.size())
{
    indexText();
    findCodeRanges();
}

// The passes cover the same text, so their merged results need the sort. It is stable: on equal
// starts an inline link comes before a definition and a definition before an image.
QList<LinkOccurrence> LinkScan::occurrences()
{
    std::vector<LinkOccurrence> all;
    findInlineLinks(all);
    findDefinitions(all);
    findHtmlImages(all);
    std::stable_sort(all.begin(), all.end(), [](const LinkOccurrence &a, const LinkOccurrence &b) {
        return a.start < b.start;
    });
    m_steps += qint64(all.size());
    return QList<LinkOccurrence>(all.begin(), all.end());
}

bool LinkScan::isInCodeRange(qsizetype offset) const
{
    return offset >= 0 && offset < m_n && m_inCode[size_t(offset)];
}

// One pass over the text. A backslash that is not the last character escapes
// the next one; every scan of the link grammar starts on a character that is
// not escaped, so this one reading of the escapes holds for all of them.
void LinkScan::indexText()
{
    m_escaped.assign(size_t(m_n), false);
    std::vector<size_t> openBrackets;
    qsizetype depth = 0;
    for (qsizetype i = 0; i < m_n; ++i) {
        ++m_steps;
        const char16_t c = m_s[i];
        // A backslash escapes only when it is not itself escaped: in two backslashes followed by
        // "[", the second is escaped and the bracket is not.
        const bool escaped = i > 0 && m_s[i - 1] == u'\\' && !m_escaped[size_t(i - 1)];
        m_escaped[size_t(i)] = escaped;
        // The raw lists are filled before the escape check because angle targets, definition lines
        // and HTML attributes give a backslash no meaning.
        switch (c) {
        case u'\n': m_rawLineEnds.push_back(i); break;
        case u'>': m_rawGt.push_back(i); break;
        case u'"': m_rawDoubleQuotes.push_back(i); break;
        case u'\'': m_rawSingleQuotes.push_back(i); break;
        default: break;
        }
        // Runs also take in escaped blanks and both characters of "\r\n". Adjoining characters
        // extend the last run, so skipWhitespace finds the end in one step.
        if (isSkippable(c) || isLineEndAt(m_s, m_n, i)) {
            if (m_whitespaceRuns.empty() || m_whitespaceRuns.back().end != i)
                m_whitespaceRuns.push_back({i, i + 1});
            else
                m_whitespaceRuns.back().end = i + 1;
        }
        if (escaped)
            continue;
        switch (c) {
        case u'[':
            // The stack holds indexes into m_brackets, so a "]" fills in the innermost open entry.
            // In "[a [b]" the second bracket gets the close and the first keeps -1.
            openBrackets.push_back(m_brackets.size());
            m_brackets.push_back({i, -1});
            break;
        case u']':
            if (!openBrackets.empty()) {
                m_brackets[openBrackets.back()].close = i;
                openBrackets.pop_back();
            }
            break;
        case u'(':
            m_parens.push_back(i);
            // The stored value is the depth after the parenthesis, so "(x)" records 1 and then 0.
            // An unmatched ")" takes the depth below zero.
            m_parenDepthAfter.push_back(++depth);
            break;
        case u')':
            m_parens.push_back(i);
            m_parenDepthAfter.push_back(--depth);
            m_closeParens.push_back(i);
            m_closeParensByDepth.emplace_back(depth, i);
            break;
        case u'\n': m_lineEnds.push_back(i); break;
        case u'\r':
            if (isLineEndAt(m_s, m_n, i))
                m_lineEnds.push_back(i);
            break;
        case u'"': m_doubleQuotes.push_back(i); break;
        case u'\'': m_singleQuotes.push_back(i); break;
        case u' ':
        case u'\t': {
            const bool continuesRun = i > 0 && isBlankOrTab(m_s[i - 1]) && !m_escaped[size_t(i - 1)];
            if (continuesRun)
                break;
            // Looks ahead once per run, from its first blank, which keeps the pass linear. The
            // character found after a blank cannot be escaped, so it needs no check.
            qsizetype after = i;
            while (after < m_n && isBlankOrTab(m_s[after])) {
                ++m_steps;
                ++after;
            }
            if (after == m_n || m_s[after] == u'"' || m_s[after] == u'\'' || m_s[after] == u')'
                || isLineEndAt(m_s, m_n, after))
                m_endingBlankRuns.push_back(i);
            break;
        }
        default: break;
        }
    }
    // Ordering by depth and then offset lets bareTargetEnd find the next ")" of a given depth with
    // one binary search.
    std::sort(m_closeParensByDepth.begin(), m_closeParensByDepth.end());
    m_steps += qint64(m_closeParensByDepth.size());
}

void LinkScan::markCode(qsizetype start, qsizetype end)
{
    for (qsizetype i = start; i < end; ++i) {
        ++m_steps;
        m_inCode[size_t(i)] = true;
    }
}

// Marks fenced blocks and code spans in m_inCode. Fences are found first because backticks inside
// them must not pair up as spans.
void LinkScan::findCodeRanges()
{
    m_inCode.assign(size_t(m_n), false);

    // Fenced blocks, line by line.
    std::vector<Span> fences;
    bool inFence = false;
    char16_t fenceChar = 0;
    qsizetype fenceLength = 0;
    qsizetype fenceStart = 0;
    qsizetype lineStart = 0;
    while (true) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < m_n && m_s[lineEnd] != u'\n') {
            ++m_steps;
            ++lineEnd;
        }
        qsizetype i = lineStart;
        while (i < lineEnd && i - lineStart < 3 && m_s[i] == u' ')
            ++i;
        if (i < lineEnd && (m_s[i] == u'`' || m_s[i] == u'~')) {
            const char16_t c = m_s[i];
            qsizetype runEnd = i;
            while (runEnd < lineEnd && m_s[runEnd] == c)
                ++runEnd;
            const qsizetype length = runEnd - i;
            if (!inFence) {
                if (length >= 3) {
                    inFence = true;
                    fenceChar = c;
                    fenceLength = length;
                    fenceStart = lineStart;
                }
            } else if (c == fenceChar && length >= fenceLength) {
                // A closing fence needs the opening character, at least the opening length and
                // nothing but blanks after it: "~~~" does not close "~~~~". Comparing with
                // contentEnd lets a "\r" before the line feed pass.
                qsizetype rest = runEnd;
                while (rest < lineEnd && isBlankOrTab(m_s[rest]))
                    ++rest;
                if (rest == contentEnd(lineStart, lineEnd)) {
                    fences.push_back({fenceStart, lineEnd});
                    inFence = false;
                }
            }
        }
        if (lineEnd >= m_n)
            break;
        lineStart = lineEnd + 1;
    }
    if (inFence)
        fences.push_back({fenceStart, m_n});

    // Backtick runs outside fences are code-span candidates.
    std::vector<Span> runs;
    size_t fence = 0;
    for (qsizetype i = 0; i < m_n;) {
        ++m_steps;
        if (m_s[i] != u'`') {
            ++i;
            continue;
        }
        qsizetype runEnd = i;
        while (runEnd < m_n && m_s[runEnd] == u'`') {
            ++m_steps;
            ++runEnd;
        }
        while (fence < fences.size() && fences[fence].end <= i)
            ++fence;
        const bool inFenceRange = fence < fences.size() && fences[fence].start <= i;
        if (!inFenceRange)
            runs.push_back({i, runEnd});
        i = runEnd;
    }

    // Each run is closed by the nearest later run of the same length.
    std::vector<qsizetype> nextSameLength(runs.size(), -1);
    std::unordered_map<qsizetype, qsizetype> lastSeen;
    // Walking backwards, lastSeen holds for each length the nearest run to the right, so one
    // lookup per run is enough.
    for (qsizetype r = qsizetype(runs.size()) - 1; r >= 0; --r) {
        ++m_steps;
        const qsizetype length = runs[size_t(r)].end - runs[size_t(r)].start;
        auto it = lastSeen.find(length);
        if (it != lastSeen.end()) {
            nextSameLength[size_t(r)] = it->second;
            it->second = r;
        } else {
            lastSeen.emplace(length, r);
        }
    }
    // A closed span swallows the runs between its ends. For run lengths 1, 2, 1, 2 the first
    // closes at the third, the scan resumes at the fourth, and that one has no closer, so it marks
    // nothing.
    for (size_t r = 0; r < runs.size();) {
        ++m_steps;
        const qsizetype closer = nextSameLength[r];
        if (closer < 0) {
            ++r;
            continue;
        }
        markCode(runs[r].start, runs[size_t(closer)].end);
        r = size_t(closer) + 1;
    }

    for (const Span &f : fences)
        markCode(f.start, f.end);
}

// The length check keeps an empty line from reading the character before its start.
qsizetype LinkScan::contentEnd(qsizetype lineStart, qsizetype lineEnd) const
{
    return lineEnd > lineStart && m_s[lineEnd - 1] == u'\r' ? lineEnd - 1 : lineEnd;
}

// Gives the first entry at or after from, or -1. The list must be ascending, which indexText
// ensures by appending as it walks.
qsizetype LinkScan::nextIn(const std::vector<qsizetype> &sorted, qsizetype from)
{
    ++m_steps;
    auto it = std::lower_bound(sorted.begin(), sorted.end(), from);
    return it == sorted.end() ? -1 : *it;
}

// Finds the last run starting at or before p and returns its end when p lies inside. With a run
// [2, 5), p = 3 gives 5 and p = 5 stays 5. The result can equal m_n, so callers check before
// reading.
qsizetype LinkScan::skipWhitespace(qsizetype p)
{
    ++m_steps;
    auto it = std::upper_bound(m_whitespaceRuns.begin(), m_whitespaceRuns.end(), p,
                               [](qsizetype v, const Span &run) { return v < run.start; });
    if (it == m_whitespaceRuns.begin())
        return p;
    --it;
    return p < it->end ? it->end : p;
}

LinkOccurrence LinkScan::occurrence(qsizetype start, qsizetype end) const
{
    return LinkOccurrence{start, end, m_text.mid(start, end - start)};
}

void LinkScan::findInlineLinks(std::vector<LinkOccurrence> &out)
{
    size_t bracket = 0;
    qsizetype cursor = 0;
    while (cursor < m_n) {
        ++m_steps;
        const bool candidate = m_s[cursor] == u'[' && !isInCodeRange(cursor)
            && (cursor == 0 || m_s[cursor - 1] != u'\\');
        if (!candidate) {
            ++cursor;
            continue;
        }
        // This index and the cursor only move forward, so pairing them up stays linear over the
        // whole text.
        while (bracket < m_brackets.size() && m_brackets[bracket].open < cursor) {
            ++m_steps;
            ++bracket;
        }
        // A "[" not preceded by a backslash is never escaped, so it is indexed.
        const qsizetype close = (bracket < m_brackets.size() && m_brackets[bracket].open == cursor)
            ? m_brackets[bracket].close
            : -1;
        // An unclosed "[" is passed by one character, so later brackets still get their turn: "[a
        // [b](c)" yields c.
        if (close < 0) {
            ++cursor;
            continue;
        }
        const qsizetype k = close + 1;
        if (k < m_n && m_s[k] == u'(') {
            if (const auto span = parseLinkDestination(k + 1)) {
                out.push_back(occurrence(span->start, span->end));
                cursor = span->end;
                continue;
            }
        }
        cursor = k;
    }
}

// End of a bare target starting at q: the first unescaped line end, the first
// blank run followed by a quote, ")", a line end or the end of the text, or
// the first ")" met at paren depth zero, whichever comes first.
std::optional<qsizetype> LinkScan::bareTargetEnd(qsizetype q)
{
    qsizetype end = -1;
    auto consider = [&end](qsizetype candidate) {
        if (candidate >= 0 && (end < 0 || candidate < end))
            end = candidate;
    };
    consider(nextIn(m_lineEnds, q));
    consider(nextIn(m_endingBlankRuns, q));

    ++m_steps;
    // The last parenthesis before q gives the depth the target starts at, and the first later ")"
    // that drops one below it closes the link. In "[a](b(c)d)" the target starts at offset 4 with
    // depth 1; the ")" at 7 leaves depth 1 and the one at 9 leaves 0, so the target is "b(c)d".
    const auto before = std::lower_bound(m_parens.begin(), m_parens.end(), q);
    const qsizetype depth = before == m_parens.begin()
        ? 0
        : m_parenDepthAfter[size_t(before - m_parens.begin() - 1)];
    const auto close = std::lower_bound(m_closeParensByDepth.begin(), m_closeParensByDepth.end(),
                                        std::make_pair(depth - 1, q));
    // With no later ")" at this depth, the search lands on a greater depth or the end.
    if (close != m_closeParensByDepth.end() && close->first == depth - 1)
        consider(close->second);

    if (end < 0)
        return std::nullopt;
    return end;
}

// p is the offset after "(". The target counts only if a ")" follows it, with an optional title
// between. In [a](b "t") the blank at 5 ends the target [4, 5), the title closes at 8 and the ")"
// at 9 confirms it. For "[a]()" the result is an empty span, not nullopt.
std::optional<LinkScan::Span> LinkScan::parseLinkDestination(qsizetype p)
{
    const qsizetype q = skipWhitespace(p);
    if (q >= m_n)
        return std::nullopt;

    Span target{};
    qsizetype after = 0;
    if (m_s[q] == u'<') {
        // An angle target may hold blanks and parentheses but no line feed, so a line feed before
        // the ">" rejects it.
        const qsizetype gt = nextIn(m_rawGt, q + 1);
        if (gt < 0)
            return std::nullopt;
        const qsizetype lineEnd = nextIn(m_rawLineEnds, q + 1);
        if (lineEnd >= 0 && lineEnd < gt)
            return std::nullopt;
        target = {q + 1, gt};
        after = gt + 1;
    } else {
        const auto end = bareTargetEnd(q);
        if (!end)
            return std::nullopt;
        target = {q, *end};
        after = *end;
    }

    // White space here includes line ends, so a title may stand on the next line.
    const qsizetype r = skipWhitespace(after);
    if (r >= m_n)
        return std::nullopt;
    const char16_t c = m_s[r];
    if (c == u')')
        return target;
    if (c != u'"' && c != u'\'' && c != u'(')
        return std::nullopt;
    const auto &closers = c == u'"' ? m_doubleQuotes : c == u'\'' ? m_singleQuotes : m_closeParens;
    const qsizetype titleEnd = nextIn(closers, r + 1);
    if (titleEnd < 0)
        return std::nullopt;
    const qsizetype u = skipWhitespace(titleEnd + 1);
    if (u < m_n && m_s[u] == u')')
        return target;
    return std::nullopt;
}

// Scans one definition line [lineStart, lineEnd): up to three blanks, a
// bracketed label that holds no "]", a ":", then the target.
void LinkScan::findDefinitions(std::vector<LinkOccurrence> &out)
{
    qsizetype lineStart = 0;
    while (true) {
        qsizetype lineEnd = nextIn(m_rawLineEnds, lineStart);
        if (lineEnd < 0)
            lineEnd = m_n;
        m_steps += lineEnd - lineStart;
        if (!isInCodeRange(lineStart)) {
            if (const auto span = definitionTarget(lineStart, contentEnd(lineStart, lineEnd))) {
                LinkOccurrence found = occurrence(span->start, span->end);
                // A target was found, so the line is known to hold a "[" and a non-empty label,
                // and these reads stay inside it.
                qsizetype open = lineStart;
                while (m_s[open] == u' ')
                    ++open;
                found.footnote = m_s[open + 1] == u'^';
                out.push_back(std::move(found));
            }
        }
        if (lineEnd >= m_n)
            break;
        lineStart = lineEnd + 1;
    }
}

std::optional<LinkScan::Span> LinkScan::definitionTarget(qsizetype lineStart, qsizetype lineEnd) const
{
    qsizetype i = lineStart;
    while (i < lineEnd && i - lineStart < 3 && m_s[i] == u' ')
        ++i;
    if (i >= lineEnd || m_s[i] != u'[')
        return std::nullopt;
    qsizetype j = i + 1;
    while (j < lineEnd && m_s[j] != u']')
        ++j;
    // Rejects an unclosed label, an empty "[]" and a "]" not directly followed by ":". The bound
    // is tested before the read at j + 1.
    if (j >= lineEnd || j == i + 1 || j + 1 >= lineEnd || m_s[j + 1] != u':')
        return std::nullopt;

    qsizetype m = j + 2;
    while (m < lineEnd && isBlankOrTab(m_s[m]))
        ++m;
    if (m >= lineEnd)
        return std::nullopt;

    qsizetype start = m;
    qsizetype end = lineEnd;
    if (m_s[m] == u'<') {
        start = m + 1;
        end = start;
        while (end < lineEnd && m_s[end] != u'>')
            ++end;
    } else {
        // Blanks may stand inside a bare target; only a run followed by a quote ends it. In [a]: b
        // "t" the run at 6 precedes the quote, so the target is [5, 6), while [a]: b c gives "b
        // c".
        for (qsizetype x = m; x < lineEnd;) {
            if (!isBlankOrTab(m_s[x])) {
                ++x;
                continue;
            }
            qsizetype y = x;
            while (y < lineEnd && isBlankOrTab(m_s[y]))
                ++y;
            if (y < lineEnd && (m_s[y] == u'"' || m_s[y] == u'\'')) {
                end = x;
                break;
            }
            x = y;
        }
        while (end > start && isBlankOrTab(m_s[end - 1]))
            --end;
    }
    // An empty target such as "<>" is dropped here, whereas the inline pass reports empty ones.
    if (end <= start)
        return std::nullopt;
    return Span{start, end};
}

void LinkScan::findHtmlImages(std::vector<LinkOccurrence> &out)
{
    auto matchesAt = [this](qsizetype at, const char16_t *lower, qsizetype length) {
        if (at + length > m_n)
            return false;
        for (qsizetype k = 0; k < length; ++k) {
            if (asciiLower(m_s[at + k]) != lower[k])
                return false;
        }
        return true;
    };

    // Every "src" after a word boundary that is followed by "=" and a quoted value.
    std::vector<SrcAttribute> sources;
    std::vector<qsizetype> sourceOffsets;
    for (qsizetype j = 0; j + 3 <= m_n; ++j) {
        ++m_steps;
        if (asciiLower(m_s[j]) != u's' || !matchesAt(j, u"src", 3))
            continue;
        if (j > 0 && isAsciiWord(m_s[j - 1]))
            continue;
        qsizetype k = j + 3;
        while (k < m_n && isAsciiSpace(m_s[k])) {
            ++m_steps;
            ++k;
        }
        if (k >= m_n || m_s[k] != u'=')
            continue;
        ++k;
        while (k < m_n && isAsciiSpace(m_s[k])) {
            ++m_steps;
            ++k;
        }
        if (k >= m_n || (m_s[k] != u'"' && m_s[k] != u'\''))
            continue;
        const qsizetype closeQuote = nextIn(m_s[k] == u'"' ? m_rawDoubleQuotes : m_rawSingleQuotes, k + 1);
        if (closeQuote < 0)
            continue;
        // Both lists are filled together in ascending order, so an index found by binary search in
        // sourceOffsets is valid in sources.
        sources.push_back({k + 1, closeQuote});
        sourceOffsets.push_back(j);
    }

    // Each "<img" takes the first such attribute before the next ">"; matches
    // do not overlap.
    qsizetype consumedUntil = 0;
    for (qsizetype s = 0; s + 4 <= m_n; ++s) {
        ++m_steps;
        if (m_s[s] != u'<' || s < consumedUntil || !matchesAt(s + 1, u"img", 3))
            continue;
        if (s + 4 < m_n && isAsciiWord(m_s[s + 4]))
            continue;
        const qsizetype gt = nextIn(m_rawGt, s + 4);
        // Without a ">" the tag reaches to the end of the text. The limit applies to the
        // attribute's offset, not its value: <img src="a>b"> gives "a>b".
        const qsizetype limit = gt < 0 ? m_n : gt;
        ++m_steps;
        const auto it = std::lower_bound(sourceOffsets.begin(), sourceOffsets.end(), s + 4);
        if (it == sourceOffsets.end() || *it >= limit)
            continue;
        const SrcAttribute &src = sources[size_t(it - sourceOffsets.begin())];
        // Set before the code check, so an image inside code still uses up its attribute and
        // blocks overlapping matches.
        consumedUntil = src.valueEnd + 1;
        if (!isInCodeRange(s))
            out.push_back(occurrence(src.valueStart, src.valueEnd));
    }
}
