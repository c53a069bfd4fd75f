/*
 * Gives the import and export tests a working storage and database that already hold one notebook,
 * 工作笔记. The order in SetUp matters: the config names the base path, the storage service starts
 * from it, and the database opens on that storage. The services object handed to the code under
 * test holds raw pointers and callbacks bound to the fixture, so nothing may use it once the
 * fixture is gone. The other helpers make notes and files and block on futures.
 */
#pragma once

#include "support/AwaitFuture.h"
#include "support/StorageFixture.h"

#include "core/AtomicFile.h"
#include "core/StorageService.h"
#include "exchange/ExchangeServices.h"
#include "store/DatabaseService.h"
#include "store/NoteRepository.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

#include <ostream>

// gtest finds this by argument lookup and uses it to show a QString as quoted text when an
// expectation fails.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

// A real cfg.json, storage root ("root" in a temp dir) and diary.db, with the home notebook list
// and its reload stood in by plain members.
class ExchangeFixture : public StorageFixture
{
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        ConfigService::Json storageSection = ConfigService::Json::object();
        storageSection["base_path"] = path(QStringLiteral("root")).toStdString();
        loadConfig(storageSection);
        storage = makeService();
        storage->init();
        ASSERT_TRUE(storage->currentBaseValue().has_value());
        database = std::make_unique<DatabaseService>(*storage);
        wait(database->openDatabase());
        notebookId = wait(database->createNotebook(QStringLiteral("工作笔记")));
        listed = wait(database->getNotebooks());
    }

    // Also covers tests that leave early through a failed ASSERT, so the override can't reach the
    // next test.
    void TearDown() override { setRenameFunctionForTesting({}); }

    ExchangeServices services()
    {
        ExchangeServices s;
        s.storage = storage.get();
        s.database = database.get();
        // Reads listed at call time, so a test may change the list after SetUp.
        s.notebooks = [this]() { return listed; };
        s.reloadHomeLists = [this]() {
            ++reloads;
            return readyFuture();
        };
        return s;
    }

    // Waits on the event loop, where the runs go on.
    template <typename T>
    static T wait(QFuture<T> future)
    {
        return awaitFuture(std::move(future), 30000);
    }

    QString root() const { return path(QStringLiteral("root")); }

    Note makeNote(const QString &title, const QString &content, qint64 createdAt = 1700000000000,
                  qint64 updatedAt = 1700000000000) const
    {
        Note note;
        note.title = title;
        note.content = content;
        note.notebookId = notebookId;
        note.createdAt = createdAt;
        note.updatedAt = updatedAt;
        return note;
    }

    QString addNote(const QString &title, const QString &content, qint64 updatedAt = 1700000000000)
    {
        return wait(database->createNote(makeNote(title, content, 1700000000000, updatedAt)));
    }

    static void writeFile(const QString &file, const QByteArray &bytes)
    {
        // Opening a file doesn't create its folders.
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    static void setMtime(const QString &file, qint64 ms)
    {
        QFile f(file);
        // WriteOnly alone would empty the file; this mode keeps its bytes, so only the time
        // changes.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Append));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(ms), QFileDevice::FileModificationTime));
    }

    // Gives sorted paths relative to the folder. Empty folders add nothing, and hidden files are
    // included so that leftovers show up.
    static QStringList filesUnder(const QString &folder)
    {
        QStringList out;
        QDir dir(folder);
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (info.isDir()) {
                for (const QString &inner : filesUnder(info.filePath()))
                    out.append(info.fileName() + u'/' + inner);
            } else {
                out.append(info.fileName());
            }
        }
        out.sort();
        return out;
    }

    qint64 scalar(const QString &sql)
    {
        // Takes the first column of the first row, so the query must yield a row.
        return wait(database->run([sql](SQLite::Database &db) {
            return qint64(db.execAndGet(sql.toStdString()).getInt64());
        }));
    }

    // Declared before database, which is built on it and must be destroyed first.
    std::unique_ptr<StorageService> storage;
    std::unique_ptr<DatabaseService> database;
    QString notebookId;
    QList<Notebook> listed;
    int reloads = 0;
};
