/*
 * Looks up, creates, renames, deletes and merges tags, together with the note links that hang on
 * them. Both public merges run through mergeTags(), where forSync decides whether unpushed tags
 * may be kept and whether removed ids leave tombstones. Operations of several statements use a
 * WriteScope, so they join the caller's transaction, and an exception before commit() undoes only
 * a transaction the scope began.
 */
#include "store/TagRepository.h"

#include "store/Clock.h"
#include "store/Ids.h"
#include "store/Pinyin.h"
#include "store/SqlSupport.h"
#include "store/StatementCache.h"
#include "store/SyncState.h"
#include "store/Tombstones.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <QDebug>

#include <algorithm>

namespace {

std::optional<QString> findTagIdByName(SQLite::Database &db, const QString &name)
{
    SQLite::Statement query(db, "SELECT id FROM tags WHERE name = ? LIMIT 1");
    bindText(query, 1, name);
    if (!query.executeStep())
        return std::nullopt;
    return columnText(query, 0);
}

void execWithIds(SQLite::Database &db, const char *sql, const QVariantList &values)
{
    SQLite::Statement stmt(db, sql);
    bindValues(stmt, values);
    stmt.exec();
}

} // namespace

namespace {

bool mergeTags(SQLite::Database &db, const QString &preferredId, const QString &name, MergedTagIds *mergedIds,
               StatementCache *cache, bool forSync)
{
    QStringList ids;
    QSet<QString> unpushed;
    {
        // The inner block ends this read before the writes start: leaving it resets a cached
        // statement or destroys a private one.
        CachedStatement query(db, cache, "SELECT id, sync_state FROM tags WHERE name = ?");
        bindText(*query, 1, name);
        while (query->executeStep()) {
            ids.append(columnText(*query, 0));
            if (query->getColumn(1).getInt() == toInt(SyncState::neverPushed))
                unpushed.insert(ids.last());
        }
    }
    if (!preferredId.isEmpty()) {
        // The preferred id takes part even when no row of this name has it, and it counts as known
        // to the server. With one local tag "b" and preferred id "a", two ids remain and the merge
        // goes ahead.
        ids.append(preferredId);
        unpushed.remove(preferredId);
    }
    ids = distinctValues(ids);
    // A single id is either the preferred one or the only tag of the name, so there is nothing to
    // move and the answer is true.
    if (ids.size() <= 1)
        return true;

    QString kept;
    if (ids.contains(kConflictTagId)) {
        kept = kConflictTagId;
    } else {
        // With "a" unpushed and "b" and "c" pushed, a sync merge chooses among "b" and "c" and
        // keeps "b", while an ordinary merge keeps "a".
        QStringList candidates;
        for (const QString &id : std::as_const(ids)) {
            if (!forSync || !unpushed.contains(id))
                candidates.append(id);
        }
        // Reached in a sync merge without a preferred id when every tag of the name is still
        // unpushed; the smallest of them is then kept.
        if (candidates.isEmpty())
            candidates = ids;
        kept = *std::min_element(candidates.cbegin(), candidates.cend());
    }

    WriteScope scope(db);
    QStringList removed;
    for (const QString &id : std::as_const(ids)) {
        if (id == kept)
            continue;
        // OR IGNORE skips a link whose move would break a uniqueness constraint. Such a link stays
        // under the old id, so the delete that follows is needed to remove it.
        execWithIds(db, stateSql<"UPDATE OR IGNORE note_tags SET tag_id = ?, sync_state = {neverPushed}, version = 0 "
                                 "WHERE tag_id = ?">(),
                    {kept, id});
        execWithIds(db, "DELETE FROM note_tags WHERE tag_id = ?", {id});
        // The kept id may be a preferred id that has no row in tags yet; the merge does not insert
        // one.
        execWithIds(db, "DELETE FROM tags WHERE id = ?", {id});
        // Links held for the removed tag follow too, otherwise a later restore or release by the
        // kept id would miss them.
        moveHeldLinks(db, id, kept);
        // The server holds this id: without a tombstone it would keep a second tag of the name.
        if (forSync && !unpushed.contains(id))
            execWithIds(db,
                        "INSERT INTO sync_deletions (item_type, item_uuid, deleted_at) SELECT 'tag', ?, ? "
                        "WHERE NOT EXISTS (SELECT 1 FROM sync_deletions WHERE item_type = 'tag' AND item_uuid = ?)",
                        {id, nowMs(), id});
        removed.append(id);
    }
    // A link that now exists under the kept tag must not be deleted again by an older tombstone.
    execWithIds(db,
                "DELETE FROM sync_deletions WHERE item_type = 'note_tag' AND extra_uuid = ? "
                "AND item_uuid IN (SELECT note_id FROM note_tags WHERE tag_id = ?)",
                {kept, kept});
    scope.commit();

    // The map changes only after the writes have succeeded. Earlier entries are redirected so that
    // one lookup is enough: if it holds x -> b and b now gives way to a, it ends with x -> a and b
    // -> a.
    if (mergedIds) {
        for (const QString &id : std::as_const(removed)) {
            for (auto it = mergedIds->begin(); it != mergedIds->end(); ++it) {
                if (it.value() == id)
                    it.value() = kept;
            }
            mergedIds->insert(id, kept);
        }
    }

    qInfo().noquote() << QStringLiteral("合并同名标签「%1」：保留 %2，去掉 %3 行").arg(name, kept).arg(removed.size());
    return preferredId.isEmpty() || kept == preferredId;
}

} // namespace

