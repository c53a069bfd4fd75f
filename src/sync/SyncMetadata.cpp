#include "sync/SyncMetadata.h"

#include "store/SqlSupport.h"
#include "store/SyncState.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

namespace SyncMetadata {

qint64 readLastServerVersion(SQLite::Database &db)
{
    SQLite::Statement q(db, "SELECT last_server_version FROM sync_metadata WHERE id = 1");
    if (!q.executeStep() || q.isColumnNull(0))
        return 0;
    return q.getColumn(0).getInt64();
}

std::optional<qint64> readLastSyncAt(SQLite::Database &db)
{
    SQLite::Statement q(db, "SELECT last_sync_at FROM sync_metadata WHERE id = 1");
    if (!q.executeStep() || q.isColumnNull(0))
        return std::nullopt;
    return q.getColumn(0).getInt64();
}

void saveSyncMetadata(SQLite::Database &db, qint64 version, qint64 timeMs)
{
    SQLite::Statement q(db, "INSERT OR REPLACE INTO sync_metadata (id, last_server_version, last_sync_at) "
                            "VALUES (1, ?, ?)");
    bindValues(q, {version, timeMs});
    q.exec();
}

void resetForFullSync(SQLite::Database &db)
{
    WriteScope scope(db);
    db.exec(stateSql<"UPDATE folders SET sync_state = {neverPushed}, version = 0">());
    db.exec(stateSql<"UPDATE notes SET sync_state = {neverPushed}, version = 0">());
    db.exec(stateSql<"UPDATE tags SET sync_state = {neverPushed}, version = 0">());
    db.exec(stateSql<"UPDATE note_tags SET sync_state = {neverPushed}, version = 0">());
    db.exec(stateSql<"UPDATE resources SET sync_state = {metadataToPush}, version = 0">());
    db.exec("DELETE FROM sync_deletions");
    db.exec("UPDATE sync_metadata SET last_server_version = 0 WHERE id = 1");
    scope.commit();
}

} // namespace SyncMetadata
