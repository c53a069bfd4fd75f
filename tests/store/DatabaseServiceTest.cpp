/*
 * Checks how the database service opens, switches and closes its SQLite file, and how jobs run on
 * its worker thread and hand back results or errors. A test points a TestDataLocation at a
 * directory, opens the service, queues jobs and waits for their futures; changing location.dir and
 * calling reopenDatabase moves the service to another file. The failure tests are driven by tables
 * whose functions first spoil a directory and then give the expected message. The captured log
 * shows what was reported, and the count of open descriptors shows whether a connection was left
 * behind.
 */
#include "SchemaFixtures.h"

#include "store/AppException.h"
#include "store/DatabaseService.h"
#include "store/Schema.h"
#include "support/AwaitFuture.h"
#include "support/TestDataLocation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <functional>

using namespace dbtest;

namespace {

// Open descriptors of this process on the file.
int openDescriptors(const QString &file)
{
    // The canonical path is empty when the file does not exist, and the count is then 0.
    const QString target = QFileInfo(file).canonicalFilePath();
    int count = 0;
    // On Linux this directory has one link for each open descriptor of the process. Where it does
    // not exist the list is empty and the result is 0, whatever is open.
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        // symLinkTarget() is empty for an entry that is not a link, so without the first check a
        // missing file could match such an entry.
        if (!target.isEmpty() && fd.symLinkTarget() == target)
            ++count;
    }
    return count;
}

class DatabaseServiceTest : public DbFileTest
{
protected:
    // These helpers just build paths and create nothing. Cases that need a file or directory in
    // place beforehand call mkpath themselves.
    QString dirA() const { return QDir(dirPath()).filePath("a/database"); }
    QString dirB() const { return QDir(dirPath()).filePath("b/database"); }
    QString pathIn(const QString &dir) const { return QDir(dir).filePath("diary.db"); }

