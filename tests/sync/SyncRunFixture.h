#pragma once

#include "support/AwaitFuture.h"
#include "core/Async.h"
#include "core/ConfigService.h"
#include "core/CredentialStore.h"
#include "core/StorageService.h"
#include "store/DatabaseService.h"
#include "store/Records.h"
#include "support/FakePlatform.h"
#include "support/SyncPeer.h"
#include "support/TestDataLocation.h"
#include "sync/HomeListsReloader.h"
#include "sync/SyncService.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

inline const QString kSyncPassword = QStringLiteral("Pw-同步-9f3Kq");

class MemoryCredentials : public CredentialStore
{
public:
    std::optional<QString> read(const QString &key) override
    {
        auto it = m_secrets.constFind(key);
        return it == m_secrets.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    void write(const QString &key, const QString &secret) override { m_secrets.insert(key, secret); }
    void remove(const QString &key) override { m_secrets.remove(key); }

private:
    QHash<QString, QString> m_secrets;
};

class CountingHome : public HomeListsReloader
{
public:
    int reloads = 0;
    QFuture<void> reloadLists() override
    {
        ++reloads;
        return readyFuture();
    }
};

// One device: its own storage root with diary.db and cfg.json, its database service and its
// sync service pointed at a peer.
class SyncDevice
{
public:
    // In a folder of its own, or in root when given (a device whose store is already there).
    explicit SyncDevice(const QString &serverUrl, const QString &password = kSyncPassword,
                        const QString &root = QString());
    ~SyncDevice();

    bool sync(bool full = false) { return awaitFutureInLoop(service->runSync(full), 60000); }

    // Raw SQL on the device's store (through the worker).
    int exec(const QString &sql, const QVariantList &args = {});
    QVariant value(const QString &sql, const QVariantList &args = {});
    qint64 count(const QString &sql, const QVariantList &args = {});
    QString text(const QString &sql, const QVariantList &args = {}) { return value(sql, args).toString(); }

    // Edits as the screens make them.
    QString createNote(const QString &title, const QString &content, const QStringList &tags = {},
                       const QString &notebookId = kDefaultNotebookId);
    void editNote(const QString &id, const QString &content, const std::optional<QStringList> &tags = std::nullopt);
    void deleteNote(const QString &id);
    void setTags(const QString &noteId, const QStringList &tags);
    QString createNotebook(const QString &title);
    std::optional<Note> note(const QString &id);
    QStringList tagNames(const QString &noteId);
    // Marks every row synced (as after an earlier sync that this test does not need).
    void markAllSynced();

    // A storage root under the device's directory and the attachment file phases of a run.
    void enableFiles();
    // Stores the bytes as the editor does (file and resources row); gives "attachment/...".
    QString addAttachment(const QByteArray &bytes, const QString &extension);
    // The file a stored path names, and its bytes (empty when there is none).
    QString fileOf(const QString &link) const;
    QByteArray fileBytes(const QString &link) const;

    QStringList logLines() const { return service->log().lines(); }
    bool logHas(const QString &line) const { return logLines().contains(line); }
    bool logHasPrefix(const QString &prefix) const;

    QTemporaryDir dir;
    QString root; // dir, or the folder given
    TestDataLocation location;
    std::unique_ptr<DatabaseService> db;
    std::shared_ptr<MemoryCredentials> credentials = std::make_shared<MemoryCredentials>();
    std::unique_ptr<ConfigService> config;
    std::unique_ptr<SyncService> service;
    std::unique_ptr<StorageService> storage;
    CountingHome home;
};

// The clock every device and store reads: starts at a fixed time, one millisecond later at each read.
class SteppingClock
{
public:
    SteppingClock();
    ~SteppingClock();
    void advance(qint64 ms) { m_now += ms; }
    // Back to the fixed start.
    static void restart();

private:
    static std::atomic<qint64> m_now;
};

// A peer on loopback that wants the sync password, and a check after every test that no log
// line (sync log or debug output) holds the password.
class SyncRunTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new device synced against the peer; it lives until the end of the test.
    SyncDevice &device();
    // The same with a storage root of its own whose attachment files travel.
    SyncDevice &deviceWithFiles();
    // A fetch fault that answers with empty lists (as if another client pushed after the fetch).
    static SyncPeer::Fault emptyFetch();
    static SyncPeer::Fault passThrough() { return SyncPeer::Fault{}; }

    SteppingClock clock;
    CapturedLog debugLog;
    SyncPeer peer;
    std::vector<std::unique_ptr<SyncDevice>> devices;
};
