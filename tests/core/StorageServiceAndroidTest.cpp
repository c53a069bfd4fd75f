/*
 * Exercises storage on Android: which paths count as public, which permissions are asked for, how
 * a new root is chosen, and how notes move to the public folder. ScopedCurrentOs picks the
 * platform rules, and fakes for permissions, folder picker, toasts and page supply the answers and
 * record the calls. The tests load a config, build the service over it and call prepareBase()
 * where a current root is needed, then compare return values with the stored base_path, the
 * current base and the folders on disk.
 */
#include "support/StorageFixture.h"

#include "core/ServiceRegistry.h"
#include "store/AppException.h"
#include "store/ReadyFuture.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using P = StoragePermission;
using S = PermissionStatus;

// ---- Public path tests ----

TEST(AndroidPaths, PublicStorageTable)
{
    // The two checks differ in three ways. App folders under Android/data and Android/obb pass
    // only the first; so does a bare card root such as /storage/1A2B-3C4D; paths written with
    // backslashes pass only the second.
    const struct
    {
        const char *path;
        bool androidPublic;
        bool publicStorage;
    } cases[] = {
        {"/storage/emulated/0/zelvo_notes", true, true},
        {"/storage/emulated/0/Android/data/com.zelvonotes/files", true, false},
        {"/storage/emulated/0/Android/obb/com.zelvonotes", true, false},
        {"/sdcard/Notes", true, true},
        {"/sdcard/Android/data/x/files", true, false},
        {"/storage/1A2B-3C4D/Notes", true, true},
        {"/storage/1A2B-3C4D", true, false},
        {"\\storage\\emulated\\0\\Notes", false, true},
        {"\\storage\\emulated\\0\\Android\\data\\x", false, false},
        {"/data/user/0/com.zelvonotes/app_flutter", false, false},
        {"/storage", false, false},
        {"", false, false},
    };
    for (const auto &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(isAndroidPublicPath(path), c.androidPublic) << c.path;
        EXPECT_EQ(isPublicStoragePath(path), c.publicStorage) << c.path;
    }
    // No path at all counts as not public.
    EXPECT_FALSE(isPublicStoragePath(std::nullopt));
}

// ---- Permissions ----

struct PermissionCase
{
    // Becomes part of the test name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    // What a check reports before anything is asked. A permission that is not listed does not
    // count as granted.
    QMap<P, S> statuses;
    // What a request returns. A permission missing here counts as denied.
    QMap<P, S> answers;
    bool expected;
    // The exact requests in order; empty means the user is not asked at all.
    QList<P> requested;
};

// StorageFixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class EnsureStoragePermissionTest : public StorageFixture, public ::testing::WithParamInterface<PermissionCase>
{
};

// Permissions already held are looked at first. Only if none of them is enough are Storage, Photos
// and Videos requested in that order, stopping at the first grant.
TEST_P(EnsureStoragePermissionTest, AsksInOrderUntilOneIsGranted)
{
    const PermissionCase &c = GetParam();
    ScopedCurrentOs os(Os::Android);
    loadConfig();
    permissions->statuses = c.statuses;
    permissions->answers = c.answers;
    EXPECT_EQ(makeService()->ensureStoragePermission(), c.expected);
    EXPECT_EQ(permissions->requested, c.requested);
}

