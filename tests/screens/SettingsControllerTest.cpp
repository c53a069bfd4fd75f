/*
 * Drives the settings controller against real services in a temporary folder, with the folder
 * picker, the toasts and the application information replaced by fakes the tests can script and
 * read back. Each test sets up state through the services, calls one controller action, waits for
 * its future and then checks the toasts together with what the services, the disk and the home
 * lists hold. The tests on changing the storage root build a second database elsewhere and check
 * that the switch happens completely or not at all. Every test gets a new fixture, so none depends
 * on what another left behind.
 */
#include "HomeControllerFixture.h"
#include "SettingsTestSupport.h"

#include "../core/CfgTestSupport.h"
#include "core/Async.h"
#include "core/FontSettingsService.h"
#include "screens/HomeController.h"
#include "screens/SettingsController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Toast = std::pair<QString, QString>;

// The real services, the home controller and the settings controller as main registers them.
class SettingsControllerTest : public ::testing::Test
{
protected:
    // Members are initialised in declaration order, whatever this list says: tmp, registry and
    // credentials must stay declared above services, which is built from them.
    SettingsControllerTest() : services(registry, tmp.path(), credentials)
    {
        home = &services.registry.put(std::make_unique<HomeController>(services.registry));
        awaitFuture(home->reloadLists());
        SettingsController::Ports ports;
        ports.picker = services.picker;
        ports.toast = [this](const QString &title, const QString &message) { toasts.append({title, message}); };
        ports.appInfo = [this]() -> QFuture<AppInfo> {
            // Counted before the failure check, so a failed read counts as well.
            ++appInfoReads;
            if (failAppInfo)
                return failedFuture<AppInfo>(AppException(QStringLiteral("不可用")));
            return readyFuture(builtAppInfo());
        };
        controller = &services.registry.put(std::make_unique<SettingsController>(services.registry, std::move(ports)));
    }

    DatabaseService &db() { return services.database(); }
    QString addNotebook(const QString &title) { return awaitFuture(db().createNotebook(title)); }
    // Reads the home controller's list, not the database: a notebook added directly to the
    // database is expected here only after the lists were reloaded.
    QStringList notebookTitles() const
    {
        QStringList titles;
        for (const Notebook &notebook : home->notebooks.get())
            titles.append(notebook.title);
        return titles;
    }
    bool toasted(const QString &title) const
    {
        return std::any_of(toasts.begin(), toasts.end(), [&](const Toast &t) { return t.first == title; });
    }

    // A folder holding a database of its own with one notebook.
    QString otherRootWithNotebook(const QString &title)
    {
        // The folder name is fixed, so a second call within one test would open the same database
        // again and add to it. The local DatabaseService is destroyed before the caller receives
        // the path.
        const QString root = services.path(QStringLiteral("other"));
        TestDataLocation location(root + QStringLiteral("/database"));
        DatabaseService other(location);
        awaitFuture(other.openDatabase());
        awaitFuture(other.createNotebook(title));
        return root;
    }

    // Declared first and so destroyed last: the folder outlives the registry and the services in
    // it that use its files.
    QTemporaryDir tmp;
    ServiceRegistry registry;
    // Shared with the services, so that a test can change the stored secrets or make reads fail
    // behind their back.
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
    SettingsTestServices services;
    // Both controllers are owned by the registry; these pointers only borrow them.
    HomeController *home = nullptr;
    SettingsController *controller = nullptr;
    QList<Toast> toasts;
    int appInfoReads = 0;
    bool failAppInfo = false;
};

// One row of the table below: the state a run would leave in the sync service, and the toast
// message expected from it.
struct FailureCase
{
    const char *name;
    SyncStatus status;
    QString statusText;
    std::optional<QString> message;  // none: no toast
};

// GoogleTest finds this overload through the type's namespace and prints the row's name in place
// of its raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class SyncFailureToastTest : public SettingsControllerTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(SyncFailureToastTest, ShowsTheReasonOfAFailedRunOnly)
{
    const FailureCase &c = GetParam();
    // No run takes place; the outcome is written straight into the service, so each row tests only
    // how it is turned into a toast.
    services.sync().status().set(c.status);
    services.sync().statusText().set(c.statusText);
    controller->showSyncFailure();
    if (c.message) {
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0], Toast(QStringLiteral("同步失败"), *c.message));
    } else {
        EXPECT_TRUE(toasts.isEmpty());
    }
}

