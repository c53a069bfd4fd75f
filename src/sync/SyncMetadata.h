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
// Synced notebooks, notes, tags and links to be sent again (resend; versions kept), rows with
// local changes or in conflict as they are, every attachment 10 with version 0 except those
// still to download, tombstones kept, last_server_version 0 (last_sync_at kept); one transaction.
void resetForFullSync(SQLite::Database &db);

} // namespace SyncMetadata
