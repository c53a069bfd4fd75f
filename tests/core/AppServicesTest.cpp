/*
 * Runs start-up through initAppServices against fake ports and a temporary directory, and checks
 * which services are registered and what happens to the files on disk. Each test, or each case of
 * a table, builds its own StartupFixture, prepares files under base() if it needs them, and then
 * starts the services. The failure tests also check that the database service stays unregistered,
 * and the last one that existing database files keep their bytes. Helpers write SQLite files in
 * chosen states and hash files for comparison.
 */
#include "core/AppServices.h"
#include "core/ConfigService.h"
#include "core/EditorSettingsService.h"
#include "core/FontSettingsService.h"
#include "core/LayoutSettingsService.h"
#include "core/ServiceRegistry.h"
#include "core/StorageService.h"
#include "store/AppException.h"
#include "store/DatabaseService.h"
#include "store/Schema.h"

#include "core/CfgTestSupport.h"
#include "support/FakePlatform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMap>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// tmp is the first member, so it is destroyed last and its directory outlives the registry. The
// sync lambda captures this, so the ports must not be used once the fixture is gone.
struct StartupFixture
{
    QTemporaryDir tmp;
    std::shared_ptr<FakePlatformDirs> dirs = std::make_shared<FakePlatformDirs>();
    AppServicePorts ports;
    ServiceRegistry registry;
    int syncSteps = 0;

    StartupFixture()
    {
        dirs->documents = tmp.path() + QStringLiteral("/docs");
        dirs->executable = tmp.path() + QStringLiteral("/exe");
        ports.dirs = dirs;
        ports.credentials = std::make_shared<MemoryCredentialStore>();
        ports.storage.permissions = std::make_shared<FakeStoragePermissions>();
        ports.registerSyncService = [this](ServiceRegistry &) { ++syncSteps; };
    }

    QString base() const { return tmp.path() + QStringLiteral("/docs/zelvo_notes"); }
};

} // namespace

TEST(AppServices, RegistersEveryServiceAndCreatesTheFiles)
{
    StartupFixture f;
    initAppServices(f.registry, f.ports);

    EXPECT_TRUE(f.registry.isRegistered<ConfigService>());
    EXPECT_TRUE(f.registry.isRegistered<LayoutSettingsService>());
    EXPECT_TRUE(f.registry.isRegistered<EditorSettingsService>());
    EXPECT_TRUE(f.registry.isRegistered<StorageService>());
    EXPECT_TRUE(f.registry.isRegistered<DatabaseService>());
    EXPECT_TRUE(f.registry.isRegistered<FontSettingsService>());
    EXPECT_EQ(f.syncSteps, 1);
    // The static accessor must give the object held by the registry, not a second one.
    EXPECT_EQ(&LayoutSettingsService::instance(), &f.registry.find<LayoutSettingsService>());

    EXPECT_TRUE(QFile::exists(f.base() + QStringLiteral("/cfg.json")));
    EXPECT_TRUE(QFile::exists(f.base() + QStringLiteral("/database/diary.db")));
    EXPECT_TRUE(QDir(f.base() + QStringLiteral("/attachment")).exists());
}

// The open is awaited through the port (where the desktop program shows its progress), and the
// service is registered once it has opened.
TEST(AppServices, DatabaseOpenAwaitedThroughThePort)
{
    StartupFixture f;
    int waits = 0;
    // Runs in the middle of start-up: the service is not yet registered when the port is called,
    // and the callback blocks until the open has finished.
    f.ports.awaitDatabaseOpen = [&](const QFuture<DatabaseService *> &opening) {
        ++waits;
        EXPECT_FALSE(f.registry.isRegistered<DatabaseService>());
        QFuture<DatabaseService *>(opening).waitForFinished();
    };
    initAppServices(f.registry, f.ports);
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(f.registry.isRegistered<DatabaseService>());

    // With the service already registered, a second run must not go through the port again.
    initAppServices(f.registry, f.ports);
    EXPECT_EQ(waits, 1);
}

TEST(AppServices, SecondRunReplacesNothing)
{
    StartupFixture f;
    initAppServices(f.registry, f.ports);
    // Addresses are compared because a service replaced by an equal one would otherwise go
    // unnoticed.
    auto *config = &f.registry.find<ConfigService>();
    auto *db = &f.registry.find<DatabaseService>();
    auto *font = &f.registry.find<FontSettingsService>();

    initAppServices(f.registry, f.ports);
    EXPECT_EQ(config, &f.registry.find<ConfigService>());
    EXPECT_EQ(db, &f.registry.find<DatabaseService>());
    EXPECT_EQ(font, &f.registry.find<FontSettingsService>());
}