// The title already says that the sync failed, so the message drops that prefix: "同步失败：连接超时"
// becomes "连接超时". Surrounding blanks go too, and a text of blanks alone gives no toast. The last
// row keeps a failure text beside a success status, which shows that the status decides. The names
// become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SyncFailureToastTest,
    ::testing::Values(FailureCase{"PrefixRemoved", SyncStatus::error, QStringLiteral("同步失败：连接超时"), QStringLiteral("连接超时")},
                      FailureCase{"TextWithoutPrefixWhole", SyncStatus::error, QStringLiteral(" 服务器拒绝 "), QStringLiteral("服务器拒绝")},
                      FailureCase{"EmptyText", SyncStatus::error, QStringLiteral("  "), std::nullopt},
                      FailureCase{"NotAnError", SyncStatus::success, QStringLiteral("同步失败：旧的"), std::nullopt}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(SettingsControllerTest, RunsWithoutAnAddressAskForOne)
{
    awaitFuture(controller->startIncrementalSync());
    awaitFuture(controller->startFullSync());
    const Toast needsAddress(QStringLiteral("需要配置"), QStringLiteral("请先填写同步服务器地址"));
    // One toast for each call, so neither kind of run stays silent; the empty log below shows that
    // neither left a trace of having started.
    EXPECT_EQ(toasts, QList<Toast>({needsAddress, needsAddress}));
    EXPECT_TRUE(services.sync().log().isEmpty());
}

TEST_F(SettingsControllerTest, PasswordUnreadAtStartIsNotWipedByTheEmptyField)
{
    const QString key = QString::fromLatin1(ConfigService::syncPasswordKey);
    const QString address = QStringLiteral("http://192.168.1.100:5000");
    // The store was locked when the settings were loaded: the service knows no password, the
    // store still holds one.
    credentials->secrets[key] = QStringLiteral("secret");
    credentials->failReads = true;
    services.sync().loadSettings();
    // Reads work again before the save, so from here on only the service's missing knowledge of
    // the password can protect the stored one.
    credentials->failReads = false;
    ASSERT_EQ(services.sync().password().get(), QString());

    // The section saves its fields before every run; its password field is empty.
    EXPECT_TRUE(controller->saveSyncSettings(address, QString(), true));
    EXPECT_EQ(credentials->secrets.value(key), QStringLiteral("secret"));
    EXPECT_EQ(services.sync().serverUrl().get(), address);

    // A password typed there is stored; clearing the field afterwards removes it.
    EXPECT_TRUE(controller->saveSyncSettings(address, QStringLiteral(" typed "), true));
    EXPECT_EQ(credentials->secrets.value(key), QStringLiteral("typed"));
    // The same arguments as in the first save, with the opposite result: the service now knows a
    // password, so an empty field means that the user removed it.
    EXPECT_TRUE(controller->saveSyncSettings(address, QString(), true));
    EXPECT_FALSE(credentials->secrets.contains(key));
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(SettingsControllerTest, ChosenRootIsUsedOnlyOnceItsDatabaseOpened)
{
    addNotebook(QStringLiteral("旧本"));
    awaitFuture(home->reloadLists());
    const QString root = otherRootWithNotebook(QStringLiteral("新本"));
    services.picker->answer = root;

    awaitFuture(controller->chooseStorageDirectory());

    // The new root must have arrived in three places: the storage service, the configuration in
    // memory and the file on disk.
    EXPECT_EQ(services.storage().currentBaseValue(), root);
    EXPECT_EQ(services.config().readStorageBasePathSetting(), root);
    EXPECT_TRUE(services.cfgOnDisk().contains(root.toUtf8()));
    // The test does not reload the lists after the choice, so the new notebook can appear only if
    // the controller did.
    EXPECT_TRUE(notebookTitles().contains(QStringLiteral("新本")));
    EXPECT_FALSE(notebookTitles().contains(QStringLiteral("旧本")));
    EXPECT_EQ(toasts.last(), Toast(QStringLiteral("成功"), QStringLiteral("存储目录已更新，数据库: ") + root
                                                             + QStringLiteral("/database/diary.db")));
    EXPECT_FALSE(controller->isChangingStorage());
}

// Either step failing leaves cfg.json, the storage service and the open database on the old root.
TEST_F(SettingsControllerTest, FailedRootChangeKeepsEverythingOnTheOldRoot)
{
    addNotebook(QStringLiteral("旧本"));
    const std::optional<QString> oldRoot = services.storage().currentBaseValue();
    // The whole file is compared later, so a failed change may not alter any other setting either.
    const QByteArray cfgBefore = services.cfgOnDisk();
    const QString oldAttachments = services.storage().attachmentDirectory();

    {
        SCOPED_TRACE("the database under the new root does not open");
        const QString root = services.path(QStringLiteral("broken"));
        QDir().mkpath(root + QStringLiteral("/database"));
        QFile garbage(root + QStringLiteral("/database/diary.db"));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        // The file needs content: SQLite takes an empty file for a new database and would open it,
        // whereas 4096 times 'x' lacks its header.
        garbage.write(QByteArray(4096, 'x'));
        garbage.close();
        services.picker->answer = root;
        awaitFuture(controller->chooseStorageDirectory());
        // The store's own text for a file that is no database, under the storage error's title.
        EXPECT_EQ(toasts, QList<Toast>({{QStringLiteral("存储错误"), QStringLiteral("数据库文件已损坏，无法读取")}}));
    }
    {
        SCOPED_TRACE("cfg.json cannot be written once the new database opened");
        // This root holds a database that opens, so the failure comes from the write that is
        // blocked next. The block stays in place until the test ends.
        services.picker->answer = otherRootWithNotebook(QStringLiteral("新本"));
        services.blockConfigWrites();
        toasts.clear();
        awaitFuture(controller->chooseStorageDirectory());
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0].first, QStringLiteral("存储错误"));
    }
    EXPECT_EQ(services.storage().currentBaseValue(), oldRoot);
    EXPECT_EQ(services.config().readStorageBasePathSetting(), QString());
    EXPECT_EQ(services.cfgOnDisk(), cfgBefore);
    EXPECT_EQ(services.storage().attachmentDirectory(), oldAttachments);
    // Reloaded on purpose: the list now comes from whichever database is open, and so tells which
    // one that is.
    awaitFuture(home->reloadLists());
    EXPECT_TRUE(notebookTitles().contains(QStringLiteral("旧本")));
    EXPECT_FALSE(notebookTitles().contains(QStringLiteral("新本")));
}

