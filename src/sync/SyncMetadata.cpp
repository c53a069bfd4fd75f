#include "sync/SyncMetadata.h"

#include "store/Clock.h"
#include "store/Records.h"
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
    // Rows edited here keep their state and version: their edits are pushed against the version
    // they were made on, not taken for a conflict with their own older text. Synced rows are sent
    // again unless the server's copy replaces them. Links to the conflict tag, and the tag itself,
    // never travel. Tombstones stay: a deletion not yet pushed is still pushed.
    db.exec(stateSql<"UPDATE folders SET sync_state = {resend} WHERE sync_state = {synced}">());
    db.exec(stateSql<"UPDATE notes SET sync_state = {resend} WHERE sync_state = {synced}">());
    SQLite::Statement tags(db, stateSql<"UPDATE tags SET sync_state = {resend} WHERE sync_state = {synced} "
                                        "AND id != ?">());
    bindText(tags, 1, kConflictTagId);
    tags.exec();
    SQLite::Statement links(db, stateSql<"UPDATE note_tags SET sync_state = {resend} WHERE sync_state = {synced} "
                                         "AND tag_id != ?">());
    bindText(links, 1, kConflictTagId);
    links.exec();
    // A file still to come from the server stays a download; every other row is pushed again.
    db.exec(stateSql<"UPDATE resources SET sync_state = {metadataToPush}, version = 0 "
                     "WHERE sync_state != {fileToDownload}">());
    db.exec("UPDATE sync_metadata SET last_server_version = 0 WHERE id = 1");
    scope.commit();
}

namespace {

const char kPushLockType[] = "push_lock";

} // namespace

std::optional<QString> readPushLockToken(SQLite::Database &db)
{
    SQLite::Statement q(db, "SELECT item_uuid FROM sync_deletions WHERE item_type = ? ORDER BY id DESC LIMIT 1");
    bindText(q, 1, QString::fromLatin1(kPushLockType));
    if (!q.executeStep())
        return std::nullopt;
    return columnText(q, 0);
}

void savePushLockToken(SQLite::Database &db, const QString &token)
{
    WriteScope scope(db);
    SQLite::Statement del(db, "DELETE FROM sync_deletions WHERE item_type = ?");
    bindText(del, 1, QString::fromLatin1(kPushLockType));
    del.exec();
    if (!token.isEmpty()) {
        SQLite::Statement insert(db, "INSERT INTO sync_deletions (item_type, item_uuid, deleted_at) VALUES (?, ?, ?)");
        bindValues(insert, {QString::fromLatin1(kPushLockType), token, nowMs()});
        insert.exec();
    }
    scope.commit();
}

} // namespace SyncMetadata
