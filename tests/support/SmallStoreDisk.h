#pragma once

#include "store/DatabaseService.h"
#include "support/AwaitFuture.h"
#include "support/TestMount.h"

#include <QRandomGenerator>
#include <QString>

#include <memory>
#include <string>

// Where a test's diary.db runs out of room with the engine's own "disk full": a tmpfs of 1 MiB,
// or, where nothing may be mounted, a database capped a few pages above its size.
class SmallStoreDisk
{
public:
    // Mounts below parent (a directory of the test's own).
    explicit SmallStoreDisk(const QString &parent)
        : m_mount(TestMount::tmpfs(parent + QStringLiteral("/disk"), 1024 * 1024)),
          m_dataDirectory(parent + (m_mount ? QStringLiteral("/disk/database") : QStringLiteral("/capped/database")))
    {
    }

    // The data directory to open the store in.
    const QString &dataDirectory() const { return m_dataDirectory; }

    // Call once the store is open; with the tmpfs it does nothing.
    void limit(DatabaseService &db) const
    {
        if (m_mount)
            return;
        awaitFuture(db.run([](SQLite::Database &handle) {
            const int pages = handle.execAndGet("PRAGMA page_count").getInt();
            handle.execAndGet("PRAGMA max_page_count = " + std::to_string(pages + 32));
        }));
    }

    // Text far bigger than the disk that no page compresses away (3 MB of UTF-8).
    static QString oversizedText()
    {
        QString text;
        const int length = 1 << 20;
        text.reserve(length);
        QRandomGenerator random(7);
        for (int i = 0; i < length; ++i)
            text.append(QChar(char16_t(u'一' + random.bounded(2000))));
        return text;
    }

private:
    std::unique_ptr<TestMount> m_mount;
    QString m_dataDirectory;
};
