#include "core/AppServices.h"
#include "core/ConfigService.h"
#include "core/EditorSettingsService.h"
#include "core/FontSettingsService.h"
#include "core/LayoutSettingsService.h"
#include "core/ServiceRegistry.h"
#include "core/StorageService.h"
#include "store/AppException.h"
#include "store/DatabaseService.h"

#include "core/CfgTestSupport.h"
#include "support/FakePlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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
    f.ports.awaitDatabaseOpen = [&](const QFuture<DatabaseService *> &opening) {
        ++waits;
        EXPECT_FALSE(f.registry.isRegistered<DatabaseService>());
        QFuture<DatabaseService *>(opening).waitForFinished();
    };
    initAppServices(f.registry, f.ports);
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(f.registry.isRegistered<DatabaseService>());

    initAppServices(f.registry, f.ports);
    EXPECT_EQ(waits, 1);
}

TEST(AppServices, SecondRunReplacesNothing)
{
    StartupFixture f;
    initAppServices(f.registry, f.ports);
    auto *config = &f.registry.find<ConfigService>();
    auto *db = &f.registry.find<DatabaseService>();
    auto *font = &f.registry.find<FontSettingsService>();

    initAppServices(f.registry, f.ports);
    EXPECT_EQ(config, &f.registry.find<ConfigService>());
    EXPECT_EQ(db, &f.registry.find<DatabaseService>());
    EXPECT_EQ(font, &f.registry.find<FontSettingsService>());
}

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
    const Case cases[] = {
        {"number out of range", R"({"font": {"size": 1e400}})"},
        {"integer of 400 digits", "{\"layout\": {\"home_left_width\": " + QByteArray(400, '9') + "}}"},
        {"nested 58,000 deep", "{\"layout\": {\"x\": " + QByteArray(58000, '[') + QByteArray(58000, ']') + "}}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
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
        EXPECT_EQ(readBytes(f.base() + u'/' + bad.front()), c.content);
        EXPECT_EQ(readBytes(f.base() + QStringLiteral("/cfg.json")).left(1), "{");
        EXPECT_LT(QFileInfo(f.base() + QStringLiteral("/cfg.json")).size(), 2000);

        // The next start reads the defaults written and sets nothing aside.
        ASSERT_NO_THROW(createConfigService(f.base(), f.ports.credentials));
        EXPECT_EQ(QDir(f.base()).entryList({QStringLiteral("cfg.json.bad-*")}, QDir::Files).size(), 1);
    }
}
