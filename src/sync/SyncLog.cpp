#include "sync/SyncLog.h"

SyncLog::SyncLog(QObject *parent) : QObject(parent) {}

void SyncLog::append(const QString &line)
{
    m_lines.append(line);
    m_charCount += line.size() + 1;
    trim();
    Q_EMIT changed();
}

void SyncLog::clear()
{
    m_lines.clear();
    m_charCount = 0;
    Q_EMIT changed();
}

void SyncLog::trim()
{
    const qsizetype n = m_lines.size();
    if (m_charCount <= kMaxChars && n <= kMaxLines)
        return;
    // Drop the oldest lines in one range; the newest line always stays.
    qsizetype k = 0;
    qint64 s = 0;
    while (k < n - 1) {
        if (m_charCount - s <= kMaxChars && n - k <= kMaxLines)
            break;
        s += m_lines.at(k).size() + 1;
        ++k;
    }
    if (k > 0) {
        m_lines.remove(0, k);
        m_charCount -= s;
    }
}