TEST_F(SettingsControllerTest, RootChangeIsRefusedWhileARunIsGoingOn)
{
    services.picker->answer = otherRootWithNotebook(QStringLiteral("新本"));
    const std::optional<QString> oldRoot = services.storage().currentBaseValue();
    // Each entry turns one kind of run on or off, so that every kind is shown to block the change
    // by itself.
    const std::function<void(bool)> busyWith[] = {
        [&](bool on) { services.sync().running().set(on); },
        [&](bool on) { on ? controller->importRun().start() : controller->importRun().finish(); },
        [&](bool on) { on ? controller->exportRun().start() : controller->exportRun().finish(); },
    };
    for (const auto &busy : busyWith) {
        busy(true);
        toasts.clear();
        awaitFuture(controller->chooseStorageDirectory());
        // Ended before the checks, so the next entry starts with no other run active.
        busy(false);
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0].first, QStringLiteral("暂不能更换存储目录"));
    }
    // Zero calls over all three rounds: the refusal comes before the user is asked for a folder.
    EXPECT_EQ(services.picker->calls, 0);
    EXPECT_EQ(services.storage().currentBaseValue(), oldRoot);
}

TEST_F(SettingsControllerTest, ImportIntoAMissingNotebookOrASecondImportIsRefused)
{
    const QString folder = services.path(QStringLiteral("md"));
    QDir().mkpath(folder);
    QFile note(folder + QStringLiteral("/甲.md"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("# 甲\n正文");
    note.close();

    // The folder is valid and holds a note, so the unknown notebook is the only reason to refuse;
    // no run may start and no line may be logged.
    awaitFuture(controller->startImport({QStringLiteral("no-such-notebook"), folder, ImportDuplicateStrategy::skip}));
    EXPECT_EQ(toasts, QList<Toast>({{QStringLiteral("无法导入"), QStringLiteral("笔记本不存在，请重新选择目标笔记本")}}));
    EXPECT_FALSE(controller->importRun().isRunning());
    EXPECT_TRUE(controller->importRun().lines().isEmpty());

    const QString notebook = addNotebook(QStringLiteral("收件箱"));
    awaitFuture(home->reloadLists());
    toasts.clear();
    // Declared outside the block because it is awaited only after the gate is gone.
    QFuture<void> first;
    {
        // Keeps the first import waiting on the database. With a single small file it could
        // otherwise finish before the second call, which would then be accepted.
        DatabaseGate gate(db());
        first = controller->startImport({notebook, folder, ImportDuplicateStrategy::skip});
        ASSERT_TRUE(controller->importRun().isRunning());
        EXPECT_TRUE(controller->isBusy());
        // Awaited while the database is still held, so the refusal must not need the database, or
        // this would not return.
        awaitFuture(controller->startImport({notebook, folder, ImportDuplicateStrategy::overwrite}));
        EXPECT_EQ(toasts, QList<Toast>({{QStringLiteral("导入进行中"), QStringLiteral("请等待当前导入结束后再开始")}}));
        // The refused call asked for overwrite; the running import must keep the choice it started
        // with.
        EXPECT_EQ(controller->importRun().choice().strategy, ImportDuplicateStrategy::skip);
    }
    // The gate opened at the end of the block. Waiting inside it would hang, since the import
    // needs the held database to finish.
    awaitFuture(first);
    EXPECT_FALSE(controller->importRun().isRunning());
    ASSERT_FALSE(controller->importRun().lines().isEmpty());
    EXPECT_TRUE(controller->importRun().lines().last().startsWith(QStringLiteral("—— 导入完成：新建 1 篇")));
}

TEST_F(SettingsControllerTest, ApplicationInformationIsReadOnceAndAFailedReadAgain)
{
    failAppInfo = true;
    EXPECT_THROW(awaitFuture(controller->appInfo()), AppException);
    failAppInfo = false;
    const AppInfo first = awaitFuture(controller->appInfo());
    const AppInfo second = awaitFuture(controller->appInfo());
    // The failed read is the first and the successful one the second; the third request is
    // answered from the kept result. A failure is therefore not kept, but a success is.
    EXPECT_EQ(appInfoReads, 2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.appName, QStringLiteral("Zelvo Notes"));
    EXPECT_FALSE(first.version.isEmpty());
    EXPECT_FALSE(first.buildNumber.isEmpty());
}

} // namespace
