#pragma once

#include <SQLiteCpp/Database.h>

#include <QString>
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

// The token of the push lock this device holds, kept while it is held so that a run after a
// crash or a failed release gives it back instead of waiting for it. Stored beside the tombstones
// as a row of its own item type, which is never sent.
std::optional<QString> readPushLockToken(SQLite::Database &db);
// Replaces the kept token; an empty token forgets it.
void savePushLockToken(SQLite::Database &db, const QString &token);

} // namespace SyncMetadata
