#pragma once

#include "core/Observable.h"
#include "sync/PushResultApplier.h"
#include "sync/SyncChange.h"
#include "sync/SyncClient.h"
#include "sync/SyncConflict.h"
#include "sync/SyncDatabase.h"
#include "sync/SyncLog.h"
#include "sync/SyncStatus.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class ConfigService;
class DatabaseService;
class HomeListsReloader;
class ScreenWakeLock;
class ServiceRegistry;
class StorageService;
class SyncAttachmentPhase;

// Keeps the local store in step with one sync server: the server address and password, the
// state of the current run as observable values, the sync log, and the run itself (server
// version, fetch windows, push batches under the push lock, attachment phases, metadata, home
// reload, summary). Lives on the UI thread; database work goes to the database service's worker,
// requests through the protocol client.
class SyncService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kFirstWindow = 20;
    static constexpr qint64 kMinWindow = 20;
    static constexpr qint64 kMaxWindow = 2000;
    static constexpr qint64 kProgressIntervalMs = 500;

    SyncService(DatabaseService &database, ConfigService &config, StorageService *storage = nullptr,
                QObject *parent = nullptr);
    ~SyncService() override;

    // Server address as stored, and the sync password in use. A password the credential store
    // cannot give is left empty (logged without the secret).
    void loadSettings();
    // Trimmed, trailing "/" removed; saved through the configuration service (which may throw).
    void setServerUrl(const QString &text);
    // Trimmed; kept in the credential store through the configuration service (which may throw).
    void setPassword(const QString &text);

    // One run; true when it completed, false when it did not start, was stopped or failed.
    QFuture<bool> runSync(bool full = false);
    QFuture<bool> startFullSync() { return runSync(true); }
    void requestStop();
    bool isStopRequested() const { return m_client.isStopRequested(); }
    void throwIfStopRequested() const { m_client.throwIfStopRequested(); }
    // Reads last_sync_at; an empty log gets the line "上次同步：..."; errors are ignored.
    QFuture<void> loadLastSyncTime();
    QFuture<void> refreshHomeLists();

    QString formatNow() const;
    static QString formatTime(const QDateTime &time);
    // "同步完成" with the counts of conflicts, of changes the server did not accept and of
    // attachment files that did not travel.
    static QString outcomeText(int conflicts, int notAccepted, int filesLeft = 0);
    // The outcome line, then "上次同步：<time>" or "尚未同步".
    void writeSyncSummary(int conflicts, bool success, const std::optional<QDateTime> &time,
                          const QString &error = QString(), int notAccepted = 0, int filesLeft = 0);
    // Keeps a push lock token taken anew (after an expiry) for a later run to give back.
    QFuture<void> keepPushLockToken(QString token);
    // An attachment file of this run failed to travel; its row stays pending.
    void countFileLeftBehind() { ++m_filesLeft; }
    // Appends to the sync log with the password masked.
    void appendLog(const QString &line);

    Observable<QString> &serverUrl() { return m_serverUrl; }
    Observable<QString> &password() { return m_password; }
    Observable<bool> &running() { return m_running; }
    Observable<SyncStatus> &status() { return m_status; }
    Observable<QString> &statusText() { return m_statusText; }
    Observable<std::optional<QDateTime>> &lastSyncTime() { return m_lastSyncTime; }
    SyncLog &log() { return m_log; }
    SyncClient &client() { return m_client; }
    DatabaseService &database() { return m_database; }
    ConfigService &config() { return m_config; }
    StorageService *storage() { return m_storage; }

    // The home controller hands itself over (nullptr when it goes).
    void setHomeListsReloader(HomeListsReloader *reloader) { m_home = reloader; }
    // The attachment file transfers; without one a run moves no files.
    void setAttachmentPhase(std::shared_ptr<SyncAttachmentPhase> phase) { m_attachments = std::move(phase); }

private:
    struct Run;
    QFuture<bool> execute(std::shared_ptr<Run> run);
    QFuture<void> runPhases(std::shared_ptr<Run> run);
    QFuture<void> fetchWindows(std::shared_ptr<Run> run);
    QFuture<void> pushBatches(std::shared_ptr<Run> run, QList<PushBatch> batches);
    QFuture<void> uploadAttachments(std::shared_ptr<Run> run);
    QFuture<void> endWithFailure(std::shared_ptr<Run> run, std::exception_ptr error);
    // Acquires the push lock and keeps its token until it is released.
    QFuture<QString> takePushLock();
    // Gives back a lock an earlier run of this device took and never released.
    QFuture<void> releaseKeptPushLock();
    void addOutcome(Run &run, const SyncApplyOutcome &outcome);
    bool progressDue(bool last);
    void enableWakeLock();
    void disableWakeLock();
    void finishRun();

    DatabaseService &m_database;
    ConfigService &m_config;
    StorageService *m_storage;
    SyncDatabase m_store;
    SyncLog m_log;
    SyncClient m_client;

    Observable<QString> m_serverUrl{QString()};
    Observable<QString> m_password{QString()};
    Observable<bool> m_running{false};
    Observable<SyncStatus> m_status{SyncStatus::idle};
    Observable<QString> m_statusText{QString()};
    Observable<std::optional<QDateTime>> m_lastSyncTime{std::nullopt};
    // Shared by the fetch and push progress lines; never reset between runs.
    qint64 m_lastProgressMs = 0;
    // Attachment files of the current run that failed to travel.
    int m_filesLeft = 0;

    HomeListsReloader *m_home = nullptr;
    std::shared_ptr<ScreenWakeLock> m_wakeLock;
    std::shared_ptr<SyncAttachmentPhase> m_attachments;
};

// Builds the sync service from the registered database, configuration and storage services,
// loads its settings and registers it.
SyncService &registerSyncService(ServiceRegistry &registry);
