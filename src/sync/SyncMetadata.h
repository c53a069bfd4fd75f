#pragma once

#include <SQLiteCpp/Database.h>

#include <QtGlobal>

#include <optional>

// The single sync_metadata row (id 1): the server version applied so far and the time of the
// last recorded sync.
namespace SyncMetadata {

// 0 when there is no row or the value is NULL.
qint64 readLastServerVersion(SQLite::Database &db);
// Milliseconds since the epoch; none when there is no row or the value is NULL.
std::optional<qint64> readLastSyncAt(SQLite::Database &db);
void saveSyncMetadata(SQLite::Database &db, qint64 version, qint64 timeMs);
// Every notebook, note, tag and link pending (1, version 0), every attachment 10 with version 0,
// no tombstones, last_server_version 0 (last_sync_at kept); one transaction.
void resetForFullSync(SQLite::Database &db);

} // namespace SyncMetadata
