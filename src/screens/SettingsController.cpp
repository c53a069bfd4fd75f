/*
 * Carries out the actions of the settings screen and turns their failures into toasts and log
 * lines. Setting changes go through writeSetting, which puts the old value back when a write
 * throws. Sync, import, export and a change of the storage root must not overlap with that change:
 * m_storageChanging refuses new runs while it lasts, and isBusy refuses the change while a run is
 * going on. The storage change itself opens the database first and saves the path second, so that
 * a failure at either step can return to the old root.
 */
#include "screens/SettingsController.h"

#include "core/Async.h"
#include "core/ConfigService.h"
#include "core/FontSettingsService.h"
#include "core/Os.h"
#include "core/StorageService.h"
#include "screens/HomeController.h"
#include "store/AppException.h"
#include "store/DatabaseService.h"
#include "sync/SyncService.h"

#include <QDebug>
#include <QPointer>
#include <QScopeGuard>

namespace {

const QString kSavedTitle = QStringLiteral("已保存");
const QString kStorageErrorTitle = QStringLiteral("存储错误");
const QString kNeedsAddressTitle = QStringLiteral("需要配置");
const QString kNeedsAddressMessage = QStringLiteral("请先填写同步服务器地址");
const QString kSyncFailedPrefix = QStringLiteral("同步失败：");

// The notebooks are read through a callback at the time of use, not copied here, so a run sees the
// list as it is then. The services hold pointers and a reference only; storage, database and home
// must outlive the importer and exporter built from them.
ExchangeServices exchangeServices(StorageService &storage, DatabaseService &database, HomeController &home)
{
    ExchangeServices services;
    services.storage = &storage;
    services.database = &database;
    services.notebooks = [&home] { return home.notebooks.get(); };
    services.reloadHomeLists = [&home] { return home.reloadLists(); };
    return services;
}

void logFailure(const QString &what, const std::exception_ptr &error)
{
    qWarning().noquote() << what + QStringLiteral(": ") + errorMessage(error);
}

} // namespace

// Members are initialized in the order the class declares them, and this list depends on it: the
// importer and exporter need m_storage, m_database and m_home, and m_appInfo reads from m_ports
// after the parameter was moved into it. Moving a declaration in the header can break this.
SettingsController::SettingsController(ServiceRegistry &registry, Ports ports, QObject *parent)
    : QObject(parent),
      m_storage(registry.find<StorageService>()),
      m_database(registry.find<DatabaseService>()),
      m_home(registry.find<HomeController>()),
      m_fonts(registry.find<FontSettingsService>()),
      m_sync(registry.find<SyncService>()),
      m_ports(std::move(ports)),
      m_importer(exchangeServices(m_storage, m_database, m_home)),
      m_exporter(exchangeServices(m_storage, m_database, m_home)),
      m_import(new ExchangeRun(this)),
      m_export(new ExchangeRun(this)),
      m_appInfo(m_ports.appInfo)
{
    setObjectName(QStringLiteral("SettingsController"));
    // Forwards the start and end of both exchange runs, so that a listener needs to watch only
    // busyChanged for them. Sync runs are not connected here; their state is read from
    // m_sync.running().
    const auto notifyBusy = [this] { Q_EMIT busyChanged(); };
    connect(m_import, &ExchangeRun::started, this, notifyBusy);
    connect(m_import, &ExchangeRun::finished, this, notifyBusy);
    connect(m_export, &ExchangeRun::started, this, notifyBusy);
    connect(m_export, &ExchangeRun::finished, this, notifyBusy);
}

SettingsController::~SettingsController() = default;

void SettingsController::toast(const QString &title, const QString &message) const
{
    if (m_ports.toast)
        m_ports.toast(title, message);
    else
        qInfo().noquote() << title + QStringLiteral(": ") + message;
}

void SettingsController::startUp()
{
    // The service ignores its own errors; the future is not awaited.
    m_sync.loadLastSyncTime();
}

// ---- Sync ----

bool SettingsController::writeSetting(const std::function<void()> &write, const std::function<void()> &restore)
{
    try {
        write();
        return true;
    } catch (...) {
        // Kept and logged before the restore, whose own exception is swallowed; the toast
        // therefore reports the failure of the write and not that of the restore.
        const std::exception_ptr error = std::current_exception();
        logFailure(QStringLiteral("Setting not saved"), error);
        // A failed write leaves cfg.json (and the credential store) as they were; writing the old
        // value again brings the copy in memory back to it. Its own failure changes nothing.
        try {
            restore();
        } catch (...) {
        }
        toast(kStorageErrorTitle, errorMessage(error));
        return false;
    }
}

