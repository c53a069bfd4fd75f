#include "editor/LineIndex.h"

#include "editor/TextDiff.h"

#include <algorithm>

const QList<int> &LineIndex::starts(const QString &text)
{
    // The same string data, or equal texts, leave the list as it is.
    const bool same = text.size() == m_text.size()
        && (text.constData() == m_text.constData() || text == m_text);
    if (!same) {
        if (!update(text))
            m_starts = build(text);
        m_text = text;
    }
    return m_starts;
}

int LineIndex::lineOfOffset(const QString &text, int offset)
{
    const QList<int> &list = starts(text);
    const int o = qBound(0, offset, int(text.size()));
    const auto it = std::upper_bound(list.cbegin(), list.cend(), o);
    return qMax(0, int(it - list.cbegin()) - 1);
}

int LineIndex::lineStartOffset(const QString &text, int line)
{
    const QList<int> &list = starts(text);
    if (line >= list.size())
        return int(text.size());
    return list.at(qMax(0, line));
}

int LineIndex::lineEndOffset(const QString &text, int line)
{
    const QList<int> &list = starts(text);
    const int n = qMax(0, line);
    if (n < list.size() - 1)
        return list.at(n + 1) - 1;
    return int(text.size());
}

QList<int> LineIndex::build(const QString &text)
{
    QList<int> result{0};
    const QChar *data = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] == QLatin1Char('\n'))
            result.append(int(i + 1));
    }
    return result;
}

void LineIndex::noteChange(const QString &before, const QString &after, const ChangedRange &known)
{
    if (before.constData() != m_text.constData() || before.size() != m_text.size())
        return;
    if (!update(after, known))
        m_starts = build(after);
    m_text = after;
}

bool LineIndex::update(const QString &text)
{
    if (m_text.isEmpty())
        return false;
    return update(text, changedRange(m_text, text));
}

bool LineIndex::update(const QString &text, const ChangedRange &range)
{
    const QString &old = m_text;
    if (old.isEmpty() || m_starts.isEmpty() || m_starts.first() != 0)
        return false;
    if (m_starts.size() == 1 && old.contains(QLatin1Char('\n')))
        return false;

    const QChar *b = text.constData();
    const qsizetype oldSize = old.size();
    const qsizetype newSize = text.size();
    const qsizetype prefix = range.prefix;
    const qsizetype suffix = range.suffix;
    const qsizetype oldEnd = oldSize - suffix;
    const qsizetype newEnd = newSize - suffix;
    const qsizetype shift = newSize - oldSize;

    // Entries not above the prefix stay; the changed middle is scanned; the tail is shifted.
    const auto keepEnd = std::upper_bound(m_starts.cbegin(), m_starts.cend(), int(prefix));
    const auto tailBegin = std::upper_bound(keepEnd, m_starts.cend(), int(oldEnd));
    QList<int> result;
    result.reserve(m_starts.size() + 16);
    for (auto it = m_starts.cbegin(); it != keepEnd; ++it)
        result.append(*it);
    for (qsizetype q = prefix; q < newEnd; ++q) {
        if (b[q] == QLatin1Char('\n'))
            result.append(int(q + 1));
    }
    for (auto it = tailBegin; it != m_starts.cend(); ++it)
        result.append(int(*it + shift));
    if (result.isEmpty() || result.first() != 0)
        return false;
    m_starts = std::move(result);
    return true;
}

int countLines(const QString &text)
{
    return int(text.count(QLatin1Char('\n'))) + 1;
}
