#pragma once

#include <QObject>
#include <QStringList>

// The user-visible record of sync runs: recent lines within a character cap and a line cap.
// Every change (append, trim, clear) emits changed() once.
class SyncLog : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxChars = 1048576;
    static constexpr int kMaxLines = 2000;

    explicit SyncLog(QObject *parent = nullptr);

    const QStringList &lines() const { return m_lines; }
    // Sum over the lines of their length + 1.
    qint64 charCount() const { return m_charCount; }
    bool isEmpty() const { return m_lines.isEmpty(); }

    void append(const QString &line);
    void clear();

Q_SIGNALS:
    void changed();

private:
    void trim();

    QStringList m_lines;
    qint64 m_charCount = 0;
};
