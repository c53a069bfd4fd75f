#include "store/Tombstones.h"

#include "store/Clock.h"
#include "store/SqlSupport.h"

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
    throw std::invalid_argument("unknown tombstone item type or table");
}

} // namespace

void writeTombstone(SQLite::Database &db, const QString &itemType, const QString &id, const QString &table)
{
    SQLite::Statement query(db, stateQueryFor(itemType, table));
    bindText(query, 1, id);
    if (!query.executeStep())
        return;
    if (!query.isColumnNull(0) && query.getColumn(0).getInt64() == 1)
        return;
    SQLite::Statement insert(db, "INSERT INTO sync_deletions (item_type, item_uuid, deleted_at) VALUES (?, ?, ?)");
    bindValues(insert, {itemType, id, nowMs()});
    insert.exec();
}

void writeNoteTagTombstone(SQLite::Database &db, const QString &noteId, const QString &tagId)
{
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
