#pragma once

#include "core/AppInfo.h"
#include "core/ColorText.h"
#include "core/ServiceRegistry.h"
#include "exchange/MarkdownExporter.h"
#include "exchange/MarkdownImporter.h"
#include "screens/ExchangeRun.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DatabaseService;
class DirectoryPicker;
class FontSettingsService;
class HomeController;
class StorageService;
class SyncService;

// The actions the sections of the settings screen share: sync runs, the storage root, the
// appearance settings, the import and export runs (which live here, so that they outlive the
// section that started them) and the application information. One instance for the run,
// registered when the root application first builds. Everything runs on the UI thread; the
// futures always finish without an error, failures go to the toast sink.
class SettingsController : public QObject, public Controller
{
    Q_OBJECT
public:
    using ToastSink = std::function<void(const QString &title, const QString &message)>;

    struct Ports
    {
        std::shared_ptr<DirectoryPicker> picker;  // the folder rows of import and export
        ToastSink toast;
        AppInfoSource::Reader appInfo;             // none: the values set at build time
    };

    // Looks up StorageService, DatabaseService, HomeController, FontSettingsService and
    // SyncService in the registry.
    SettingsController(ServiceRegistry &registry, Ports ports, QObject *parent = nullptr);
    ~SettingsController() override;

    // The start hook: startUp.
    void onStart() override { startUp(); }
    // Loads the last sync time (the first line of an empty sync log).
    void startUp();

    StorageService &storage() const { return m_storage; }
    DatabaseService &database() const { return m_database; }
    HomeController &home() const { return m_home; }
    FontSettingsService &fonts() const { return m_fonts; }
    SyncService &sync() const { return m_sync; }
    DirectoryPicker *picker() const { return m_ports.picker.get(); }

    // ---- Sync ----
    // Saves the address (trimmed, trailing "/" removed); unless quiet, "已保存" / "同步服务器地址已更新".
    // False (with "存储错误") when it could not be written; the old address stays then.
    bool saveServerUrl(const QString &text, bool quiet = false);
    // The address, then the password; unless quiet, one toast "已保存" / "同步配置已更新".
    bool saveSyncSettings(const QString &address, const QString &password, bool quiet = false);
    // "需要配置" without a saved address; otherwise the run, the home reload whatever its result,
    // and showSyncFailure when it did not succeed.
    QFuture<void> startIncrementalSync();
    QFuture<void> startFullSync();
    // The toast "同步失败" with the status text (its "同步失败：" prefix removed) after a failed run.
    void showSyncFailure();

    // ---- Storage ----
    // Lets the user pick another storage root, opens diary.db under it, and only then saves it
    // and makes it current; the home lists reload and "成功" tells the database path. Refused
    // while a sync run, an import or an export is going on.
    QFuture<void> chooseStorageDirectory();
    // Android: asks for all-files access and tells the outcome.
    QFuture<void> requestAllFilesAccess();
    bool isChangingStorage() const { return m_storageChanging; }
    // A sync run, an import or an export is going on.
    bool isBusy() const;

    // ---- Appearance ----
    // Each saves at once; a failed write shows "存储错误" and leaves the old value in place.
    bool setFontFamily(const QString &key);
    bool setFontSize(double size);
    bool saveButtonColorSetting(const QString &id);
    bool saveBackgroundColorSetting(Argb color);

    // ---- Import and export ----
    ExchangeRun &importRun() { return *m_import; }
    ExchangeRun &exportRun() { return *m_export; }
    // Refused while a run of the same kind is going on, and for a notebook that is not in the
    // home list. Nothing happens without a notebook or a folder. Finishes after the run.
    QFuture<void> startImport(const ExchangeRun::Choice &choice);
    QFuture<void> startExport(const ExchangeRun::Choice &choice);
    void pickImportFolder(const std::function<void(const QString &)> &setChosenFolder);
    void pickExportFolder(const std::function<void(const QString &)> &setChosenFolder);

    // ---- About ----
    QFuture<AppInfo> appInfo() { return m_appInfo.get(); }

    // The help page on the product's web site.
    static QString helpAddress();

Q_SIGNALS:
    // A storage change, an import or an export started or ended.
    void busyChanged();

private:
    QFuture<void> runSyncOf(bool full);
    bool writeSetting(const std::function<void()> &write, const std::function<void()> &restore);
    void reportStorageChoiceError(const std::exception_ptr &error) const;
    void setStorageChanging(bool changing);
    bool refuseWhileChangingStorage() const;
    bool isListedNotebook(const QString &notebookId) const;
    // Refuses a second run of the kind ("导入", "导出") and a run during a storage change; false
    // also without a notebook or a folder.
    bool mayStart(const ExchangeRun &run, const ExchangeRun::Choice &choice, const QString &kind) const;
    void toast(const QString &title, const QString &message) const;

    StorageService &m_storage;
    DatabaseService &m_database;
    HomeController &m_home;
    FontSettingsService &m_fonts;
    SyncService &m_sync;
    Ports m_ports;
    MarkdownImporter m_importer;
    MarkdownExporter m_exporter;
    ExchangeRun *m_import;
    ExchangeRun *m_export;
    AppInfoSource m_appInfo;
    bool m_storageChanging = false;
};