bool SettingsController::saveServerUrl(const QString &text, bool quiet)
{
    // Read before the write, since afterwards the service may already hold the new text. Both
    // lambdas capture locals by reference, which works because writeSetting calls them before it
    // returns.
    const QString previous = m_sync.serverUrl().get();
    const bool saved = writeSetting([&] { m_sync.setServerUrl(text); }, [&] { m_sync.setServerUrl(previous); });
    if (saved && !quiet)
        toast(kSavedTitle, QStringLiteral("同步服务器地址已更新"));
    return saved;
}

bool SettingsController::saveSyncSettings(const QString &address, const QString &password, bool quiet)
{
    // Saved quietly so that both values share one toast at the end. A failure here leaves the
    // password untouched; if the password fails later, the new address stays saved and the result
    // is still false.
    if (!saveServerUrl(address.trimmed(), true))
        return false;
    // Only a changed password is written: when the credential store could not be read at start,
    // the field is empty and writing it would remove the stored secret.
    const QString previous = m_sync.password().get();
    // Spaces around the typed password do not count as a change: " abc " with "abc" stored writes
    // nothing.
    if (password.trimmed() != previous
        && !writeSetting([&] { m_sync.setPassword(password); }, [&] { m_sync.setPassword(previous); }))
        return false;
    if (!quiet)
        toast(kSavedTitle, QStringLiteral("同步配置已更新"));
    return true;
}

QFuture<void> SettingsController::startIncrementalSync() { return runSyncOf(false); }

QFuture<void> SettingsController::startFullSync() { return runSyncOf(true); }

QFuture<void> SettingsController::runSyncOf(bool full)
{
    // This check comes first, so during a storage change the user is told to wait even when the
    // address is missing too.
    if (refuseWhileChangingStorage())
        co_return;
    if (m_sync.serverUrl().get().trimmed().isEmpty()) {
        toast(kNeedsAddressTitle, kNeedsAddressMessage);
        co_return;
    }
    // Stays false when the run throws, so an exception and a run that reports false take the same
    // path to showSyncFailure. The home lists reload in between in both cases.
    bool succeeded = false;
    try {
        // Chosen before the co_await: GCC 12 evaluates both arms of a conditional in its operand.
        QFuture<bool> run = full ? m_sync.startFullSync() : m_sync.runSync();
        succeeded = co_await inContext(this, std::move(run));
    } catch (...) {
        logFailure(QStringLiteral("Sync run failed"), std::current_exception());
    }
    try {
        co_await inContext(this, m_home.reloadLists());
    } catch (...) {
        logFailure(QStringLiteral("Home reload after sync failed"), std::current_exception());
    }
    if (!succeeded)
        showSyncFailure();
}

void SettingsController::showSyncFailure()
{
    // A run can end without success and without the error status; no toast appears then, nor for a
    // blank status text.
    if (m_sync.status().get() != SyncStatus::error)
        return;
    QString text = m_sync.statusText().get().trimmed();
    if (text.isEmpty())
        return;
    // The toast's title already says the sync failed, so the prefix is cut from the message:
    // "同步失败：timeout" is shown as "timeout".
    if (text.startsWith(kSyncFailedPrefix))
        text = text.mid(kSyncFailedPrefix.size());
    toast(QStringLiteral("同步失败"), text);
}

// ---- Storage ----

bool SettingsController::isBusy() const
{
    // A storage change is not part of this result although it emits busyChanged; callers that care
    // about it must ask isChangingStorage as well.
    return m_sync.running().get() || m_import->isRunning() || m_export->isRunning();
}

void SettingsController::setStorageChanging(bool changing)
{
    // Setting the same value again emits nothing, so each busyChanged from here stands for a real
    // change.
    if (m_storageChanging == changing)
        return;
    m_storageChanging = changing;
    Q_EMIT busyChanged();
}

bool SettingsController::refuseWhileChangingStorage() const
{
    // Has a side effect: a true result means the toast was already shown, and the caller just
    // returns.
    if (!m_storageChanging)
        return false;
    toast(QStringLiteral("请稍候"), QStringLiteral("正在更换存储目录，完成后再试"));
    return true;
}

