/*
 * Provokes storage failures on real files and checks the text, the type and the log line that
 * result. A case in the table prepares its trouble through StoreErrorFixture and returns the
 * failing job without waiting for it; the test body waits, catches the exception and compares it
 * with the case. The fixture keeps the disk, mount, location and service as members, so what a
 * case sets up lasts until the job has ended. The last test uses the limited disk to check that
 * failed writes leave earlier notes as they were.
 */
#include "SchemaFixtures.h"

#include "store/AppException.h"
#include "store/DatabaseService.h"
#include "support/AwaitFuture.h"
#include "support/SmallStoreDisk.h"
#include "support/TestDataLocation.h"
#include "support/TestMount.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

using namespace dbtest;

namespace {

const QString kFullText = QStringLiteral("存储空间已满，数据未能写入数据库，请清理空间后重试");

// A diary.db in a temp dir, or on a small disk of its own, with whatever a case needs around it.
class StoreErrorFixture : public ::testing::Test
{
public:
    QString path(const QString &relative) const { return tmp.path() + u'/' + relative; }

    // Waits for the open, so a failure to open is thrown here. Cases in which opening is the
    // failing job build the service themselves instead. A store already open is closed before the
    // next call, so that its service is gone when the location it was built with is replaced.
    DatabaseService &openStore(const QString &dataDir)
    {
        // The new location is built before the assignment destroys the old one, so dataDir may
        // refer to a string inside the old one, as in openStore(location->dir).
        location = std::make_unique<TestDataLocation>(dataDir);
        service = std::make_unique<DatabaseService>(*location);
        awaitFuture(service->openDatabase());
        return *service;
    }

    void closeStore() { service.reset(); }

    DatabaseService &openFullStore()
    {
        disk = std::make_unique<SmallStoreDisk>(tmp.path());
        DatabaseService &db = openStore(disk->dataDirectory());
        // Comes after the open because it takes the opened store; the tables are therefore already
        // written when the limit starts.
        disk->limit(db);
        return db;
    }

    // diary.db that opens for reading only, in a directory that passes the write test: bound
    // read-only where mounting is allowed, else without write permission (which binds only
    // processes without root). Empty when neither is possible here.
    QString makeReadOnlyStore()
    {
        const QString dir = path(QStringLiteral("database"));
        // The file must exist, with its schema, before it can be made read-only, and the service
        // must let go of it first.
        openStore(dir);
        closeStore();
        const QString file = dir + QStringLiteral("/diary.db");
        readOnly = TestMount::readOnlyFile(file);
        if (readOnly)
            return dir;
        // Root ignores the permission bits, so for root a successful chmod would not make the file
        // read-only.
        if (::geteuid() != 0 && ::chmod(file.toLocal8Bit().constData(), 0444) == 0)
            return dir;
        return {};
    }

    // The id is not set. createNote returns the id to use, and an update adds it with copyWith.
    static Note noteWith(const QString &title, const QString &content)
    {
        Note note;
        note.notebookId = kDefaultNotebookId;
        note.title = title;
        note.content = content;
        note.createdAt = 1;
        note.updatedAt = 1;
        return note;
    }

