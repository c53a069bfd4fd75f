#include "LiteralLinkScanner.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

struct Range {
    qsizetype start;
    qsizetype end;
};

bool inRanges(const std::vector<Range> &ranges, qsizetype offset)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [offset](const Range &r) { return r.start <= offset && offset < r.end; });
}

std::vector<Range> codeRanges(const QString &t)
{
    static const QRegularExpression open(QStringLiteral("^ {0,3}(`{3,}|~{3,})"));
    static const QRegularExpression close(QStringLiteral("^ {0,3}(`{3,}|~{3,})[ \\t]*$"));
    std::vector<Range> fences;
    bool inFence = false;
    QChar fenceChar;
    qsizetype fenceLength = 0;
    qsizetype fenceStart = 0;
    qsizetype offset = 0;
    for (const QString &line : t.split(QLatin1Char('\n'))) {
        if (!inFence) {
            const auto m = open.match(line);
            if (m.hasMatch()) {
                inFence = true;
                fenceChar = m.captured(1).at(0);
                fenceLength = m.capturedLength(1);
                fenceStart = offset;
            }
        } else {
            const auto m = close.match(line);
            if (m.hasMatch() && m.captured(1).at(0) == fenceChar && m.capturedLength(1) >= fenceLength) {
                fences.push_back({fenceStart, offset + line.size()});
                inFence = false;
            }
        }
        offset += line.size() + 1;
    }
    if (inFence)
        fences.push_back({fenceStart, t.size()});

    static const QRegularExpression backticks(QStringLiteral("`+"));
    std::vector<Range> runs;
    auto it = backticks.globalMatch(t);
    while (it.hasNext()) {
        const auto m = it.next();
        if (!inRanges(fences, m.capturedStart()))
            runs.push_back({m.capturedStart(), m.capturedEnd()});
    }
    std::vector<Range> ranges = fences;
    for (size_t i = 0; i < runs.size();) {
        size_t j = i + 1;
        while (j < runs.size() && runs[j].end - runs[j].start != runs[i].end - runs[i].start)
            ++j;
        if (j < runs.size()) {
            ranges.push_back({runs[i].start, runs[j].end});
            i = j + 1;
        } else {
            ++i;
        }
    }
    return ranges;
}

bool isSkip(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

std::optional<Range> destination(const QString &t, qsizetype p)
{
    const qsizetype n = t.size();
    while (p < n && isSkip(t[p]))
        ++p;
    if (p >= n)
        return std::nullopt;
    Range span{};
    if (t[p] == u'<') {
        qsizetype j = p + 1;
        while (j < n && t[j] != u'>') {
            if (t[j] == u'\n')
                return std::nullopt;
            ++j;
        }
        if (j >= n)
            return std::nullopt;
        span = {p + 1, j};
        p = j + 1;
    } else {
        qsizetype depth = 0;
        qsizetype j = p;
        bool ended = false;
        while (j < n) {
            const QChar c = t[j];
            if (c == u'\\' && j + 1 < n) {
                j += 2;
                continue;
            }
            if (c == u'\n') {
                ended = true;
                break;
            }
            if (c == u'(') {
                ++depth;
            } else if (c == u')') {
                if (depth == 0) {
                    ended = true;
                    break;
                }
                --depth;
            } else if (c == u' ' || c == u'\t') {
                qsizetype r = j;
                while (r < n && (t[r] == u' ' || t[r] == u'\t'))
                    ++r;
                if (r == n || t[r] == u'"' || t[r] == u'\'' || t[r] == u')' || t[r] == u'\n') {
                    ended = true;
                    break;
                }
                j = r;
                continue;
            }
            ++j;
        }
        if (!ended)
            return std::nullopt;
        span = {p, j};
        p = j;
    }
    while (p < n && isSkip(t[p]))
        ++p;
    if (p >= n)
        return std::nullopt;
    if (t[p] == u')')
        return span;
    if (t[p] != u'"' && t[p] != u'\'' && t[p] != u'(')
        return std::nullopt;
    const QChar closing = t[p] == u'(' ? QChar(u')') : t[p];
    qsizetype j = p + 1;
    while (j < n && t[j] != closing)
        j += (t[j] == u'\\' && j + 1 < n) ? 2 : 1;
    if (j >= n)
        return std::nullopt;
    p = j + 1;
    while (p < n && isSkip(t[p]))
        ++p;
    if (p < n && t[p] == u')')
        return span;
    return std::nullopt;
}

} // namespace

QList<LinkOccurrence> literalLinkOccurrences(const QString &t)
{
    const qsizetype n = t.size();
    const std::vector<Range> code = codeRanges(t);
    std::vector<LinkOccurrence> found;
    auto add = [&](qsizetype start, qsizetype end) {
        found.push_back({start, end, t.mid(start, end - start)});
    };

    for (qsizetype cursor = 0; cursor < n;) {
        if (t[cursor] != u'[' || inRanges(code, cursor) || (cursor > 0 && t[cursor - 1] == u'\\')) {
            ++cursor;
            continue;
        }
        qsizetype depth = 1;
        qsizetype j = cursor + 1;
        qsizetype match = -1;
        while (j < n) {
            if (t[j] == u'\\' && j + 1 < n) {
                j += 2;
                continue;
            }
            if (t[j] == u'[') {
                ++depth;
            } else if (t[j] == u']' && --depth == 0) {
                match = j;
                break;
            }
            ++j;
        }
        if (match < 0) {
            ++cursor;
            continue;
        }
        const qsizetype k = match + 1;
        if (k < n && t[k] == u'(') {
            if (const auto span = destination(t, k + 1)) {
                add(span->start, span->end);
                cursor = span->end;
                continue;
            }
        }
        cursor = k;
    }

    static const QRegularExpression definition(QStringLiteral("^ {0,3}\\[[^\\]]+\\]:"));
    qsizetype lineStart = 0;
    for (const QString &line : t.split(QLatin1Char('\n'))) {
        const auto m = definition.match(line);
        if (m.hasMatch() && !inRanges(code, lineStart)) {
            qsizetype p = m.capturedEnd();
            while (p < line.size() && (line[p] == u' ' || line[p] == u'\t'))
                ++p;
            if (p < line.size()) {
                qsizetype start = p;
                qsizetype end = line.size();
                if (line[p] == u'<') {
                    start = p + 1;
                    const qsizetype gt = line.indexOf(u'>', start);
                    end = gt < 0 ? line.size() : gt;
                } else {
                    static const QRegularExpression title(QStringLiteral("[ \\t]+[\"']"));
                    const auto tm = title.match(line, start);
                    if (tm.hasMatch())
                        end = tm.capturedStart();
                    while (end > start && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
                        --end;
                }
                if (end > start)
                    add(lineStart + start, lineStart + end);
            }
        }
        lineStart += line.size() + 1;
    }

    static const QRegularExpression image(
        QStringLiteral("<img\\b[^>]*?\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = image.globalMatch(t);
    while (it.hasNext()) {
        const auto m = it.next();
        if (inRanges(code, m.capturedStart()))
            continue;
        const int group = m.capturedStart(1) >= 0 ? 1 : 2;
        add(m.capturedStart(group), m.capturedEnd(group));
    }

    std::stable_sort(found.begin(), found.end(),
                     [](const LinkOccurrence &a, const LinkOccurrence &b) { return a.start < b.start; });
    return QList<LinkOccurrence>(found.begin(), found.end());
}