// The start-up order shows in the result: the config service is registered, then storage throws,
// and the database, font and sync steps are not reached.
TEST(AppServices, UnwritableStorageRootStopsBeforeTheDatabase)
{
    StartupFixture f;
    // The storage root is a file, so its directories cannot be made.
    QDir().mkpath(f.base());
    QFile cfg(f.base() + QStringLiteral("/cfg.json"));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    const QString blocked = f.tmp.path() + QStringLiteral("/blocked");
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    cfg.write(QStringLiteral("{\"storage\": {\"base_path\": \"%1\"}}").arg(blocked).toUtf8());
    cfg.close();

    EXPECT_THROW(initAppServices(f.registry, f.ports), StorageException);
    EXPECT_TRUE(f.registry.isRegistered<ConfigService>());
    EXPECT_FALSE(f.registry.isRegistered<StorageService>());
    EXPECT_FALSE(f.registry.isRegistered<DatabaseService>());
    EXPECT_FALSE(f.registry.isRegistered<FontSettingsService>());
    EXPECT_EQ(f.syncSteps, 0);
}

// A cfg.json that cannot be taken in (a number out of range, nesting past the cap) is set aside
// and start-up goes on with the defaults, this time and the next.
TEST(AppServices, StartsPastAnUnreadableCfgJson)
{
    struct Case
    {
        const char *name;
        QByteArray content;
    };
    // 1e400 is past the range of a double, which ends near 1.8e308; the nested case holds 116,000
    // brackets.
    const Case cases[] = {
        {"number out of range", R"({"font": {"size": 1e400}})"},
        {"integer of 400 digits", "{\"layout\": {\"home_left_width\": " + QByteArray(400, '9') + "}}"},
        {"nested 58,000 deep", "{\"layout\": {\"x\": " + QByteArray(58000, '[') + QByteArray(58000, ']') + "}}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps the count of files set aside to that case alone.
        StartupFixture f;
        QDir().mkpath(f.base());
        QFile cfg(f.base() + QStringLiteral("/cfg.json"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(c.content);
        cfg.close();

        ASSERT_NO_THROW(initAppServices(f.registry, f.ports));
        EXPECT_TRUE(f.registry.isRegistered<DatabaseService>());
        EXPECT_TRUE(f.registry.isRegistered<FontSettingsService>());
        EXPECT_EQ(f.syncSteps, 1);
        EXPECT_EQ(f.registry.find<ConfigService>().readFontSizeSetting(), 16);
        const QStringList bad = QDir(f.base()).entryList({QStringLiteral("cfg.json.bad-*")}, QDir::Files);
        ASSERT_EQ(bad.size(), 1);
        // The file set aside must hold the original bytes exactly. The new cfg.json starts as an
        // object and stays under 2000 bytes, which the nested input of over 116,000 does not.
        EXPECT_EQ(readBytes(f.base() + u'/' + bad.front()), c.content);
        EXPECT_EQ(readBytes(f.base() + QStringLiteral("/cfg.json")).left(1), "{");
        EXPECT_LT(QFileInfo(f.base() + QStringLiteral("/cfg.json")).size(), 2000);

        // The next start reads the defaults written and sets nothing aside.
        ASSERT_NO_THROW(createConfigService(f.base(), f.ports.credentials));
        // Still 1: the file from the first start, with no second one added.
        EXPECT_EQ(QDir(f.base()).entryList({QStringLiteral("cfg.json.bad-*")}, QDir::Files).size(), 1);
    }
}

namespace {

// A file that cannot be opened gives an empty array, which differs from any real digest, so a file
// that vanished shows up as changed.
QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// A database file at the path, made by another program or a newer version of this one.
void makeSqliteFile(const QString &path, const QStringList &statements, bool wal = false, bool keepWalFrames = false)
{
    // The connection closes when db goes out of scope at the end of the function, so the caller
    // gets a file that this helper no longer holds open.
    auto db = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Set before the statements, so the tables are written through the WAL too.
    if (wal)
        db->execAndGet("PRAGMA journal_mode = WAL");
    for (const QString &sql : statements)
        db->exec(sql.toStdString());
    if (keepWalFrames) {
        // The frames stay in the -wal file: the file closes without a checkpoint.
        db->exec("PRAGMA wal_autocheckpoint = 0");
        db->exec("INSERT INTO notes (id, title) VALUES ('d000000000000099', 'in the wal')");
        // Closing the last connection normally checkpoints the WAL and deletes it; this switch
        // keeps the inserted row's frames in the -wal file. The insert above needs a notes table
        // from the statements.
        sqlite3_db_config(db->getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
}

const QStringList kOurTables = {
    QStringLiteral("CREATE TABLE sync_metadata (id INTEGER PRIMARY KEY, last_server_version INTEGER, last_sync_at INTEGER)"),
    QStringLiteral("CREATE TABLE folders (id TEXT PRIMARY KEY, title TEXT NOT NULL)"),
    QStringLiteral("CREATE TABLE notes (id TEXT PRIMARY KEY, title TEXT NOT NULL, content TEXT)"),
    QStringLiteral("CREATE TABLE tags (id TEXT PRIMARY KEY, name TEXT NOT NULL)"),
    QStringLiteral("CREATE TABLE note_tags (note_id TEXT, tag_id TEXT)"),
    QStringLiteral("CREATE TABLE resources (id TEXT PRIMARY KEY, filename TEXT NOT NULL)"),
    QStringLiteral("CREATE TABLE sync_deletions (id INTEGER PRIMARY KEY AUTOINCREMENT, item_type TEXT, item_uuid TEXT)"),
};

} // namespace

// Start-up over damaged, foreign and newer database files: each is refused with a message that
// says what is wrong, and is left byte for byte as it was.
TEST(AppServices, RefusedDatabaseFilesAreLeftAsTheyWere)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &path)> make;
        const char *message; // part of the message shown
    };
    const Case cases[] = {
        {"random bytes",
         [](const QString &path) {
             QByteArray bytes(8192, '\0');
             // A fixed formula, so each run sees the same bytes: the first is 13 and the second
             // (7919 + 13) % 251 = 151, unlike the "SQLite format 3" header of a database.
             for (qsizetype i = 0; i < bytes.size(); ++i)
                 bytes[i] = char((i * 7919 + 13) % 251);
             writeBytes(path, bytes);
         },
         "数据库文件已损坏"},
        {"text file", [](const QString &path) { writeBytes(path, "# 我的笔记\n不是数据库\n"); }, "数据库文件已损坏"},
        {"header only",
         [](const QString &path) { writeBytes(path, QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\xff')); },
         "数据库文件已损坏"},
        {"another program's database",
         [](const QString &path) {
             makeSqliteFile(path, {QStringLiteral("CREATE TABLE contacts (name TEXT, phone TEXT)"),
                                   QStringLiteral("INSERT INTO contacts VALUES ('张三', '123')")});
         },
         "不是本程序的笔记数据库"},
        {"another program's database with a version",
         [](const QString &path) {
             // The table name matches one of this program's but the columns do not, and a version
             // is set; neither may pass the file off as ours.
             makeSqliteFile(path, {QStringLiteral("CREATE TABLE notes (body TEXT)"),
                                   QStringLiteral("PRAGMA user_version = 3")});
         },
         "不是本程序的笔记数据库"},
        {"another program's WAL database",
         [](const QString &path) {
             makeSqliteFile(path, {QStringLiteral("CREATE TABLE photos (file TEXT)")}, true);
         },
         "不是本程序的笔记数据库"},
        {"only a view",
         [](const QString &path) { makeSqliteFile(path, {QStringLiteral("CREATE VIEW v AS SELECT 1")}); },
         "不是本程序的笔记数据库"},
        {"cut short",
         [](const QString &path) {
             {
                 SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                 prepareDatabase(db);
                 // With a rollback journal the rows go into the main file, the one that is cut
                 // below.
                 db.exec("PRAGMA journal_mode = DELETE");
                 for (int i = 0; i < 200; ++i)
                     db.exec("INSERT INTO notes (id, title, content) VALUES (printf('d%015d', " + std::to_string(i)
                             + "), 't', zeroblob(2000))");
             }
             QFile file(path);
             // 200 blobs of 2000 bytes make at least 400,000 bytes, so a third keeps the header
             // but loses many of the pages.
             ASSERT_TRUE(file.resize(file.size() / 3));
         },
         "数据库文件已损坏"},
        {"newer version",
         [](const QString &path) { makeSqliteFile(path, kOurTables + QStringList{QStringLiteral("PRAGMA user_version = 99")}); },
         "数据库版本为 99"},
        {"newer version with frames in its WAL",
         [](const QString &path) {
             // The two flags leave a row in the -wal file, so that file is hashed too and must
             // survive the refused start.
             makeSqliteFile(path, kOurTables + QStringList{QStringLiteral("PRAGMA user_version = 99")}, true, true);
         },
         "数据库版本为 99"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartupFixture f;
        const QString dataDir = f.base() + QStringLiteral("/database");
        QDir().mkpath(dataDir);
        const QString db = dataDir + QStringLiteral("/diary.db");
        c.make(db);
        QMap<QString, QByteArray> before;
        // The -shm index is the engine's scratch memory, rebuilt by any reader; the rest must stay.
        for (const QString &name : QDir(dataDir).entryList(QDir::Files | QDir::Hidden)) {
            if (!name.endsWith(QLatin1String("-shm")))
                before[name] = sha256Of(dataDir + u'/' + name);
        }
        // An empty digest means make left no readable file, and comparing it later would prove
        // nothing.
        ASSERT_FALSE(before.value(QStringLiteral("diary.db")).isEmpty());

        try {
            initAppServices(f.registry, f.ports);
            // Reached only when nothing was thrown; an exception of another type leaves the test
            // body and fails the test.
            ADD_FAILURE() << "start-up took the file";
        } catch (const StorageException &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
        EXPECT_FALSE(f.registry.isRegistered<DatabaseService>());
        // Walks the names seen before start-up, so a deleted file fails here, while new ones are
        // not looked at.
        for (auto it = before.begin(); it != before.end(); ++it)
            EXPECT_EQ(sha256Of(dataDir + u'/' + it.key()), it.value()) << it.key().toStdString() << " changed";
        // A rollback journal left behind would be a sign that a write was begun.
        EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral("-journal")));
    }
}
