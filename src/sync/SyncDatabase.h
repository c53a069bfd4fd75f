#pragma once

#include "sync/FetchApplier.h"
#include "sync/SyncChange.h"
#include "sync/SyncConflict.h"

#include <QFuture>
#include <QList>
#include <QStringList>

#include <optional>

class DatabaseService;

// What applying a fetch window or a batch's push results gave.
struct SyncApplyOutcome
{
    int conflicts = 0;
    SyncConflictList conflictList;
    QStringList notices; // rows skipped as unsafe
    int unanswered = 0;  // pushed changes the server gave no result for
};

// The database side of sync as jobs on the database service's worker; each job is one
// transaction.
class SyncDatabase
{
public:
    explicit SyncDatabase(DatabaseService &db) : m_db(db) {}

    QFuture<qint64> readLastServerVersion();
    QFuture<std::optional<qint64>> readLastSyncAt();
    QFuture<void> saveSyncMetadata(qint64 version, qint64 timeMs);
    QFuture<void> resetForFullSync();
    QFuture<std::optional<QString>> readPushLockToken();
    // An empty token forgets the kept one.
    QFuture<void> savePushLockToken(QString token);
    QFuture<QList<PushBatch>> buildPushBatches();
    // Applies the window and records its end (toVersion, timeMs) in the same transaction. The
    // statements stay prepared for the next window until endRun.
    QFuture<SyncApplyOutcome> applyFetchedWindow(ServerChanges changes, qint64 toVersion, qint64 timeMs);
    // Back to the usual checkpoint interval after the fetch windows; the next commit checkpoints.
    QFuture<void> endFetchWindows();
    // After the fetch: notebook deletions held back for their notes go, or yield to the notes
    // still in them.
    QFuture<void> settleNotebookDeletions();
    // Drops what the run kept prepared.
    QFuture<void> endRun();
    QFuture<SyncApplyOutcome> applyPushResults(const PushBatch &batch, const SyncJson &results);

private:
    DatabaseService &m_db;
};