    // A data directory that cannot exist: its parent is a regular file.
    QString blockedDir() const
    {
        const QString blocker = QDir(dirPath()).filePath("blocker");
        QFile f(blocker);
        // Lets a test call this more than once; the blocker stays as it is.
        if (!f.exists()) {
            // EXPECT is used because a failed ASSERT returns without a value, which does not
            // compile in a function that returns a QString.
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        return blocker + "/database";
    }

    QString openedFile(DatabaseService &service)
    {
        // Asks the connection for its file name instead of the service for its path, so a service
        // that reports one file while using another is caught.
        return awaitFuture(service.run([](SQLite::Database &db) { return QString::fromStdString(db.getFilename()); }));
    }

    // The handle is current, readable and writable.
    void expectUsable(DatabaseService &service, const QString &path)
    {
        // Both paths are resolved first, so different spellings of the same file compare equal.
        EXPECT_EQ(QFileInfo(openedFile(service)).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
        const int count = awaitFuture(service.run([](SQLite::Database &db) {
            // The random id of 16 hex digits lets this run repeatedly on one file without a key
            // clash.
            db.exec("INSERT INTO notes (id, title, created_at, updated_at) "
                    "VALUES (lower(hex(randomblob(8))), 'probe', 1, 1)");
            return db.execAndGet("SELECT COUNT(*) FROM notes WHERE title = 'probe'").getInt();
        }));
        // Probe rows stay in the file, so a second call on the same file counts 2; a check for
        // exactly 1 would fail there.
        EXPECT_GE(count, 1);
    }

    // As a member it is built before the test body and destroyed after it, so it outlives the
    // services that are local to a test.
    LogCapture log;
};

TEST_F(DatabaseServiceTest, CreateOpensANewFileAndLogsIt)
{
    TestDataLocation location(dirA());
    QFuture<DatabaseService *> created = createDatabaseService(location);
    // The future carries a raw pointer, and the receiver has to take ownership of it.
    std::unique_ptr<DatabaseService> service(awaitFuture(created));
    ASSERT_TRUE(service);
    EXPECT_TRUE(QFile::exists(pathIn(dirA())));
    EXPECT_TRUE(log.has("Database opened: " + pathIn(dirA()))) << log.all().join('\n').toStdString();
    // 11 is the current schema version; the NewerVersion case below goes one above it.
    EXPECT_EQ(awaitFuture(service->run([](SQLite::Database &db) { return userVersion(db); })), 11);
    EXPECT_EQ(service->databasePath(), pathIn(dirA()));
}

TEST_F(DatabaseServiceTest, JobsRunInOrderOnOneWorkerAndCarryResultsAndErrors)
{
    TestDataLocation location(dirA());
    DatabaseService service(location);

    try {
        awaitFuture(service.run([](SQLite::Database &) { return 1; }));
        // FAIL returns from the test instead of throwing, so the catch below does not swallow it.
        FAIL() << "a job ran without a database";
    } catch (const DatabaseStateError &e) {
        EXPECT_STREQ(e.what(), "Database not initialized");
    }

    awaitFuture(service.openDatabase());
    QList<QFuture<QThread *>> threads;
    QList<int> order;
    QList<QFuture<void>> appends;
    for (int i = 0; i < 20; ++i) {
        threads << service.runOnWorker([] { return QThread::currentThread(); });
        // The list is shared without a lock. That works because the jobs run one at a time on one
        // thread and the test reads the list after waiting for all of them.
        appends << service.run([&order, i](SQLite::Database &) { order << i; });
    }
    for (auto &f : appends)
        awaitFuture(f);
    QSet<QThread *> seen;
    for (auto &f : threads)
        seen.insert(awaitFuture(f));
    EXPECT_EQ(seen.size(), 1);
    // One thread for all jobs is not enough: it must also differ from the thread of the test.
    EXPECT_FALSE(seen.contains(QThread::currentThread()));
    QList<int> expected;
    for (int i = 0; i < 20; ++i)
        expected << i;
    EXPECT_EQ(order, expected);

    // The return type is written out because a body that just throws would be deduced as void,
    // which does not fit QFuture<int>.
    QFuture<int> failing = service.run([](SQLite::Database &) -> int { throw StorageException("磁盘已满"); });
    try {
        awaitFuture(failing);
        FAIL() << "the job's error was lost";
    } catch (const StorageException &e) {
        EXPECT_EQ(e.message(), "磁盘已满");
    }
    // An SQL error inside a job rolls back that job's transaction only; it leaves the job as a
    // storage error.
    EXPECT_THROW(awaitFuture(service.run([](SQLite::Database &db) {
                     // The failing second insert throws past commit(), and the destructor of the
                     // transaction then rolls back the first insert.
                     SQLite::Transaction tx(db);
                     db.exec("INSERT INTO notes (id, title) VALUES ('d000000000000001', 'x')");
                     db.exec("INSERT INTO no_such_table VALUES (1)");
                     tx.commit();
                 })),
                 StorageException);
    // Zero rows show that the first insert, which had succeeded, was undone. That this job runs at
    // all shows that the worker goes on after a failed one.
    EXPECT_EQ(awaitFuture(service.run(
                  [](SQLite::Database &db) { return db.execAndGet("SELECT COUNT(*) FROM notes").getInt(); })),
              0);
}

TEST_F(DatabaseServiceTest, DestructionFinishesQueuedJobs)
{
    TestDataLocation location(dirA());
    // Declared outside the block so that the result can be read after the service is gone.
    QFuture<int> last;
    {
        DatabaseService service(location);
        // The open is not awaited: it is queued ahead of the inserts, which find the database
        // ready when their turn comes.
        service.openDatabase();
        for (int i = 0; i < 5; ++i)
            last = service.run([i](SQLite::Database &db) {
                db.exec("INSERT INTO notes (id, title) VALUES ('n" + std::to_string(i) + "', 't')");
                return i;
            });
    }
    EXPECT_EQ(awaitFuture(last), 4);
    // Reads the file through a connection of its own after the service has ended, so the five rows
    // are known to be on disk.
    auto db = openFile(pathIn(dirA()));
    EXPECT_EQ(queryRows(*db, "SELECT COUNT(*) FROM notes"), QStringList{"5"});
}

struct OpenFailureCase
{
    // Becomes the suffix of the test name, so it has to be unique and made of letters, digits or
    // underscores.
    const char *name;
    // Given to the service as the answer of its platform check, so the wording for Android can be
    // tested on another system.
    bool android;
    // Prepares the data directory and gives it; the expected message (empty: not a storage error).
    std::function<QString(DatabaseServiceTest &, QString &message)> prepare;
    // Whether an "openDatabase failed" line is expected. The blocked directory cases expect none;
    // the other two do.
    bool logsFailure;
};

// The using lines make protected helpers public, because the prepare functions in the table below
// are not members and could not call them otherwise.
class OpenFailure : public DatabaseServiceTest, public ::testing::WithParamInterface<OpenFailureCase>
{
public:
    using DatabaseServiceTest::blockedDir;
    using DatabaseServiceTest::dirA;
    using DatabaseServiceTest::pathIn;
};

// GoogleTest prints the parameter through this function; without it a failure would show the raw
// bytes of the struct.
void PrintTo(const OpenFailureCase &c, std::ostream *os)
{
    *os << c.name;
}

TEST_P(OpenFailure, LeavesNoHandleAndReportsTheError)
{
    const OpenFailureCase c = GetParam();
    QString message;
    // prepare has to run before the service is built: it spoils the directory, returns its path
    // and fills in message on the way.
    TestDataLocation location(c.prepare(*this, message));
    DatabaseService service(location, [&c] { return c.android; });
    try {
        awaitFuture(service.openDatabase());
        FAIL() << "the open succeeded";
    } catch (const StorageException &e) {
        EXPECT_FALSE(message.isEmpty()) << e.what();
        EXPECT_EQ(e.message(), message);
    } catch (const std::exception &e) {
        EXPECT_TRUE(message.isEmpty()) << e.what();
    }
    // The prefix stops at the opening bracket, so the details that follow it in the log are not
    // compared.
    EXPECT_EQ(log.hasPrefix("openDatabase failed: " + pathIn(location.dir) + " ("), c.logsFailure)
        << log.all().join('\n').toStdString();
    EXPECT_FALSE(log.hasPrefix("Database opened: "));
    // After a failed open, a job must fail as it does before the first open, not run on a
    // half-opened handle.
    EXPECT_THROW(awaitFuture(service.run([](SQLite::Database &) {})), DatabaseStateError);
    EXPECT_EQ(openDescriptors(pathIn(location.dir)), 0);

    // The same spoiled directory goes through the factory, which has to report the failure in its
    // future instead of giving a pointer to a service without a database.
    QFuture<DatabaseService *> created = createDatabaseService(location, [&c] { return c.android; });
    EXPECT_ANY_THROW(awaitFuture(created));
    EXPECT_TRUE(log.hasPrefix("Database init failed: ")) << log.all().join('\n').toStdString();
    // Pending deleteLater requests are normally handled by an event loop. Running them here
    // destroys those objects while locals such as c, which the platform lambda refers to, still
    // exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(
    DatabaseService, OpenFailure,
    ::testing::Values(
        OpenFailureCase{"Unwritable", false,
                        [](DatabaseServiceTest &t, QString &message) {
                            // The cast holds because prepare is called with *this from a test
                            // derived from OpenFailure. Calling it from another fixture would make
                            // the cast invalid.
                            const QString dir = static_cast<OpenFailure &>(t).blockedDir();
                            message = "无法在 " + dir + " 创建 diary.db，请检查目录权限或重新选择存储目录";
                            return dir;
                        },
                        false},
        OpenFailureCase{"UnwritableAndroid", true,
                        [](DatabaseServiceTest &t, QString &message) {
                            const QString dir = static_cast<OpenFailure &>(t).blockedDir();
                            message = "无法在 " + dir + " 创建 diary.db，请检查存储权限";
                            return dir;
                        },
                        false},
        OpenFailureCase{"DatabaseIsADirectory", false,
                        [](DatabaseServiceTest &t, QString &message) {
                            auto &f = static_cast<OpenFailure &>(t);
                            // Creates a directory at the path of the database file itself. The
                            // data directory is then fine and it is opening the file that fails.
                            QDir().mkpath(f.pathIn(f.dirA()));
                            message = "无法打开数据库文件，请检查存储目录";
                            return f.dirA();
                        },
                        true},
        OpenFailureCase{"NewerVersion", false,
                        [](DatabaseServiceTest &t, QString &message) {
                            auto &f = static_cast<OpenFailure &>(t);
                            QDir().mkpath(f.dirA());
                            // The handle is not kept in a variable, so it does not stay open; a
                            // connection left over from here would also be counted by
                            // openDescriptors.
                            openFile(f.pathIn(f.dirA()))->exec("PRAGMA user_version = 12");
                            message = "diary.db 的数据库版本为 12，本程序只支持到版本 11，请升级程序后再打开";
                            return f.dirA();
                        },
                        true}),
    [](const ::testing::TestParamInfo<OpenFailureCase> &info) { return std::string(info.param.name); });

// Has no flag for logging, unlike OpenFailureCase, since the reopen test expects a failure line in
// each case.
struct ReopenFailureCase
{
    const char *name;
    bool android;
    std::function<QString(DatabaseServiceTest &, QString &message)> prepare;
};

// Exposes dirB where OpenFailure exposes dirA: the service is already running on dirA, so the
// spoiled database has to be in another directory.
class ReopenFailure : public DatabaseServiceTest, public ::testing::WithParamInterface<ReopenFailureCase>
{
public:
    using DatabaseServiceTest::blockedDir;
    using DatabaseServiceTest::dirB;
    using DatabaseServiceTest::pathIn;
};

void PrintTo(const ReopenFailureCase &c, std::ostream *os)
{
    *os << c.name;
}

TEST_P(ReopenFailure, KeepsTheOldHandleCurrentAndUsable)
{
    const ReopenFailureCase c = GetParam();
    TestDataLocation location(dirA());
    DatabaseService service(location, [&c] { return c.android; });
    awaitFuture(service.openDatabase());
    // Marks the old file with a row. Reading it back after the failed reopen shows that the old
    // data is still behind the handle, not a fresh empty database.
    awaitFuture(service.run([](SQLite::Database &db) {
        db.exec("INSERT INTO notes (id, title, created_at, updated_at) VALUES ('d000000000000001', 'old', 1, 1)");
    }));

    QString message;
    // Changing the location does not move the open service; the new directory takes effect with
    // the reopen below.
    location.dir = c.prepare(*this, message);
    try {
        awaitFuture(service.reopenDatabase());
        FAIL() << "the reopen succeeded";
    } catch (const StorageException &e) {
        EXPECT_FALSE(message.isEmpty()) << e.what();
        EXPECT_EQ(e.message(), message);
        EXPECT_TRUE(log.hasPrefix("reopenDatabase failed: " + message)) << log.all().join('\n').toStdString();
    } catch (const std::exception &e) {
        EXPECT_TRUE(message.isEmpty()) << e.what();
        EXPECT_TRUE(log.hasPrefix("reopenDatabase failed: ")) << log.all().join('\n').toStdString();
    }

    // Writes as well as reads, so an old handle that was left read-only or closed by the failed
    // attempt would be noticed.
    expectUsable(service, pathIn(dirA()));
    EXPECT_EQ(awaitFuture(service.run([](SQLite::Database &db) {
                  return QString::fromStdString(
                      db.execAndGet("SELECT title FROM notes WHERE id = 'd000000000000001'").getString());
              })),
              "old");
    // The handle the failed reopen made is closed again.
    EXPECT_EQ(openDescriptors(pathIn(location.dir)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    DatabaseService, ReopenFailure,
    ::testing::Values(
        ReopenFailureCase{"Unwritable", false,
                          [](DatabaseServiceTest &t, QString &message) {
                              const QString dir = static_cast<ReopenFailure &>(t).blockedDir();
                              // A reopen says 写入 where the first open says 创建 for the same blocked
                              // directory, so the two texts must be kept apart.
                              message = "无法在 " + dir + " 写入 diary.db，请检查目录权限或重新选择存储目录";
                              return dir;
                          }},
        ReopenFailureCase{"UnwritableAndroid", true,
                          [](DatabaseServiceTest &t, QString &message) {
                              const QString dir = static_cast<ReopenFailure &>(t).blockedDir();
                              message = "无法在 " + dir + " 写入 diary.db，请开启「所有文件访问权限」";
                              return dir;
                          }},
        ReopenFailureCase{"DatabaseIsADirectory", false,
                          [](DatabaseServiceTest &t, QString &message) {
                              auto &f = static_cast<ReopenFailure &>(t);
                              QDir().mkpath(f.pathIn(f.dirB()));
                              message = "无法打开数据库文件，请检查存储目录";
                              return f.dirB();
                          }},
        ReopenFailureCase{"ForeignDatabase", false,
                          [](DatabaseServiceTest &t, QString &message) {
                              auto &f = static_cast<ReopenFailure &>(t);
                              QDir().mkpath(f.dirB());
                              // A file whose one table does not belong to the program must be
                              // refused and left unchanged, not filled with the notes schema.
                              openFile(f.pathIn(f.dirB()))->exec("CREATE TABLE contacts (name TEXT)");
                              message = "diary.db 不是本程序的笔记数据库（其中的表不属于本程序），已停止打开，文件未做任何改动："
                                  + f.pathIn(f.dirB()) + "。请移走该文件或重新选择存储目录";
                              return f.dirB();
                          }},
        ReopenFailureCase{"RepairFails", false,
                          [](DatabaseServiceTest &t, QString &message) {
                              message = "数据不完整，未能写入数据库";
                              auto &f = static_cast<ReopenFailure &>(t);
                              QDir().mkpath(f.dirB());
                              auto db = openFile(f.pathIn(f.dirB()));
                              prepareDatabase(*db);
                              // Emptying folders after the schema is complete forces the open to
                              // put the missing folder row back, and the trigger created next
                              // aborts that insert. With the trigger in place before
                              // prepareDatabase, the preparation itself could fail.
                              db->exec("DELETE FROM folders");
                              db->exec("CREATE TRIGGER no_folders BEFORE INSERT ON folders "
                                       "BEGIN SELECT RAISE(ABORT, 'blocked'); END");
                              return f.dirB();
                          }},
        ReopenFailureCase{"UpgradeFails", false,
                          [](DatabaseServiceTest &t, QString &message) {
                              message = "数据不完整，未能写入数据库";
                              auto &f = static_cast<ReopenFailure &>(t);
                              QDir().mkpath(f.dirB());
                              auto db = openFile(f.pathIn(f.dirB()));
                              buildOldSchema(*db, OldVersion::V6);
                              db->exec("CREATE TRIGGER no_edit BEFORE UPDATE ON folders "
                                       "BEGIN SELECT RAISE(ABORT, 'blocked'); END");
                              // SQLite triggers fire once per changed row, so an UPDATE on an
                              // empty table would pass. This row makes sure that the upgrade from
                              // V6 has something to trip over.
                              db->exec("INSERT INTO folders (id, title) VALUES ('a000000000000001', 'x')");
                              return f.dirB();
                          }}),
    [](const ::testing::TestParamInfo<ReopenFailureCase> &info) { return std::string(info.param.name); });

// Statements kept across jobs belong to the connection: a reopen drops them with the old handle
// (which then closes), and the next job prepares them on the new one.
TEST_F(DatabaseServiceTest, KeptStatementsGoWithTheirConnection)
{
    TestDataLocation location(dirA());
    DatabaseService service(location);
    awaitFuture(service.openDatabase());
    // Gives the number of folders together with the number of prepared statements. The statement
    // is fetched and used inside one job, on the worker, and no reference to it leaves the job.
    const auto countFolders = [&service] {
        return awaitFuture(service.run([&service](SQLite::Database &) {
            SQLite::Statement &q = service.keptStatements().get("SELECT COUNT(*) FROM folders");
            q.executeStep();
            return std::pair{q.getColumn(0).getInt(), service.keptStatements().preparedCount()};
        }));
    };
    EXPECT_EQ(countFolders(), (std::pair{1, 1}));
    // The second call steps the same statement and reads 1 again, so get() has to hand it back
    // ready to run from the start.
    EXPECT_EQ(countFolders(), (std::pair{1, 1})); // prepared once

    location.dir = dirB();
    awaitFuture(service.reopenDatabase());
    // SQLite does not fully close a connection that still has unfinalized statements, so a kept
    // statement that was not dropped would leave a descriptor on the old file.
    EXPECT_EQ(openDescriptors(pathIn(dirA())), 0);
    EXPECT_EQ(countFolders(), (std::pair{1, 1}));
    awaitFuture(service.dropKeptStatements());
    // The count is 1, not 2: the statement was dropped and then prepared again on the same
    // connection.
    EXPECT_EQ(countFolders(), (std::pair{1, 1}));
}

// Links to missing notes go after the open, not in it: the first reads do not wait for a scan of
// every link.
TEST_F(DatabaseServiceTest, OrphanLinksGoShortlyAfterTheOpen)
{
    TestDataLocation location(dirA());
    {
        // The first service ends at the close of this block, before its own delayed removal is
        // due, so the dead link is still in the file for the second one.
        DatabaseService first(location);
        awaitFuture(first.openDatabase());
        awaitFuture(first.run([](SQLite::Database &db) {
            db.exec("INSERT INTO notes (id, title, created_at, updated_at) VALUES ('d000000000000001', 'kept', 1, 1)");
            // Of the two links one belongs to the note just added and the other to a note id that
            // does not exist.
            db.exec("INSERT INTO note_tags (note_id, tag_id) VALUES ('d000000000000001', '0000000000000000'), "
                    "('d00000000000dead', '0000000000000000')");
        }));
    }
    const auto links = [](SQLite::Database &db) { return db.execAndGet("SELECT COUNT(*) FROM note_tags").getInt(); };
    DatabaseService service(location);
    QElapsedTimer opened;
    awaitFuture(service.openDatabase());
    // Starts when the test sees the open finished, which may be slightly after the service began
    // its delay; the 100 ms allowance below covers that gap.
    opened.start();
    EXPECT_EQ(awaitFuture(service.run(links)), 2);
    // Polls until the count changes or three seconds past the delay have gone by. If the link is
    // never removed the loop still ends, and the row check at the end fails.
    while (awaitFuture(service.run(links)) == 2 && opened.elapsed() < kOrphanLinkRemovalDelayMs + 3000)
        QTest::qWait(50);
    EXPECT_GE(opened.elapsed(), kOrphanLinkRemovalDelayMs - 100);
    // Compares the id and not just the number of rows, so removing the valid link instead of the
    // dead one would fail.
    EXPECT_EQ(awaitFuture(service.run([](SQLite::Database &db) { return queryRows(db, "SELECT note_id FROM note_tags"); })),
              QStringList{"d000000000000001"});
}

TEST_F(DatabaseServiceTest, ReopenSwitchesToTheNewFileAndClosesTheOld)
{
    TestDataLocation location(dirA());
    DatabaseService service(location);
    awaitFuture(service.openDatabase());
    // Besides checking for a single connection, this shows that the counter sees the file at all,
    // which gives the later count of 0 its meaning.
    EXPECT_EQ(openDescriptors(pathIn(dirA())), 1);

    location.dir = dirB();
    awaitFuture(service.reopenDatabase());
    EXPECT_TRUE(log.has("Database opened: " + pathIn(dirB())));
    expectUsable(service, pathIn(dirB()));
    // The new file must hold its own default folder and tag right after the switch, without a
    // further step by the caller.
    EXPECT_EQ(awaitFuture(service.run([](SQLite::Database &db) {
                  return queryRows(db, "SELECT id FROM folders UNION ALL SELECT id FROM tags");
              })),
              (QStringList{"0000000000000001", "0000000000000000"}));
    EXPECT_EQ(openDescriptors(pathIn(dirA())), 0);

    // Reopening where the current file already is keeps a working handle.
    awaitFuture(service.reopenDatabase());
    // The second probe on this file finds the row of the first one too, so the count inside is 2.
    expectUsable(service, pathIn(dirB()));
}

} // namespace