    // Members are destroyed in reverse order: the second connection and the service go before the
    // location, then the mount and the small disk, and the temporary directory last. Moving a
    // member could leave the service open on a disk or mount that is already gone.
    QTemporaryDir tmp;
    std::unique_ptr<SmallStoreDisk> disk;
    std::unique_ptr<TestMount> readOnly;
    std::unique_ptr<TestDataLocation> location;
    std::unique_ptr<DatabaseService> service;
    // A second connection of "another program".
    std::unique_ptr<SQLite::Database> other;
    // Being a member, it records from before the test body starts, so lines logged while a case
    // prepares its store are included.
    LogCapture log;
};

// The expected message is compared as a whole, so a changed wording in the store has to be changed
// here as well.
struct ErrorTextCase
{
    const char *name;
    // Makes the store fail and gives the failing job; sets skip when this machine cannot.
    std::function<QFuture<void>(StoreErrorFixture &, QString &skip)> fail;
    QString message;
    bool fromEngine; // the engine's detail is logged
    bool uniqueConflict = false;
};

class StoreErrorText : public StoreErrorFixture, public ::testing::WithParamInterface<ErrorTextCase>
{
};

// Whatever the engine says, the caller gets the store's Chinese text under "存储错误"; the
// engine's words go to the log only.
TEST_P(StoreErrorText, ReachesTheCallerInChinese)
{
    const ErrorTextCase &c = GetParam();
    QString skip;
    // The job may still be running when this returns; its failure arrives through the future and
    // not as an exception from this call.
    QFuture<void> failing = c.fail(*this, skip);
    if (!skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();

    // Kept as a pointer so that title, message and detail can be read from it and it can be thrown
    // again below to test its type.
    std::exception_ptr error;
    try {
        awaitFuture(failing);
    } catch (const AwaitDeadlineExceeded &) {
        return;
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error) << "the job succeeded";
    EXPECT_EQ(errorTitle(error), QStringLiteral("存储错误"));
    EXPECT_EQ(errorMessage(error), c.message) << errorDetail(error).toStdString();
    try {
        // The first handler that matches wins, so the unique conflict is tested before the general
        // storage error.
        std::rethrow_exception(error);
    } catch (const UniqueConflictException &) {
        EXPECT_TRUE(c.uniqueConflict);
    } catch (const StorageException &) {
        EXPECT_FALSE(c.uniqueConflict);
    } catch (...) {
        ADD_FAILURE() << "not a storage error";
    }
    // Equality works in both directions: an engine failure must leave such a line, and a refusal
    // by the store itself must not.
    EXPECT_EQ(log.hasPrefix(QStringLiteral("Database error ")), c.fromEngine) << log.all().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Causes, StoreErrorText,
    ::testing::Values(
        ErrorTextCase{"DiskFull",
                      [](StoreErrorFixture &t, QString &) {
                          DatabaseService &db = t.openFullStore();
                          // Converting to QFuture<void> drops the result type but keeps the
                          // exception, so jobs with different results fit one function type.
                          return QFuture<void>(db.createNote(t.noteWith(QStringLiteral("大"), SmallStoreDisk::oversizedText())));
                      },
                      kFullText, true},
        ErrorTextCase{"ReadOnlyFile",
                      [](StoreErrorFixture &t, QString &skip) {
                          const QString dir = t.makeReadOnlyStore();
                          if (dir.isEmpty()) {
                              skip = QStringLiteral("no read-only file here: ") + TestMount::why();
                              return QFuture<void>();
                          }
                          // makeReadOnlyStore closed its service, so a new one is built, and its
                          // open is returned without waiting because opening is the job that
                          // should fail.
                          t.location = std::make_unique<TestDataLocation>(dir);
                          t.service = std::make_unique<DatabaseService>(*t.location);
                          return t.service->openDatabase();
                      },
                      QStringLiteral("数据库只能读取、不能写入，请检查 diary.db 及其所在目录的写入权限"), true},
        ErrorTextCase{"BusyElsewhere",
                      [](StoreErrorFixture &t, QString &) {
                          DatabaseService &db = t.openStore(t.path(QStringLiteral("database")));
                          t.other = openFile(t.path(QStringLiteral("database/diary.db")));
                          // The lock lasts until the connection in t.other is closed, so the write
                          // in createNotebook cannot get it. Kept in a local variable, the
                          // connection would close on return and release the lock.
                          t.other->exec("BEGIN EXCLUSIVE");
                          return QFuture<void>(db.createNotebook(QStringLiteral("工作")));
                      },
                      QStringLiteral("数据库正被占用，请稍后重试"), true},
        ErrorTextCase{"UniqueName",
                      [](StoreErrorFixture &t, QString &) {
                          DatabaseService &db = t.openStore(t.path(QStringLiteral("database")));
                          // Waiting makes sure that both tags are stored before the rename, so the
                          // conflict can come just from the rename.
                          awaitFuture(db.getOrCreateTag(QStringLiteral("红")));
                          const QString blue = awaitFuture(db.getOrCreateTag(QStringLiteral("蓝")));
                          return db.renameTag(blue, QStringLiteral("红"));
                      },
                      QStringLiteral("名称已存在"), true, true},
        ErrorTextCase{"NotADatabase",
                      [](StoreErrorFixture &t, QString &) {
                          QDir().mkpath(t.path(QStringLiteral("database")));
                          QFile file(t.path(QStringLiteral("database/diary.db")));
                          EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                          // Must not be empty: SQLite takes a file of zero bytes as a new
                          // database. These bytes lack the header that SQLite looks for, so it
                          // reports that the file is not a database.
                          file.write(QByteArray(8192, 'x'));
                          file.close();
                          t.location = std::make_unique<TestDataLocation>(t.path(QStringLiteral("database")));
                          t.service = std::make_unique<DatabaseService>(*t.location);
                          return t.service->openDatabase();
                      },
                      QStringLiteral("数据库文件已损坏，无法读取"), true},
        ErrorTextCase{"OtherEngineError",
                      [](StoreErrorFixture &t, QString &) {
                          DatabaseService &db = t.openStore(t.path(QStringLiteral("database")));
                          // A missing table stands for engine errors without a text of their own,
                          // which end in the general message.
                          return db.run([](SQLite::Database &handle) { handle.exec("DELETE FROM no_such_table"); });
                      },
                      QStringLiteral("未知错误"), true},
        ErrorTextCase{"NeverOpened",
                      [](StoreErrorFixture &t, QString &) {
                          t.location = std::make_unique<TestDataLocation>(t.path(QStringLiteral("database")));
                          t.service = std::make_unique<DatabaseService>(*t.location);
                          // openDatabase was not called, so the refusal comes from the store and
                          // no engine error is logged.
                          return QFuture<void>(t.service->getNotebooks());
                      },
                      QStringLiteral("数据库尚未打开"), false}),
    [](const ::testing::TestParamInfo<ErrorTextCase> &info) { return std::string(info.param.name); });

// A write that does not fit leaves everything stored before it, and the store goes on working
// once there is room again.
TEST_F(StoreErrorFixture, AFullDiskLosesNothingStored)
{
    // Runs two failing writes, a new note and a change to an existing one, with small writes
    // between and after them. Each failure must leave earlier content alone and must not stop the
    // next write.
    DatabaseService &db = openFullStore();
    const QString kept = awaitFuture(db.createNote(noteWith(QStringLiteral("留下"), QStringLiteral("旧的内容"))));
    const QString big = SmallStoreDisk::oversizedText();
    EXPECT_THROW(awaitFuture(db.createNote(noteWith(QStringLiteral("大"), big))), StorageException);
    // A small note is accepted right after the refused one. The update that follows then tries to
    // replace its content with the oversized text.
    const QString grown = awaitFuture(db.createNote(noteWith(QStringLiteral("大"), QStringLiteral("小"))));
    EXPECT_THROW(awaitFuture(db.updateNote(noteWith(QStringLiteral("大"), big).copyWith({.id = grown}))),
                 StorageException);

    const std::optional<Note> stored = awaitFuture(db.getNote(kept));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content, QStringLiteral("旧的内容"));
    // Still the small text: the failed update did not store a part of the new content.
    EXPECT_EQ(awaitFuture(db.getNote(grown)).value().content, QStringLiteral("小"));
    // Changes the first note after both failures, so the reopened store has to return the new text
    // and not the one written before them.
    EXPECT_TRUE(awaitFuture(db.updateNote(awaitFuture(db.getNote(kept))->copyWith({.content = QStringLiteral("新的内容")}))));
    closeStore();

    // What a fresh start reads back.
    DatabaseService &reopened = openStore(location->dir);
    // The disk is still held by the fixture, so this reads the same file through a new service.
    EXPECT_EQ(awaitFuture(reopened.getNote(kept)).value().content, QStringLiteral("新的内容"));
    EXPECT_EQ(awaitFuture(reopened.getNote(grown)).value().content, QStringLiteral("小"));
}

} // namespace
