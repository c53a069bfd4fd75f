/*
 * Keeps in sync_deletions what must outlast a change to the rows themselves: tombstones, copies of
 * note-tag links, and markers for links to bind again and notebooks to settle. item_type tells
 * these apart, item_uuid holds the id of the item, and for a link it is the note while extra_uuid
 * is the tag. Held links are copied before the originals are deleted, then put back by
 * restoreHeldLinks() or dropped by releaseHeldLinks(). Apart from settleNotebookDeletions(),
 * functions that run several statements open no transaction, so the caller needs one if they are
 * to succeed or fail together.
 */
#include "store/Tombstones.h"

#include "store/Clock.h"
#include "store/Records.h"
#include "store/SqlSupport.h"
#include "store/SyncState.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <stdexcept>

namespace {

// The SELECT for each (item type, table) pair; table names never come from callers.
const char *stateQueryFor(const QString &itemType, const QString &table)
{
    if (itemType == QLatin1String("folder") && table == QLatin1String("folders"))
        return "SELECT sync_state FROM folders WHERE id = ? LIMIT 1";
    if (itemType == QLatin1String("note") && table == QLatin1String("notes"))
        return "SELECT sync_state FROM notes WHERE id = ? LIMIT 1";
    if (itemType == QLatin1String("tag") && table == QLatin1String("tags"))
        return "SELECT sync_state FROM tags WHERE id = ? LIMIT 1";
    // A pair that does not match, such as "note" with "tags", ends here before any SQL is
    // prepared.
    throw std::invalid_argument("unknown tombstone item type or table");
}

} // namespace

bool writeTombstone(SQLite::Database &db, const QString &itemType, const QString &id, const QString &table)
{
    SQLite::Statement query(db, stateQueryFor(itemType, table));
    bindText(query, 1, id);
    // The row must still exist when this is called, since its state decides the outcome.
    if (!query.executeStep())
        return false;
    // The server has no copy of a neverPushed row, so there is nothing to delete there and the
    // result is false. A NULL state is treated as pushed and does get a tombstone.
    if (!query.isColumnNull(0) && query.getColumn(0).getInt64() == toInt(SyncState::neverPushed))
        return false;
    SQLite::Statement insert(db, "INSERT INTO sync_deletions (item_type, item_uuid, deleted_at) VALUES (?, ?, ?)");
    bindValues(insert, {itemType, id, nowMs()});
    insert.exec();
    return true;
}

void writeNoteTagTombstone(SQLite::Database &db, const QString &noteId, const QString &tagId)
{
    // Written without looking at the link's own state, so the caller decides whether the server
    // needs to hear of it.
    SQLite::Statement insert(
        db, "INSERT INTO sync_deletions (item_type, item_uuid, extra_uuid, deleted_at) VALUES ('note_tag', ?, ?, ?)");
    bindValues(insert, {noteId, tagId, nowMs()});
    insert.exec();
}

void clearNoteTagTombstone(SQLite::Database &db, const QString &noteId, const QString &tagId)
{
    SQLite::Statement del(
        db, "DELETE FROM sync_deletions WHERE item_type = 'note_tag' AND item_uuid = ? AND extra_uuid = ?");
    bindValues(del, {noteId, tagId});
    del.exec();
}

// ---- Held links ----

namespace {

// Notes and tags whose links are to be bound again at the next push (never sent).
const char kRebindNoteType[] = "note_rebind";
const char kRebindTagType[] = "tag_rebind";

void execHeld(SQLite::Database &db, const char *sql, const QVariantList &args)
{
    SQLite::Statement stmt(db, sql);
    bindValues(stmt, args);
    stmt.exec();
}

} // namespace

void holdLinks(SQLite::Database &db, LinkOwner owner, const QString &id)
{
    // Only links in step with the server are copied: of three links in states 0, 1 and 4, the
    // first and the last are held. Links to the conflict tag are left out. Both texts take their
    // arguments in the same order, so one call serves either owner.
    const char *sql = owner == LinkOwner::note
        ? stateSql<"INSERT INTO sync_deletions (item_type, item_uuid, extra_uuid, deleted_at) SELECT ?, note_id, "
                   "tag_id, ? FROM note_tags WHERE note_id = ? AND sync_state IN ({synced}, {resend}) AND tag_id != ?">()
        : stateSql<"INSERT INTO sync_deletions (item_type, item_uuid, extra_uuid, deleted_at) SELECT ?, note_id, "
                   "tag_id, ? FROM note_tags WHERE tag_id = ? AND sync_state IN ({synced}, {resend}) AND tag_id != ?">();
    execHeld(db, sql, {QString::fromLatin1(kHeldNoteTagType), nowMs(), id, kConflictTagId});
}