void SettingsController::reportStorageChoiceError(const std::exception_ptr &error) const
{
    logFailure(QStringLiteral("Storage root change failed"), error);
    // Rethrown to choose the text by type: a StorageException brings its own message, anything
    // else gets a general text on diary.db with advice that depends on the platform.
    try {
        std::rethrow_exception(error);
    } catch (const StorageException &e) {
        toast(kStorageErrorTitle, e.message());
    } catch (...) {
        toast(QStringLiteral("数据库错误"),
              currentOs() == Os::Android ? QStringLiteral("无法创建 diary.db，请开启「所有文件访问权限」后重试")
                                         : QStringLiteral("无法创建 diary.db，请检查目录权限或重新选择存储目录"));
    }
}

QFuture<void> SettingsController::chooseStorageDirectory()
{
    // A second call during a change ends without a toast. It needs its own check, because isBusy
    // does not cover the storage change.
    if (m_storageChanging)
        co_return;
    if (isBusy()) {
        toast(QStringLiteral("暂不能更换存储目录"), QStringLiteral("同步、导入或导出正在进行，请等它结束后再试"));
        co_return;
    }
    // Set before the picker opens, so that no sync, import or export can start through this
    // controller while the user chooses or the database moves. The guard resets it on every way
    // out of the coroutine, and the QPointer covers the case that the controller is destroyed
    // while the coroutine is suspended.
    setStorageChanging(true);
    const QPointer<SettingsController> self(this);
    const auto done = qScopeGuard([self] {
        if (self)
            self->setStorageChanging(false);
    });

    std::optional<QString> picked;
    try {
        picked = m_storage.pickBaseDirectory();
    } catch (...) {
        reportStorageChoiceError(std::current_exception());
        co_return;
    }
    // A cancelled choice ends here, before the database or the configuration was touched.
    if (!picked)
        co_return;

    // Resolved as they will be once the path is saved.
    ConfigService &config = m_storage.config();
    const QString newRoot = resolveStorageRoot(config.baseDirectory(), *picked);
    const QString newDataDir = resolvePathAgainst(config.readStorageDataDirSetting(), newRoot);
    // Both old values are read before the first change; the rollback below needs them after the
    // configuration may already have moved.
    const QString previousDataDir = m_storage.dataDirectory();
    const QString previousBasePath = config.readStorageBasePathSetting();

    // The database first: until it opened under the new root, nothing else moves.
    std::exception_ptr failure;
    try {
        co_await inContext(this, m_database.reopenDatabaseIn(newDataDir));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportStorageChoiceError(failure);
        co_return;
    }

    // The database is already open under the new root here, so a failure has to be undone. The
    // exception is stored instead of handled in place because C++ does not allow co_await inside a
    // catch block, and the rollback awaits the reopening.
    try {
        m_storage.commitBaseDirectory(*picked);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // cfg.json still names the old root: the copy in memory and the database go back to it.
        try {
            config.setBasePath(previousBasePath);
        } catch (...) {
        }
        try {
            co_await inContext(this, m_database.reopenDatabaseIn(previousDataDir));
        } catch (...) {
            logFailure(QStringLiteral("Reopening the previous database failed"), std::current_exception());
        }
        // The user sees the error that caused the rollback; a failure of the rollback itself goes
        // to the log only.
        reportStorageChoiceError(failure);
        co_return;
    }

    // The new root is saved by now, so a failed reload is only logged and the success toast still
    // follows.
    try {
        co_await inContext(this, m_home.reloadLists());
    } catch (...) {
        logFailure(QStringLiteral("Home reload after the storage change failed"), std::current_exception());
    }
    toast(QStringLiteral("成功"), QStringLiteral("存储目录已更新，数据库: ") + resolveDatabaseDir(config)
                                      + QStringLiteral("/diary.db"));
}

QFuture<void> SettingsController::requestAllFilesAccess()
{
    // Other systems return a finished future without a toast.
    if (currentOs() != Os::Android)
        return readyFuture();
    bool granted = false;
    try {
        // An exception leaves granted false, so the user gets the same advice as after a refusal.
        granted = m_storage.ensureAllFilesAccess();
    } catch (...) {
        logFailure(QStringLiteral("All-files access request failed"), std::current_exception());
    }
    if (granted)
        toast(QStringLiteral("权限已授予"), QStringLiteral("现在可以重新选择存储目录"));
    else
        toast(QStringLiteral("请在设置中开启"), QStringLiteral("请为本应用开启「所有文件访问权限」"));
    return readyFuture();
}