// In VideosRequestGranted nothing is held, Storage and Photos are refused and Videos is granted,
// so the result is true after three requests. In StorageRequestGranted the first answer is enough
// and Photos is not asked. Limited access to photos does not count as a grant, so that row goes on
// to request Storage.
INSTANTIATE_TEST_SUITE_P(
    Android, EnsureStoragePermissionTest,
    ::testing::Values(
        PermissionCase{"AllFilesAccess", {{P::AllFilesAccess, S::Granted}}, {}, true, {}},
        PermissionCase{"StorageGranted", {{P::Storage, S::Granted}}, {}, true, {}},
        PermissionCase{"PhotosGranted", {{P::Photos, S::Granted}}, {}, true, {}},
        PermissionCase{"PhotosLimitedIsNotGranted", {{P::Photos, S::Limited}}, {{P::Storage, S::Granted}}, true,
                       {P::Storage}},
        PermissionCase{"StorageRequestGranted", {}, {{P::Storage, S::Granted}}, true, {P::Storage}},
        PermissionCase{"PhotosRequestGranted", {}, {{P::Storage, S::Denied}, {P::Photos, S::Granted}}, true,
                       {P::Storage, P::Photos}},
        PermissionCase{"VideosRequestGranted",
                       {},
                       {{P::Storage, S::PermanentlyDenied}, {P::Photos, S::Denied}, {P::Videos, S::Granted}},
                       true,
                       {P::Storage, P::Photos, P::Videos}},
        PermissionCase{"AnswerWithoutTheAskedPermissionIsDenied", {}, {}, false, {P::Storage, P::Photos, P::Videos}},
        PermissionCase{"AllDenied",
                       {{P::Storage, S::Denied}},
                       {{P::Storage, S::Denied}, {P::Photos, S::Restricted}, {P::Videos, S::Denied}},
                       false,
                       {P::Storage, P::Photos, P::Videos}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StorageFixture, PermissionsAreGrantedAtOnceOffAndroid)
{
    loadConfig();
    auto storage = makeService();
    // The same service is used for all four platforms, so the platform has to be read at the time
    // of the call and not when the service is built.
    for (Os platform : {Os::Windows, Os::Linux, Os::macOS, Os::iOS}) {
        ScopedCurrentOs os(platform);
        EXPECT_TRUE(storage->ensureStoragePermission());
        EXPECT_TRUE(storage->hasAllFilesAccess());
        EXPECT_TRUE(storage->checkAllFilesAccess());
        EXPECT_TRUE(storage->requestAllFilesAccess());
        EXPECT_TRUE(storage->ensureAllFilesAccess());
        EXPECT_TRUE(storage->hasStoragePermission());
        EXPECT_TRUE(storage->requestMediaPermission());
        EXPECT_FALSE(storage->publicStorage().needsPublicStorageMigration());
        // Returns true although there is nothing to set up here.
        EXPECT_TRUE(storage->publicStorage().trySetupAndroidPublicNotesRoot());
    }
    // Checked after the loop, so it covers the calls made on all four platforms.
    EXPECT_TRUE(permissions->requested.isEmpty());
    EXPECT_EQ(permissions->settingsOpened, 0);
}

TEST_F(StorageFixture, AllFilesAccessOpensSettingsOnlyWhenRefused)
{
    ScopedCurrentOs os(Os::Android);
    loadConfig();
    auto storage = makeService();

    // Access already held: neither a request nor the settings page.
    permissions->statuses = {{P::AllFilesAccess, S::Granted}};
    EXPECT_TRUE(storage->ensureAllFilesAccess());
    EXPECT_TRUE(permissions->requested.isEmpty());

    // Nothing held and the request refused: one request, then the settings page opens once.
    permissions->statuses.clear();
    permissions->answers = {{P::AllFilesAccess, S::Denied}};
    EXPECT_FALSE(storage->ensureAllFilesAccess());
    EXPECT_EQ(permissions->settingsOpened, 1);
    EXPECT_EQ(permissions->requested, QList<P>{P::AllFilesAccess});

    // A granted request does not open the settings page, so the count stays at 1 from the step
    // before.
    permissions->answers = {{P::AllFilesAccess, S::Granted}};
    EXPECT_TRUE(storage->ensureAllFilesAccess());
    EXPECT_EQ(permissions->settingsOpened, 1);
    // The grant shows in a later check although the test set no status for it.
    EXPECT_TRUE(storage->hasAllFilesAccess());
}

// ---- Choosing a storage root ----

class ChooseBase : public StorageFixture
{
protected:
    // The base SetUp must come first, as it prepares what loadConfig() and makeService() use.
    // prepareBase() sets the current base to the config directory, which the tests on refusal
    // compare against. No platform is forced at this point; the tests do that themselves.
    void SetUp() override
    {
        StorageFixture::SetUp();
        loadConfig();
        storage = makeService();
        storage->prepareBase();
    }

    // Reads the loaded config and not the file; an empty string means no root has been chosen.
    QString storedBasePath() const { return config->getString({"storage", "base_path"}); }

    std::unique_ptr<StorageService> storage;
};

TEST_F(ChooseBase, RefusedOnIos)
{
    ScopedCurrentOs os(Os::iOS);
    EXPECT_FALSE(storage->chooseBaseDirectory());
    // The refusal comes before the picker is opened.
    EXPECT_EQ(picker->calls, 0);
    ASSERT_EQ(toasts.toasts.size(), 1);
    EXPECT_EQ(toasts.toasts[0].first, "提示");
    EXPECT_EQ(toasts.toasts[0].second, "iOS 使用应用文档目录存储数据，不支持切换到任意外部目录");
    EXPECT_EQ(storage->currentBaseValue(), cfgDir());
}

TEST_F(ChooseBase, CancelledPickerChangesNothing)
{
    ScopedCurrentOs os(Os::Linux);
    // No value stands for a picker the user closed. The result is false, but without a toast,
    // unlike the refusals.
    picker->answer = std::nullopt;
    EXPECT_FALSE(storage->chooseBaseDirectory());
    EXPECT_EQ(picker->calls, 1);
    EXPECT_TRUE(toasts.toasts.isEmpty());
    EXPECT_EQ(storedBasePath(), "");
}

TEST_F(ChooseBase, PickedFolderBecomesTheRoot)
{
    ScopedCurrentOs os(Os::Linux);
    // The trailing slash shows the difference between the two values: base_path keeps it, while
    // the current base is normalised to picked/notes.
    const QString picked = path("picked/notes/");
    picker->answer = picked;
    EXPECT_TRUE(storage->chooseBaseDirectory());
    EXPECT_EQ(storedBasePath(), picked);  // written as picked
    EXPECT_EQ(storage->currentBaseValue(), path("picked/notes"));
    EXPECT_TRUE(QFileInfo(path("picked/notes/database")).isDir());
    EXPECT_TRUE(QFileInfo(path("picked/notes/attachment")).isDir());
    EXPECT_TRUE(toasts.toasts.isEmpty());

    // It reached cfg.json, not just memory.
    ConfigService reread(cfgDir());
    // A second ConfigService has to load cfg.json itself, so it sees only what was saved.
    reread.load();
    EXPECT_EQ(reread.getString({"storage", "base_path"}), picked);
}

TEST_F(ChooseBase, UnusableFolderIsRefused)
{
    ScopedCurrentOs os(Os::Linux);
    // A regular file named "file" makes it impossible to create the folder file/notes below it.
    touch(path("file"));
    picker->answer = path("file/notes");
    EXPECT_FALSE(storage->chooseBaseDirectory());
    ASSERT_EQ(toasts.toasts.size(), 1);
    EXPECT_EQ(toasts.toasts[0].first, "无法访问");
    EXPECT_EQ(toasts.toasts[0].second, "无法在 " + path("file/notes") + " 下创建 database/attachment");
    // The directories are tried before anything is stored, so a failure leaves both the config and
    // the current base as they were.
    EXPECT_EQ(storedBasePath(), "");
    EXPECT_EQ(storage->currentBaseValue(), cfgDir());
}

TEST_F(ChooseBase, AndroidPublicFolderNeedsAllFilesAccess)
{
    ScopedCurrentOs os(Os::Android);
    // Storage access is enough to get to the picker. The picked card folder counts as public and
    // needs all-files access as well, which is refused.
    permissions->statuses = {{P::Storage, S::Granted}};
    permissions->answers = {{P::AllFilesAccess, S::Denied}};
    picker->answer = "/storage/1A2B-3C4D/Notes";
    EXPECT_FALSE(storage->chooseBaseDirectory());
    ASSERT_EQ(toasts.toasts.size(), 1);
    EXPECT_EQ(toasts.toasts[0].first, "需要权限");
    EXPECT_EQ(toasts.toasts[0].second, "在外部公共目录创建数据需要开启「所有文件访问权限」");
    // Being refused also opens the settings page once.
    EXPECT_EQ(permissions->settingsOpened, 1);
    EXPECT_EQ(storedBasePath(), "");

    // A private folder asks no further.
    toasts.toasts.clear();
    picker->answer = path("private");
    EXPECT_TRUE(storage->chooseBaseDirectory());
    EXPECT_TRUE(toasts.toasts.isEmpty());
    // Still 1 from the first attempt: the private folder caused no further request for all-files
    // access.
    EXPECT_EQ(permissions->settingsOpened, 1);
    // On Android the root and its attachment folder each get a .nomedia file.
    EXPECT_TRUE(QFileInfo(path("private/.nomedia")).isFile());
    EXPECT_TRUE(QFileInfo(path("private/attachment/.nomedia")).isFile());
}

// ---- Move to the public notes folder ----

class PublicNotesFolder : public StorageFixture
{
protected:
    // Builds the service by hand instead of with makeService(), since the ports need a different
    // public folder and the functions under test look the service up in a registry.
    void SetUp() override
    {
        StorageFixture::SetUp();
        loadConfig();
        StorageService::Ports p = ports();
        // Moves the public folder into the test's own directory. The ports are handed over at
        // construction, so this has to be set before the service is made.
        p.androidPublicNotesFolder = path("public/zelvo_notes");
        permissions->statuses = {{P::AllFilesAccess, S::Granted}};
        storage = &registry.put(std::make_unique<StorageService>(*config, p));
        storage->prepareBase();
        // The first hook reopens what depends on the root and reports through a future; the second
        // runs only if that future succeeds. The counters show how far a move got.
        storage->publicStorage().setRebindHooks({[this] {
                                     ++reopened;
                                     // Read when the hook runs, so a test can still set the flag
                                     // after SetUp.
                                     if (reopenFails)
                                         return failedFuture<void>(
                                             StorageException("无法在 x 写入 diary.db，请开启「所有文件访问权限」"));
                                     return readyFuture();
                                 },
                                 [this] { ++reloaded; }});
    }

    // A member, so Android rules already apply during SetUp.
    ScopedCurrentOs os{Os::Android};
    ServiceRegistry registry;
    // Not owned: the registry holds the service.
    StorageService *storage = nullptr;
    FakePublicStoragePage page;
    int reopened = 0;
    int reloaded = 0;
    bool reopenFails = false;
};

TEST_F(PublicNotesFolder, MovesOnceAndRebinds)
{
    ASSERT_TRUE(storage->publicStorage().needsPublicStorageMigration());
    CapturedLog log;
    ensureAndroidPublicStorage(registry, page);
    const QString folder = path("public/zelvo_notes");
    EXPECT_EQ(config->getString({"storage", "base_path"}), folder);
    EXPECT_EQ(storage->currentBaseValue(), folder);
    EXPECT_TRUE(QFileInfo(folder + "/database").isDir());
    EXPECT_TRUE(QFileInfo(folder + "/attachment/.nomedia").isFile());
    EXPECT_TRUE(log.contains("Android public notes root ready: " + folder));
    EXPECT_TRUE(storage->publicStorage().publicStorageDone());
    EXPECT_EQ(reopened, 1);
    // The reload follows the completed future and may need the event loop to run, so the test
    // waits up to two seconds for it.
    EXPECT_TRUE(QTest::qWaitFor([this] { return reloaded == 1; }, 2000));
    EXPECT_TRUE(page.reminders.isEmpty());

    // Once the move is done, both entry points return without reopening anything; the count stays
    // at 1.
    ensureAndroidPublicStorage(registry, page);
    setupAndroidPublicStorage(registry, page);
    EXPECT_EQ(reopened, 1);
}

TEST_F(PublicNotesFolder, FailedReopenIsLoggedAndSkipsTheReload)
{
    reopenFails = true;
    CapturedLog log;
    setupAndroidPublicStorage(registry, page);
    EXPECT_EQ(reopened, 1);
    // Waits for the log line first. Without that, a reload count of 0 could merely mean that the
    // failure had not been handled yet.
    EXPECT_TRUE(QTest::qWaitFor(
        [&log] {
            return log.contains("rebind after Android public storage setup failed: "
                                "无法在 x 写入 diary.db，请开启「所有文件访问权限」");
        },
        2000));
    EXPECT_EQ(reloaded, 0);
}

TEST_F(PublicNotesFolder, FailureShowsTheReminderOnce)
{
    // A regular file takes the place of the parent folder, so public/zelvo_notes cannot be
    // created.
    touch(path("public"));  // the folder cannot be made
    CapturedLog log;
    setupAndroidPublicStorage(registry, page);
    EXPECT_TRUE(log.anyStartsWith("trySetupAndroidPublicNotesRoot failed: "));
    EXPECT_EQ(config->getString({"storage", "base_path"}), "");
    EXPECT_EQ(storage->currentBaseValue(), cfgDir());
    ASSERT_EQ(page.reminders.size(), 1);
    EXPECT_EQ(page.reminders[0].title, "存储目录提醒");
    EXPECT_EQ(page.reminders[0].content,
              "当前数据保存在应用私有目录（/storage/emulated/0/Android/data/<pkg>/files）。卸载程序后该目录会被删除。\n\n"
              "建议授予外部存储权限，并将笔记保存在 /storage/emulated/0/zelvo_notes 目录下。");
    EXPECT_EQ(page.reminders[0].confirmLabel, "确认");
    EXPECT_EQ(page.reminders[0].seconds, 5);
    // A failed move keeps the old root, so nothing is reopened.
    EXPECT_EQ(reopened, 0);

    // The second attempt fails in the same way but adds no second reminder.
    setupAndroidPublicStorage(registry, page);
    EXPECT_EQ(page.reminders.size(), 1);
}

TEST_F(PublicNotesFolder, PreparationFailureUnderTheFolderIsLogged)
{
    // Here the target folder exists and the failure comes one step later, when its data directory
    // is made. base_path must stay empty in this case too.
    QDir().mkpath(path("public/zelvo_notes"));
    touch(path("public/zelvo_notes/database"));  // a file where the data directory goes
    CapturedLog log;
    EXPECT_FALSE(storage->publicStorage().trySetupAndroidPublicNotesRoot());
    EXPECT_TRUE(log.contains("Cannot prepare dirs under " + path("public/zelvo_notes")));
    EXPECT_EQ(config->getString({"storage", "base_path"}), "");
}

TEST_F(PublicNotesFolder, WaitsForAllFilesAccessAcrossTheSystemPage)
{
    // With neither a status nor an answer the request counts as refused, which is how it looks
    // while the user is still on the system page.
    permissions->statuses.clear();
    permissions->answers.clear();
    // The user leaves for the system page; the home page goes away meanwhile.
    permissions->onRequest = [this] { page.shown = false; };
    ensureAndroidPublicStorage(registry, page);
    EXPECT_EQ(permissions->requested, QList<P>{P::AllFilesAccess});
    // The wait is remembered on the page, and the move is not marked as done, so it can still run
    // later.
    EXPECT_TRUE(page.waitingForAllFilesAccess);
    EXPECT_FALSE(storage->publicStorage().publicStorageDone());
    EXPECT_EQ(config->getString({"storage", "base_path"}), "");

    // Back with the access granted: the resumed hook runs the move.
    page.shown = true;
    // Grants the access outside any request, as a change made on the system page would.
    permissions->statuses = {{P::AllFilesAccess, S::Granted}};
    // The inactive state is not yet a return to the app, so the wait goes on. Only the active
    // state below clears it and runs the move.
    onHomeAppResumed(registry, page, Qt::ApplicationInactive);
    EXPECT_TRUE(page.waitingForAllFilesAccess);
    onHomeAppResumed(registry, page, Qt::ApplicationActive);
    EXPECT_FALSE(page.waitingForAllFilesAccess);
    EXPECT_TRUE(storage->publicStorage().publicStorageDone());
    EXPECT_EQ(config->getString({"storage", "base_path"}), path("public/zelvo_notes"));
    EXPECT_EQ(reopened, 1);
}

TEST_F(PublicNotesFolder, NothingToDoOnPublicStorageOrElsewhere)
{
    {
        ScopedCurrentOs desktop(Os::Linux);
        ensureAndroidPublicStorage(registry, page);
        // On another platform the step is skipped without being marked as done.
        EXPECT_FALSE(storage->publicStorage().publicStorageDone());
    }
    ServiceRegistry empty;
    ensureAndroidPublicStorage(empty, page);  // no storage service: nothing

    // Changes only the current base in memory. That path is already public, so the step is marked
    // as done with no move, no reopening and no write to base_path.
    storage->currentBase().set(QStringLiteral("/storage/emulated/0/zelvo_notes"));
    EXPECT_FALSE(storage->publicStorage().needsPublicStorageMigration());
    ensureAndroidPublicStorage(registry, page);
    EXPECT_TRUE(storage->publicStorage().publicStorageDone());
    EXPECT_EQ(reopened, 0);
    EXPECT_EQ(config->getString({"storage", "base_path"}), "");
}

} // namespace
