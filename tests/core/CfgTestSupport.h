/*
 * Shared helpers for the configuration tests: a credential store in memory whose failures can be
 * switched on, a capture of Qt log messages, and functions that read and write whole files. The
 * log capture works through one process-wide pointer guarded by a mutex, because Qt may call a
 * message handler from several threads.
 */
#pragma once

#include "core/CredentialStore.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

// A credential store in memory that can be told to fail.
class MemoryCredentialStore : public CredentialStore
{
public:
    std::optional<QString> read(const QString &key) override
    {
        // Counted before the failure check, so attempts that throw are included.
        ++reads;
        if (failReads)
            throw CredentialStoreException(QStringLiteral("凭据存储不可用"));
        auto it = secrets.find(key);
        if (it == secrets.end())
            return std::nullopt;
        return *it;
    }
    void write(const QString &key, const QString &secret) override
    {
        ++writes;
        if (failWrites)
            throw CredentialStoreException(QStringLiteral("凭据存储不可用"));
        secrets[key] = secret;
    }
    void remove(const QString &key) override
    {
        // Removal fails together with writes, but is not counted as one.
        if (failWrites)
            throw CredentialStoreException(QStringLiteral("凭据存储不可用"));
        secrets.remove(key);
    }

    QMap<QString, QString> secrets;
    bool failReads = false;
    bool failWrites = false;
    int reads = 0;
    int writes = 0;
};

// Collects every log line while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        std::lock_guard lock(mutex());
        // Set before the handler is installed, so the first message already finds its target.
        // There is one such pointer, so captures must not overlap.
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        // The handler is put back first; a message still on its way through handle then finds
        // either this object or null, under the same lock.
        qInstallMessageHandler(m_previous);
        std::lock_guard lock(mutex());
        current() = nullptr;
    }

    QStringList lines() const
    {
        std::lock_guard lock(mutex());
        return m_lines;
    }
    bool anyContains(const QString &text) const
    {
        // Searches a copy taken under the lock, so messages can still be logged meanwhile.
        for (const QString &line : lines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        std::lock_guard lock(mutex());
        if (current())
            current()->m_lines.append(message);
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static LogCapture *&current()
    {
        static LogCapture *c = nullptr;
        return c;
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Ends the test program, so no test goes on with an old or missing file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write test file");
    file.write(bytes);
}