void restoreHeldLinks(SQLite::Database &db, LinkOwner owner, const QString &id)
{
    // A link comes back as synced with version 0, and only when its note and its tag both exist.
    // OR IGNORE leaves a link that is already there with the state it has.
    const char *sql = owner == LinkOwner::note
        ? stateSql<"INSERT OR IGNORE INTO note_tags (note_id, tag_id, version, sync_state) SELECT h.item_uuid, "
                   "h.extra_uuid, 0, {synced} FROM sync_deletions h WHERE h.item_type = ? AND h.item_uuid = ? "
                   "AND EXISTS (SELECT 1 FROM notes n WHERE n.id = h.item_uuid) "
                   "AND EXISTS (SELECT 1 FROM tags t WHERE t.id = h.extra_uuid)">()
        : stateSql<"INSERT OR IGNORE INTO note_tags (note_id, tag_id, version, sync_state) SELECT h.item_uuid, "
                   "h.extra_uuid, 0, {synced} FROM sync_deletions h WHERE h.item_type = ? AND h.extra_uuid = ? "
                   "AND EXISTS (SELECT 1 FROM notes n WHERE n.id = h.item_uuid) "
                   "AND EXISTS (SELECT 1 FROM tags t WHERE t.id = h.extra_uuid)">();
    execHeld(db, sql, {QString::fromLatin1(kHeldNoteTagType), id});
    // All held rows of the owner go, restored or not, so the note or tag at the other end must be
    // back in its table before this call for the link to return.
    releaseHeldLinks(db, owner, id);
}

void releaseHeldLinks(SQLite::Database &db, LinkOwner owner, const QString &id)
{
    execHeld(db,
             owner == LinkOwner::note ? "DELETE FROM sync_deletions WHERE item_type = ? AND item_uuid = ?"
                                      : "DELETE FROM sync_deletions WHERE item_type = ? AND extra_uuid = ?",
             {QString::fromLatin1(kHeldNoteTagType), id});
}

void holdLink(SQLite::Database &db, const QString &noteId, const QString &tagId)
{
    if (isConflictTagId(tagId))
        return;
    // The existence check keeps repeated calls from adding a second row for the same link, which
    // is why the type and both ids are bound twice.
    execHeld(db,
             "INSERT INTO sync_deletions (item_type, item_uuid, extra_uuid, deleted_at) SELECT ?, ?, ?, ? "
             "WHERE NOT EXISTS (SELECT 1 FROM sync_deletions WHERE item_type = ? AND item_uuid = ? AND extra_uuid = ?)",
             {QString::fromLatin1(kHeldNoteTagType), noteId, tagId, nowMs(), QString::fromLatin1(kHeldNoteTagType),
              noteId, tagId});
}

void dropHeldLink(SQLite::Database &db, const QString &noteId, const QString &tagId)
{
    execHeld(db, "DELETE FROM sync_deletions WHERE item_type = ? AND item_uuid = ? AND extra_uuid = ?",
             {QString::fromLatin1(kHeldNoteTagType), noteId, tagId});
}

void moveHeldLinks(SQLite::Database &db, const QString &fromTagId, const QString &toTagId)
{
    execHeld(db, "UPDATE sync_deletions SET extra_uuid = ? WHERE item_type = ? AND extra_uuid = ?",
             {toTagId, QString::fromLatin1(kHeldNoteTagType), fromTagId});
}