bool mergeSameNameTags(SQLite::Database &db, const QString &preferredId, const QString &name, MergedTagIds *mergedIds,
                       StatementCache *cache)
{
    return mergeTags(db, preferredId, name, mergedIds, cache, false);
}

bool mergeSameNameTagsForSync(SQLite::Database &db, const QString &preferredId, const QString &name,
                              MergedTagIds *mergedIds, StatementCache *cache)
{
    return mergeTags(db, preferredId, name, mergedIds, cache, true);
}

QList<Tag> TagRepository::getTagsWithCounts()
{
    // The LEFT JOIN keeps tags without notes, and COUNT(dt.note_id) skips the NULL they get, so
    // their count is 0.
    SQLite::Statement query(m_db, "SELECT t.id, t.name, t.name_pinyin, COUNT(dt.note_id) as diary_count FROM tags t "
                                  "LEFT JOIN note_tags dt ON t.id = dt.tag_id GROUP BY t.id "
                                  "ORDER BY t.name_pinyin ASC, t.name ASC");
    QList<Tag> out;
    while (query.executeStep())
        out.append(Tag::fromRow(query));
    return out;
}

QString TagRepository::getOrCreateTag(const QString &name)
{
    // Opened before the lookup, so that no other writer can add the name between the check and the
    // insert. The early return has written nothing and needs no commit.
    WriteScope scope(m_db);
    if (auto existing = findTagIdByName(m_db, name))
        return *existing;
    const QString id = newId();
    const qint64 now = nowMs();
    execWithIds(m_db,
                stateSql<"INSERT OR IGNORE INTO tags (id, name, name_pinyin, sync_state, created_at, updated_at) "
                         "VALUES (?, ?, ?, {neverPushed}, ?, ?)">(),
                {id, name, pinyinSortKey(name), now, now});
    // The insert may have been ignored, so the id is read back by name instead of assuming that
    // the new one was stored.
    const QString result = findTagIdByName(m_db, name).value_or(id);
    scope.commit();
    return result;
}

void TagRepository::renameTag(const QString &tagId, const QString &name)
{
    // A tag the server has never seen stays neverPushed; any other state becomes changed. Another
    // tag that already has the new name is not looked for here; joining the two is the work of
    // mergeSameNameTags().
    execWithIds(m_db,
                stateSql<"UPDATE tags SET name = ?, name_pinyin = ?, updated_at = ?, "
                         "sync_state = CASE WHEN sync_state = {neverPushed} THEN {neverPushed} ELSE {changed} END "
                         "WHERE id = ?">(),
                {name, pinyinSortKey(name), nowMs(), tagId});
}

void TagRepository::deleteTag(const QString &tagId)
{
    if (isConflictTagId(tagId))
        return;
    WriteScope scope(m_db);
    // The server keeps the tag's links until it accepts the deletion.
    if (::writeTombstone(m_db, QStringLiteral("tag"), tagId, QStringLiteral("tags")))
        holdLinks(m_db, LinkOwner::tag, tagId);
    // The deletes come last because writeTombstone() reads the tag's sync_state and holdLinks()
    // copies its rows from note_tags; after the deletes both would find nothing.
    execWithIds(m_db, "DELETE FROM note_tags WHERE tag_id = ?", {tagId});
    execWithIds(m_db, "DELETE FROM tags WHERE id = ?", {tagId});
    scope.commit();
}

bool TagRepository::mergeSameNameTags(const QString &preferredId, const QString &name)
{
    return ::mergeSameNameTags(m_db, preferredId, name, m_mergedIds);
}

void TagRepository::writeTombstone(const QString &itemType, const QString &id, const QString &table)
{
    ::writeTombstone(m_db, itemType, id, table);
}

void TagRepository::writeNoteTagTombstone(const QString &noteId, const QString &tagId)
{
    ::writeNoteTagTombstone(m_db, noteId, tagId);
}