// ---- Appearance ----

bool SettingsController::setFontFamily(const QString &key)
{
    // The value from before the write, for writeSetting to put back; the other appearance setters
    // work the same way.
    const QString previous = m_fonts.fontFamilyId.get();
    return writeSetting([&] { m_fonts.setFontFamily(key); }, [&] { m_fonts.setFontFamily(previous); });
}

bool SettingsController::setFontSize(double size)
{
    const double previous = m_fonts.fontSize.get();
    return writeSetting([&] { m_fonts.setFontSize(size); }, [&] { m_fonts.setFontSize(previous); });
}

bool SettingsController::saveButtonColorSetting(const QString &id)
{
    const QString previous = m_fonts.buttonColorId.get();
    // On failure writeSetting has already shown its own toast, so no second one follows.
    if (!writeSetting([&] { m_fonts.setButtonColor(id); }, [&] { m_fonts.setButtonColor(previous); }))
        return false;
    toast(kSavedTitle, QStringLiteral("按钮蓝色已写入配置，重启应用后生效"));
    return true;
}

bool SettingsController::saveBackgroundColorSetting(Argb color)
{
    const Argb previous = m_fonts.backgroundColor.get();
    if (!writeSetting([&] { m_fonts.setBackgroundColor(color); }, [&] { m_fonts.setBackgroundColor(previous); }))
        return false;
    toast(kSavedTitle, QStringLiteral("背景色已写入配置，重启应用后生效"));
    return true;
}

// ---- Import and export ----

bool SettingsController::isListedNotebook(const QString &notebookId) const
{
    for (const Notebook &notebook : m_home.notebooks.get()) {
        if (notebook.id == notebookId)
            return true;
    }
    return false;
}

// Checks in order: a run of the same kind, a storage change, then the choice. The first two show a
// toast, while a missing notebook or folder returns false silently. kind is put into the texts:
// "导入" gives the title "导入进行中" and the message "请等待当前导入结束后再开始".
bool SettingsController::mayStart(const ExchangeRun &run, const ExchangeRun::Choice &choice, const QString &kind) const
{
    if (run.isRunning()) {
        toast(kind + QStringLiteral("进行中"), QStringLiteral("请等待当前") + kind + QStringLiteral("结束后再开始"));
        return false;
    }
    if (refuseWhileChangingStorage())
        return false;
    return choice.notebookId && !choice.notebookId->isEmpty() && choice.folder && !choice.folder->isEmpty();
}

QFuture<void> SettingsController::startImport(const ExchangeRun::Choice &choice)
{
    if (!mayStart(*m_import, choice, QStringLiteral("导入")))
        co_return;
    // Dereferencing notebookId relies on mayStart having returned true, which means it is set and
    // not empty. The list is read now, so a notebook deleted since the user chose it is refused.
    if (!isListedNotebook(*choice.notebookId)) {
        toast(QStringLiteral("无法导入"), QStringLiteral("笔记本不存在，请重新选择目标笔记本"));
        co_return;
    }
    // Stored only after the checks, so a refused start does not replace the choice of the run in
    // progress.
    m_import->setChoice(choice);
    co_await inContext(this, runFolderImport(m_importer, m_import->panel(), choice.notebookId, choice.folder,
                                             choice.strategy));
}

QFuture<void> SettingsController::startExport(const ExchangeRun::Choice &choice)
{
    if (!mayStart(*m_export, choice, QStringLiteral("导出")))
        co_return;
    // As in the import, the choice is stored before the run starts and only when mayStart agreed.
    m_export->setChoice(choice);
    co_await inContext(this, runNotebookExport(m_exporter, m_export->panel(), choice.notebookId, choice.folder));
}

// Without a picker nothing happens and setChosenFolder is not called. The toast port is handed on
// as it is, so it may be empty.
void SettingsController::pickImportFolder(const std::function<void(const QString &)> &setChosenFolder)
{
    if (m_ports.picker)
        pickImportSourceFolder(*m_ports.picker, setChosenFolder, m_ports.toast);
}

void SettingsController::pickExportFolder(const std::function<void(const QString &)> &setChosenFolder)
{
    if (m_ports.picker)
        pickExportTargetFolder(*m_ports.picker, setChosenFolder, m_ports.toast);
}

QString SettingsController::helpAddress()
{
    return QStringLiteral("https://www.zelvonotes.com/help?software=zelvo_notes");
}