void rebindLinks(SQLite::Database &db, LinkOwner owner, const QString &id)
{
    // A synced link (0) becomes changed (2), while a neverPushed one (1) stays as it is. Only the
    // note's text leaves out the conflict tag, so it takes one argument more than the tag's.
    const char *sql = owner == LinkOwner::note
        ? stateSql<"UPDATE note_tags SET sync_state = CASE WHEN sync_state = {neverPushed} THEN {neverPushed} "
                   "ELSE {changed} END WHERE note_id = ? AND tag_id != ?">()
        : stateSql<"UPDATE note_tags SET sync_state = CASE WHEN sync_state = {neverPushed} THEN {neverPushed} "
                   "ELSE {changed} END WHERE tag_id = ?">();
    if (owner == LinkOwner::note)
        execHeld(db, sql, {id, kConflictTagId});
    else
        execHeld(db, sql, {id});
    // The update above reaches only links present now. The marker lets bindPendingRebinds() also
    // catch those that appear later, such as held links restored as synced.
    const QString type = QString::fromLatin1(owner == LinkOwner::note ? kRebindNoteType : kRebindTagType);
    execHeld(db,
             "INSERT INTO sync_deletions (item_type, item_uuid, deleted_at) SELECT ?, ?, ? "
             "WHERE NOT EXISTS (SELECT 1 FROM sync_deletions WHERE item_type = ? AND item_uuid = ?)",
             {type, id, nowMs(), type, id});
}

void bindPendingRebinds(SQLite::Database &db)
{
    // Works on the links as they stand at this moment, whichever end carries a marker. It has to
    // run before the markers are deleted, because its subqueries read them.
    execHeld(db,
             stateSql<"UPDATE note_tags SET sync_state = {changed} WHERE sync_state != {neverPushed} AND tag_id != ? "
                      "AND (note_id IN (SELECT item_uuid FROM sync_deletions WHERE item_type = ?) "
                      "OR tag_id IN (SELECT item_uuid FROM sync_deletions WHERE item_type = ?))">(),
             {kConflictTagId, QString::fromLatin1(kRebindNoteType), QString::fromLatin1(kRebindTagType)});
    execHeld(db, "DELETE FROM sync_deletions WHERE item_type IN (?, ?)",
             {QString::fromLatin1(kRebindNoteType), QString::fromLatin1(kRebindTagType)});
}

// ---- Held notebook deletions ----

void holdNotebookDeletion(SQLite::Database &db, const QString &notebookId)
{
    // The notebook's own row is untouched; its fate is decided in settleNotebookDeletions().
    // Repeated calls leave a single marker.
    execHeld(db,
             "INSERT INTO sync_deletions (item_type, item_uuid, deleted_at) SELECT ?, ?, ? "
             "WHERE NOT EXISTS (SELECT 1 FROM sync_deletions WHERE item_type = ? AND item_uuid = ?)",
             {QString::fromLatin1(kHeldNotebookDeletionType), notebookId, nowMs(),
              QString::fromLatin1(kHeldNotebookDeletionType), notebookId});
}

void dropNotebookDeletion(SQLite::Database &db, const QString &notebookId)
{
    execHeld(db, "DELETE FROM sync_deletions WHERE item_type = ? AND item_uuid = ?",
             {QString::fromLatin1(kHeldNotebookDeletionType), notebookId});
}

int settleNotebookDeletions(SQLite::Database &db)
{
    const QString type = QString::fromLatin1(kHeldNotebookDeletionType);
    WriteScope scope(db);
    // Notebooks that still hold a note survive this delete. With A empty and B holding three
    // notes, both marked, A goes, B stays and the result is 1.
    SQLite::Statement del(db, "DELETE FROM folders WHERE id IN (SELECT item_uuid FROM sync_deletions WHERE "
                              "item_type = ?) AND NOT EXISTS (SELECT 1 FROM notes WHERE notes.folder_id = folders.id)");
    bindText(del, 1, type);
    const int deleted = del.exec();
    // Marked notebooks still in the table are the ones with notes. Marking them changed sends them
    // to the server again, except that neverPushed ones keep their state.
    execHeld(db,
             stateSql<"UPDATE folders SET sync_state = CASE WHEN sync_state = {neverPushed} THEN {neverPushed} "
                      "ELSE {changed} END WHERE id IN (SELECT item_uuid FROM sync_deletions WHERE item_type = ?)">(),
             {type});
    // The markers go last, since both statements above select by them; the scope keeps all three
    // steps together.
    execHeld(db, "DELETE FROM sync_deletions WHERE item_type = ?", {type});
    scope.commit();
    return deleted;
}
