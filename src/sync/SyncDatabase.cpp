#include "sync/SyncDatabase.h"

#include "store/DatabaseService.h"
#include "store/Tombstones.h"
#include "sync/PushResultApplier.h"
#include "sync/SyncChangeCollector.h"
#include "sync/SyncMetadata.h"

#include <SQLiteCpp/Transaction.h>

namespace {

// Each fetch window rewrites the index pages its rows land on, megabytes of WAL per window.
// Checkpointing every 1,000 pages (SQLite's default) copies and syncs the same pages again and
// again; while the windows run the WAL is checkpointed after this many pages instead.
constexpr int kFetchCheckpointPages = 16384;
constexpr int kUsualCheckpointPages = 1000;
// Afterwards the grown WAL file is cut back to this size when it is next reset.
constexpr int kUsualWalBytes = 16 * 1024 * 1024;

void setCheckpointPages(SQLite::Database &db, int pages)
{
    db.exec("PRAGMA wal_autocheckpoint = " + std::to_string(pages));
    if (pages == kUsualCheckpointPages) {
        SQLite::Statement limit(db, "PRAGMA journal_size_limit = " + std::to_string(kUsualWalBytes));
        while (limit.executeStep()) {
        }
    }
}

} // namespace

QFuture<qint64> SyncDatabase::readLastServerVersion()
{
    return m_db.run([](SQLite::Database &db) { return SyncMetadata::readLastServerVersion(db); });
}

QFuture<std::optional<qint64>> SyncDatabase::readLastSyncAt()
{
    return m_db.run([](SQLite::Database &db) { return SyncMetadata::readLastSyncAt(db); });
}

QFuture<void> SyncDatabase::saveSyncMetadata(qint64 version, qint64 timeMs)
{
    return m_db.run([=](SQLite::Database &db) { SyncMetadata::saveSyncMetadata(db, version, timeMs); });
}

QFuture<void> SyncDatabase::resetForFullSync()
{
    return m_db.run([](SQLite::Database &db) { SyncMetadata::resetForFullSync(db); });
}

QFuture<std::optional<QString>> SyncDatabase::readPushLockToken()
{
    return m_db.run([](SQLite::Database &db) { return SyncMetadata::readPushLockToken(db); });
}

QFuture<void> SyncDatabase::savePushLockToken(QString token)
{
    return m_db.run([token](SQLite::Database &db) { SyncMetadata::savePushLockToken(db, token); });
}

QFuture<QList<PushBatch>> SyncDatabase::buildPushBatches()
{
    return m_db.run([](SQLite::Database &db) { return SyncChangeCollector(db).buildPushBatches(); });
}

QFuture<SyncApplyOutcome> SyncDatabase::applyFetchedWindow(ServerChanges changes, qint64 toVersion, qint64 timeMs)
{
    DatabaseService *service = &m_db;
    auto window = std::make_shared<const ServerChanges>(std::move(changes));
    return m_db.run([service, window, toVersion, timeMs](SQLite::Database &db) {
        const ServerChanges &changes = *window;
        SyncApplyOutcome outcome;
        setCheckpointPages(db, kFetchCheckpointPages);
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
        // Merged tag ids are kept only when the transaction commits.
        MergedTagIds merged = service->mergedTagIds();
        FetchApplier applier(db, &merged, outcome.conflictList, outcome.notices, &service->keptStatements());
        outcome.conflicts = applier.applyFetchedChanges(changes);
        SyncMetadata::saveSyncMetadata(db, toVersion, timeMs);
        tx.commit();
        service->mergedTagIds() = std::move(merged);
        return outcome;
    });
}

QFuture<void> SyncDatabase::endFetchWindows()
{
    return m_db.run([](SQLite::Database &db) { setCheckpointPages(db, kUsualCheckpointPages); });
}

QFuture<void> SyncDatabase::settleNotebookDeletions()
{
    return m_db.run([](SQLite::Database &db) { ::settleNotebookDeletions(db); });
}

QFuture<void> SyncDatabase::endRun()
{
    m_db.run([](SQLite::Database &db) { setCheckpointPages(db, kUsualCheckpointPages); });
    return m_db.dropKeptStatements();
}

QFuture<SyncApplyOutcome> SyncDatabase::applyPushResults(const PushBatch &batch, const SyncJson &results)
{
    DatabaseService *service = &m_db;
    return m_db.run([service, batch, results](SQLite::Database &db) {
        SyncApplyOutcome outcome;
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
        // Merged tag ids are kept only when the transaction commits.
        MergedTagIds merged = service->mergedTagIds();
        PushResultApplier applier(db, &merged, outcome.conflictList, outcome.notices);
        outcome.conflicts = applier.applyPushResults(batch, results);
        outcome.unanswered = applier.unanswered();
        tx.commit();
        service->mergedTagIds() = std::move(merged);
        return outcome;
    });
}
