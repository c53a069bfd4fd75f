/*
 * Applies one window of server changes to the local store inside a single write scope.
 * ServerChanges sorts the response into rows by table, and applyFetchedChanges passes them to one
 * method per table, in an order in which later rows can rely on earlier ones. Each method checks
 * the ids, looks up the local row and lets the server win unless a pending local change is newer
 * or a deletion made here still waits. Notes whose text or attachments changed are gathered on the
 * way, and their attachment links are rebuilt at the end. SQL runs through a shared statement
 * cache, so reads are reset before a statement is used again.
 */
#include "sync/FetchApplier.h"

#include "store/Pinyin.h"
#include "store/Records.h"
#include "store/ResourceMerge.h"
#include "store/ResourceRepository.h"
#include "store/SqlSupport.h"
#include "store/SyncState.h"
#include "store/Tombstones.h"
#include "sync/ConflictMerger.h"
#include "sync/SyncRowValues.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <type_traits>

using namespace SyncRowValues;

namespace {

// What the apply methods need to know of a stored row. readLocal fills only the state and the
// time; version and filePath are set by applyServerResource alone.
struct LocalRow
{
    SyncState syncState = SyncState::synced;
    qint64 updatedAt = 0;
    qint64 version = 0;
    QString filePath;
};

// sync_state and updated_at of the row with the id.
std::optional<LocalRow> readLocal(SQLite::Statement &q, const QString &id)
{
    bindText(q, 1, id);
    if (!q.executeStep())
        return std::nullopt;
    LocalRow r;
    // A NULL state counts as synced, so the server's row may replace it.
    r.syncState = q.isColumnNull(0) ? SyncState::synced : static_cast<SyncState>(q.getColumn(0).getInt());
    r.updatedAt = q.isColumnNull(1) ? 0 : q.getColumn(1).getInt64();
    // The statement comes from the cache and outlives this call; the reset ends its read and
    // leaves it ready for the next id.
    q.reset();
    return r;
}

// A local note as the fetch compares it; its content as stored (UTF-8).
struct LocalNote
{
    SyncState syncState = SyncState::synced;
    qint64 updatedAt = 0;
    qint64 version = 0;
    std::string contentUtf8;
};

// The server's updated_at for comparisons, 0 when missing.
qint64 serverUpdatedAt(const SyncJson &row)
{
    return readPositiveInt(row, "updated_at").value_or(0);
}

// Decides whether a local edit survives a server deletion. The comparison is strict: a pending row
// edited at 100 survives a deletion stamped 99, but not one stamped 100. A deletion without a time
// counts as 0 and loses to a pending row with a positive time.
bool isLocalNewer(const LocalRow &local, const SyncJson &row)
{
    return !isSettled(local.syncState) && serverUpdatedAt(row) < local.updatedAt;
}

template <typename Json>
void appendObjects(Json &&data, const char *key, SyncJson &out)
{
    // A missing key or one that is not an array adds nothing, and elements that are not objects
    // are dropped without a notice.
    const auto it = data.find(key);
    if (it == data.end() || !it->is_array())
        return;
    for (auto &item : *it) {
        if (item.is_object()) {
            // The constness of the document decides: rows of a const one are copied, rows of any
            // other are moved out, which spares copying long note texts.
            if constexpr (std::is_const_v<std::remove_reference_t<Json>>)
                out.push_back(item);
            else
                out.push_back(std::move(item));
        }
    }
}

template <typename Json>
ServerChanges changesOf(Json &&data)
{
    ServerChanges c;
    if (!data.is_object())
        return c;
    appendObjects(data, "folders", c.folders);
    appendObjects(data, "tags", c.tags);
    appendObjects(data, "notes", c.notes);
    appendObjects(data, "note_tags", c.noteTags);
    appendObjects(data, "resources", c.resources);
    return c;
}

} // namespace

ServerChanges ServerChanges::fromResponse(const SyncJson &data)
{
    return changesOf(data);
}

ServerChanges ServerChanges::fromResponse(SyncJson &&data)
{
    // data has a name and is therefore an lvalue here, but not a const one, so appendObjects still
    // moves the rows out. The caller's document is left with hollow rows.
    return changesOf(data);
}

qint64 ServerChanges::rowCount() const
{
    return qint64(folders.size() + tags.size() + notes.size() + noteTags.size() + resources.size());
}

void FetchApplier::skip(const char *table, const QString &reason, const SyncJson &value)
{
    m_notices.append(skippedRowNotice(table, reason, value));
}

std::optional<QString> FetchApplier::checkedId(const SyncJson &row, const char *key, const char *table)
{
    const std::optional<QString> id = text(row, key);
    // A bad id costs only its own row: it is noted and the caller goes on with the next one. An
    // absent key is reported as a null value.
    if (!id || !isServerId(*id)) {
        const auto it = row.find(key);
        skip(table, QString::fromLatin1(key) + QStringLiteral(" 无效"), it == row.end() ? SyncJson() : *it);
        return std::nullopt;
    }
    return id;
}

FetchApplier::FetchApplier(SQLite::Database &db, MergedTagIds *mergedIds, SyncConflictList &conflicts,
                           QStringList &notices, StatementCache *statements)
    : m_db(db), m_mergedIds(mergedIds), m_conflicts(conflicts), m_notices(notices), m_statements(statements)
{
    // Prepared statements belong to one connection, so a cache for another database cannot be used
    // and a private one takes its place.
    if (!m_statements || &m_statements->database() != &db) {
        m_ownStatements = std::make_unique<StatementCache>(db);
        m_statements = m_ownStatements.get();
    }
}

SQLite::Statement &FetchApplier::statement(const char *sql)
{
    return m_statements->get(sql);
}

void FetchApplier::exec(const char *sql, const QVariantList &args)
{
    SQLite::Statement &s = statement(sql);
    bindValues(s, args);
    s.exec();
}

bool FetchApplier::deletionPending(const char *itemType, const QString &id)
{
    // With the flag off no deletion counts as waiting, and a row deleted here is inserted again
    // when the server sends it.
    if (!m_keepPendingDeletions)
        return false;
    SQLite::Statement &q = statement("SELECT 1 FROM sync_deletions WHERE item_type = ? AND item_uuid = ? LIMIT 1");
    bindValues(q, {QString::fromLatin1(itemType), id});
    const bool found = q.executeStep();
    q.reset();
    return found;
}

bool FetchApplier::unbindPending(const QString &noteId, const QString &tagId)
{
    // Unlike deletionPending this ignores m_keepPendingDeletions: a link removed here stays
    // removed while its tombstone waits.
    SQLite::Statement &q = statement("SELECT 1 FROM sync_deletions WHERE item_type = 'note_tag' AND item_uuid = ? "
                                     "AND extra_uuid = ? LIMIT 1");
    bindValues(q, {noteId, tagId});
    const bool found = q.executeStep();
    q.reset();
    return found;
}

bool FetchApplier::noteOrTagDeletionPending()
{
    // Mostly no deletion waits at all: one look per window instead of some per link.
    if (!m_noteOrTagDeletionPending) {
        SQLite::Statement &any =
            statement("SELECT 1 FROM sync_deletions WHERE item_type IN ('note', 'tag') LIMIT 1");
        // The first answer is stored and reused by later calls, so deletions recorded in between
        // are not noticed.
        m_noteOrTagDeletionPending = any.executeStep();
        any.reset();
    }
    return *m_noteOrTagDeletionPending;
}

bool FetchApplier::linkOwnerGone(const QString &noteId, const QString &tagId)
{
    if (!noteOrTagDeletionPending())
        return false;
    const auto missing = [this](const char *sql, const QString &id) {
        SQLite::Statement &q = statement(sql);
        bindText(q, 1, id);
        const bool found = q.executeStep();
        q.reset();
        return !found;
    };
    // Both conditions must hold for the same side: the row is missing and its deletion waits. A
    // note that is merely unknown here gives false, and its link is then stored in the normal way.
    return (missing("SELECT 1 FROM notes WHERE id = ? LIMIT 1", noteId) && deletionPending("note", noteId))
        || (missing("SELECT 1 FROM tags WHERE id = ? LIMIT 1", tagId) && deletionPending("tag", tagId));
}

QString FetchApplier::remapTagId(const QString &id) const
{
    if (!m_mergedIds)
        return id;
    // Ids that were not merged away map to themselves.
    return m_mergedIds->value(id, id);
}

int FetchApplier::applyFetchedChanges(const ServerChanges &changes)
{
    // Everything up to commit belongs to one scope. An exception from a row, such as a failed
    // content hash, leaves before commit is reached, so the window is not committed in part.
    WriteScope scope(m_db);
    int conflicts = 0;
    QSet<QString> changedNotes;
    for (const SyncJson &row : changes.folders)
        applyServerFolder(row);
    // Deletions first: a tag deleted and made again under the same name must not meet itself.
    for (const SyncJson &row : changes.tags) {
        if (isTrueOrOne(row))
            applyServerTag(row);
    }
    for (const SyncJson &row : changes.tags) {
        if (!isTrueOrOne(row))
            applyServerTag(row);
    }
    for (const SyncJson &row : changes.notes)
        conflicts += applyServerNote(row, changedNotes);
    // Links come after tags and notes: applying the tags can add to the merged ids that remapTagId
    // reads, and linkOwnerGone must see the notes of this window as present.
    for (const SyncJson &row : changes.noteTags)
        applyServerNoteTag(row);
    for (const SyncJson &row : changes.resources) {
        // Resources follow the notes because markNotesNamingPath searches the stored contents,
        // which by now include this window's notes.
        const std::optional<QString> path = applyServerResource(row);
        if (path && !path->isEmpty())
            markNotesNamingPath(*path, changedNotes);
    }
    // Runs last, when the window's notes and resources are both stored, so the rebuilt links see
    // the final state of each.
    rebuildChangedNotes(changedNotes);
    scope.commit();
    m_statements->resetAll();
    return conflicts;
}

void FetchApplier::applyServerFolder(const SyncJson &row)
{
    const std::optional<QString> id = checkedId(row, "id", "folders");
    if (!id)
        return;
    const std::optional<LocalRow> local =
        readLocal(statement("SELECT sync_state, updated_at FROM folders WHERE id = ? LIMIT 1"), *id);
    const qint64 version = integerOr0(row, "version");
    if (isTrueOrOne(row)) {
        // The default notebook is never deleted on the server's word, and an unknown notebook
        // leaves nothing to delete.
        if (isDefaultNotebookId(*id) || !local)
            return;
        if (isLocalNewer(*local, row)) {
            // Only the version is taken over; title, time and pending state stay, so the local
            // edit still goes out.
            exec("UPDATE folders SET version = ? WHERE id = ?", {version, *id});
            return;
        }
        // Settled once the fetch has ended (settleNotebookDeletions): notes of this fetch may
        // still move into it, out of it or away, later in this window or in later ones.
        exec("UPDATE folders SET version = ? WHERE id = ?", {version, *id});
        holdNotebookDeletion(m_db, *id);
        return;
    }
    if (!isReferenceOk(row, "parent_id")) {
        skip("folders", QStringLiteral("parent_id 无效"), row.value("parent_id", SyncJson()));
        return;
    }
    // Deleted here and not yet settled with the server: inserting the row would bring the notebook
    // back.
    if (!local && deletionPending("folder", *id))
        return;
    dropNotebookDeletion(m_db, *id);
    const QString title = textOr(row, "title");
    // Shared by both statements below: the insert puts the id in front, the update appends it for
    // the WHERE clause. The order must match both column lists.
    const QVariantList values{title, pinyinSortKey(title), textOrNull(row, "parent_id"), version,
                              timeOrNow(row, "created_at"), timeOrNow(row, "updated_at")};
    if (!local) {
        exec(stateSql<"INSERT INTO folders (id, title, title_pinyin, parent_id, version, created_at, updated_at, "
                      "sync_state) VALUES (?, ?, ?, ?, ?, ?, ?, {synced})">(),
             QVariantList{*id} + values);
    } else if (isSettled(local->syncState) || local->updatedAt < serverUpdatedAt(row)) {
        // The server wins over a settled row at any time, but over a pending one only when it is
        // strictly later. At equal times the local edit is kept, whereas a deletion wins a tie.
        exec(stateSql<"UPDATE folders SET title = ?, title_pinyin = ?, parent_id = ?, version = ?, created_at = ?, "
                      "updated_at = ?, sync_state = {synced} WHERE id = ?">(),
             values + QVariantList{*id});
    } else {
        // The state becomes changed whatever pending state it was: the server evidently holds the
        // row, so it can no longer count as never pushed.
        exec(stateSql<"UPDATE folders SET version = ?, sync_state = {changed} WHERE id = ?">(), {version, *id});
    }
}

void FetchApplier::applyServerTag(const SyncJson &row)
{
    const std::optional<QString> id = checkedId(row, "id", "tags");
    // The conflict tag is the client's own; the server never holds it.
    if (!id || isConflictTagId(*id))
        return;
    const std::optional<LocalRow> local =
        readLocal(statement("SELECT sync_state, updated_at FROM tags WHERE id = ? LIMIT 1"), *id);
    const qint64 version = integerOr0(row, "version");
    if (isTrueOrOne(row)) {
        if (!local)
            return;
        // A pending tag edited after the deletion survives and takes only the server's version, as
        // a notebook does.
        if (isLocalNewer(*local, row)) {
            exec("UPDATE tags SET version = ? WHERE id = ?", {version, *id});
            // The tag stays, so do its links, on the server too.
            rebindLinks(m_db, LinkOwner::tag, *id);
            return;
        }
        // All links of the tag go, whatever their state, before the tag itself. No tombstone is
        // written, since the deletion came from the server.
        exec("DELETE FROM note_tags WHERE tag_id = ?", {*id});
        exec("DELETE FROM tags WHERE id = ?", {*id});
        return;
    }
    if (!local && deletionPending("tag", *id))
        return;
    const QString name = textOr(row, "name");
    // The name has to be settled before the row is written, as a local tag with another id may
    // already bear it. When the merge returns false this row is not stored.
    if (!mergeSameNameTagsForSync(m_db, *id, name, m_mergedIds, m_statements))
        return;
    const QVariantList values{name, pinyinSortKey(name), version, timeOrNow(row, "created_at"),
                              timeOrNow(row, "updated_at")};
    if (!local) {
        exec(stateSql<"INSERT INTO tags (id, name, name_pinyin, version, created_at, updated_at, sync_state) "
                      "VALUES (?, ?, ?, ?, ?, ?, {synced})">(),
             QVariantList{*id} + values);
    } else if (isSettled(local->syncState) || local->updatedAt < serverUpdatedAt(row)) {
        exec(stateSql<"UPDATE tags SET name = ?, name_pinyin = ?, version = ?, created_at = ?, updated_at = ?, "
                      "sync_state = {synced} WHERE id = ?">(),
             values + QVariantList{*id});
    } else {
        // The local name is kept and pushed later on top of the server's version; a tie in time
        // ends here too.
        exec(stateSql<"UPDATE tags SET version = ?, sync_state = {changed} WHERE id = ?">(), {version, *id});
    }
}

int FetchApplier::applyServerNote(const SyncJson &row, QSet<QString> &changedNotes)
{
    const std::optional<QString> id = checkedId(row, "id", "notes");
    if (!id)
        return 0;
    std::optional<LocalNote> local;
    {
        SQLite::Statement &q =
            statement("SELECT sync_state, updated_at, version, content FROM notes WHERE id = ? LIMIT 1");
        bindText(q, 1, *id);
        if (q.executeStep()) {
            LocalNote r;
            r.syncState = q.isColumnNull(0) ? SyncState::synced : static_cast<SyncState>(q.getColumn(0).getInt());
            r.updatedAt = q.isColumnNull(1) ? 0 : q.getColumn(1).getInt64();
            r.version = q.isColumnNull(2) ? 0 : q.getColumn(2).getInt64();
            // The bytes are taken unconverted, so that comparing them with the server's UTF-8
            // needs no decoding in the common, settled case.
            if (!q.isColumnNull(3))
                r.contentUtf8.assign(static_cast<const char *>(q.getColumn(3).getBlob()),
                                     std::size_t(q.getColumn(3).getBytes()));
            local = std::move(r);
        }
        q.reset();
    }
    const qint64 version = integerOr0(row, "version");
    if (isTrueOrOne(row)) {
        if (!local)
            return 0;
        // The same strict rule as isLocalNewer, written out because LocalNote is a type of its
        // own.
        if (!isSettled(local->syncState) && serverUpdatedAt(row) < local->updatedAt) {
            exec("UPDATE notes SET version = ? WHERE id = ?", {version, *id});
            // The note stays, so do its links, on the server too.
            rebindLinks(m_db, LinkOwner::note, *id);
            return 0;
        }
        // Tag links and attachment links go with the note; otherwise they would be left pointing
        // at a missing row.
        exec("DELETE FROM note_tags WHERE note_id = ?", {*id});
        exec("DELETE FROM note_resources WHERE note_id = ?", {*id});
        exec("DELETE FROM notes WHERE id = ?", {*id});
        return 0;
    }
    if (!isReferenceOk(row, "folder_id")) {
        skip("notes", QStringLiteral("folder_id 无效"), row.value("folder_id", SyncJson()));
        return 0;
    }
    // Checked before this row writes anything. A mismatch throws and ends the whole window, unlike
    // a bad id or folder_id, which skips just the one note.
    verifyContentHash(row, QStringLiteral("fetch"));
    if (!local && deletionPending("note", *id))
        return 0;
    // The content goes to the database as the UTF-8 text it arrived in.
    static const std::string noContent;
    const auto contentIt = row.find("content");
    const std::string &content =
        contentIt != row.end() && contentIt->is_string() ? contentIt->get_ref<const std::string &>() : noContent;
    const qint64 createdAt = timeOrNow(row, "created_at");
    const qint64 updatedAt = timeOrNow(row, "updated_at");
    // Binds seven consecutive parameters in the column order both statements share. The insert
    // starts at 2, after the id; the update starts at 1 and leaves 8 for the id.
    const auto writeNote = [&](SQLite::Statement &q, int first) {
        const QString title = textOr(row, "title");
        bindText(q, first, title);
        bindText(q, first + 1, pinyinSortKey(title));
        // The statement keeps only a pointer, so content must stay alive until exec. It refers to
        // the row or to the static empty string, and both outlive the call.
        q.bindNoCopy(first + 2, content);
        bindValue(q, first + 3, textOrNull(row, "folder_id"));
        q.bind(first + 4, static_cast<int64_t>(version));
        q.bind(first + 5, static_cast<int64_t>(createdAt));
        q.bind(first + 6, static_cast<int64_t>(updatedAt));
    };
    if (!local) {
        SQLite::Statement &q = statement(stateSql<"INSERT INTO notes (id, title, title_pinyin, content, folder_id, "
                                                  "version, sync_state, created_at, updated_at) "
                                                  "VALUES (?, ?, ?, ?, ?, ?, {synced}, ?, ?)">());
        bindText(q, 1, *id);
        writeNote(q, 2);
        q.exec();
        changedNotes.insert(*id);
        return 0;
    }
    // An unresolved conflict is left wholly alone, version included, so that the marked text is
    // not overwritten or merged a second time.
    if (local->syncState == SyncState::conflict)
        return 0;
    if (isSettled(local->syncState)) {
        SQLite::Statement &q =
            statement(stateSql<"UPDATE notes SET title = ?, title_pinyin = ?, content = ?, folder_id = ?, "
                               "version = ?, created_at = ?, updated_at = ?, sync_state = {synced} WHERE id = ?">());
        writeNote(q, 1);
        bindText(q, 8, *id);
        q.exec();
        // The same content names the same attachments; a changed attachment marks its notes itself.
        if (local->contentUtf8 != content)
            changedNotes.insert(*id);
        return 0;
    }
    // A pending note already built on this version or a later one has nothing to learn from the
    // row. With local version 4, a row of version 4 is passed over, while version 5 goes on to the
    // comparison below.
    if (local->version >= version)
        return 0;
    // Compared as QStrings, just as mergeNoteConflict does, so both tests agree on whether the
    // contents differ.
    if (QString::fromUtf8(local->contentUtf8) != QString::fromStdString(content))
        return ConflictMerger(m_db, m_mergedIds, m_conflicts).mergeNoteConflict(*id, row, changedNotes,
                                                                                 QStringLiteral("fetch"));
    // Same text on both sides, so no conflict is recorded; title, notebook and times are settled,
    // with the server's times taken when its copy is accepted.
    ConflictMerger(m_db, m_mergedIds, m_conflicts).settleEqualContent(*id, row, true);
    return 0;
}

void FetchApplier::applyServerNoteTag(const SyncJson &row)
{
    const std::optional<QString> noteId = checkedId(row, "note_id", "note_tags");
    if (!noteId)
        return;
    const std::optional<QString> tagId = checkedId(row, "tag_id", "note_tags");
    if (!tagId)
        return;
    // From here on the local tag id is used for lookups and writes; the server's own id serves
    // only to tell whether the link was remapped.
    const QString tag = remapTagId(*tagId);
    if (isConflictTagId(tag))
        return;
    // The server holds the link under a tag merged away here: it travels under the kept tag.
    const bool remapped = tag != *tagId;
    // A link added here since the last push is newer than any deletion the server can hold
    // (a device fetches back its own earlier unbinds); its binding goes out with the next push.
    if (isTrueOrOne(row)) {
        // Only links in state synced or resend are removed. One that is never pushed or changed is
        // not matched and stays.
        SQLite::Statement &del = statement(
            stateSql<"DELETE FROM note_tags WHERE note_id = ? AND tag_id = ? AND sync_state IN ({synced}, {resend})">());
        bindValues(del, {*noteId, tag});
        // The server removed the link under the merged-away id. The tombstone carries the removal
        // over to the kept tag, and is written only when a local link was really deleted.
        if (del.exec() > 0 && remapped)
            writeNoteTagTombstone(m_db, *noteId, tag);
        // Links are held only while a note or tag deletion waits.
        if (noteOrTagDeletionPending())
            dropHeldLink(m_db, *noteId, tag);
    } else if (unbindPending(*noteId, tag)) {
        return;
    } else if (linkOwnerGone(*noteId, tag)) {
        // Its note or tag is deleted here and the deletion not pushed yet: the link waits with it.
        holdLink(m_db, *noteId, tag);
    } else if (remapped) {
        // Version 0 and never pushed make the link go out as a new one under the kept tag. An
        // existing link is left as it is, whatever its state.
        exec(stateSql<"INSERT OR IGNORE INTO note_tags (note_id, tag_id, version, sync_state) "
                      "VALUES (?, ?, 0, {neverPushed})">(),
             {*noteId, tag});
    } else {
        // A binding to be sent again (its note or tag came back from a deletion that other
        // devices applied) stays pending: a device fetches its own earlier pushes.
        exec(stateSql<"INSERT INTO note_tags (note_id, tag_id, version, sync_state) VALUES (?, ?, ?, {synced}) "
                      "ON CONFLICT (note_id, tag_id) DO UPDATE SET version = excluded.version, "
                      "sync_state = CASE WHEN sync_state = {changed} THEN {changed} ELSE {synced} END">(),
             {*noteId, tag, integerOr0(row, "version")});
    }
}

std::optional<QString> FetchApplier::applyServerResource(const SyncJson &row)
{
    const std::optional<QString> id = checkedId(row, "id", "resources");
    if (!id)
        return std::nullopt;
    std::optional<LocalRow> local;
    {
        SQLite::Statement &q = statement("SELECT file_path, version, sync_state FROM resources WHERE id = ? LIMIT 1");
        bindText(q, 1, *id);
        if (q.executeStep()) {
            LocalRow r;
            r.filePath = columnText(q, 0);
            r.version = q.isColumnNull(1) ? 0 : q.getColumn(1).getInt64();
            r.syncState = q.isColumnNull(2) ? SyncState::synced : static_cast<SyncState>(q.getColumn(2).getInt());
            local = r;
        }
    }
    if (isTrueOrOne(row)) {
        // An unknown resource needs no work. For a known one the linking notes are collected, and
        // their links are rebuilt at the end of the window.
        if (local) {
            exec("DELETE FROM resources WHERE id = ?", {*id});
            markNotesLinking(*id);
        }
        return std::nullopt;
    }
    QString path;
    // The first of these keys that holds text supplies the path; the later ones are not looked at.
    for (const char *key : {"file_path", "local_path", "filename"}) {
        if (const std::optional<QString> t = text(row, key)) {
            path = *t;
            break;
        }
    }
    // The path comes from the server and is stored as the file's location, so one that fails the
    // check is noted and never reaches the table.
    if (!isSafeAttachmentPath(path)) {
        skip("resources", QStringLiteral("附件路径无效"), SyncJson(path.toStdString()));
        return std::nullopt;
    }
    // Other rows with this path are dealt with before the write; when the merge returns false the
    // server's row is not stored.
    if (!mergeResourcesWithSamePath(m_db, path, *id, QStringLiteral("file_path"), m_statements))
        return std::nullopt;
    const qint64 size = integerOr0(row, "file_size");
    const qint64 version = integerOr0(row, "version");
    const qint64 createdAt = timeOrNow(row, "created_at");
    const qint64 updatedAt = timeOrNow(row, "updated_at");
    if (!local) {
        // A new resource is only a record at first: fileToDownload marks that its file still has
        // to be fetched.
        exec(stateSql<"INSERT INTO resources (id, filename, file_path, file_size, version, sync_state, created_at, "
                      "updated_at) VALUES (?, ?, ?, ?, ?, {fileToDownload}, ?, ?)">(),
             {*id, path, path, size, version, createdAt, updatedAt});
        return path;
    }
    const bool changed = path != local->filePath;
    const bool pending = local->syncState == SyncState::metadataToPush || local->syncState == SyncState::fileToUpload;
    // A row waiting to send its metadata or file keeps its state, so its own upload is not
    // replaced by a download. Otherwise a new path or a higher version asks for the file: same
    // path, local 3 and server 5 downloads, 5 and 5 only refreshes the metadata.
    const bool download = !pending && (changed || local->version < version);
    exec(download ? stateSql<"UPDATE resources SET filename = ?, file_path = ?, file_size = ?, version = ?, "
                             "created_at = ?, updated_at = ?, sync_state = {fileToDownload} WHERE id = ?">()
                  : "UPDATE resources SET filename = ?, file_path = ?, file_size = ?, version = ?, created_at = ?, "
                    "updated_at = ? WHERE id = ?",
         {path, path, size, version, createdAt, updatedAt, *id});
    // Only a new path can alter which notes refer to the resource, so with the path unchanged no
    // notes are searched.
    if (changed)
        return path;
    return std::nullopt;
}

void FetchApplier::markNotesNamingPath(const QString &path, QSet<QString> &changedNotes)
{
    // instr: the path is matched as it is, with no pattern characters of its own.
    SQLite::Statement &q = statement("SELECT id FROM notes WHERE instr(content, ?) > 0");
    bindText(q, 1, path);
    // A substring match may take in too many notes: "a.png" is also found in "ba.png". That costs
    // only an extra rebuild, which works from the note's text.
    while (q.executeStep())
        changedNotes.insert(columnText(q, 0));
}

void FetchApplier::markNotesLinking(const QString &resourceId)
{
    SQLite::Statement &q = statement("SELECT note_id FROM note_resources WHERE resource_id = ?");
    bindText(q, 1, resourceId);
    // Kept in a member until rebuildChangedNotes, because applyServerResource is not given the set
    // of changed notes.
    while (q.executeStep())
        m_linkingDeleted.insert(columnText(q, 0));
}

void FetchApplier::rebuildChangedNotes(QSet<QString> changedNotes)
{
    // Adds the notes whose attachment was deleted; as a set, a note marked for several reasons is
    // rebuilt once.
    changedNotes.unite(m_linkingDeleted);
    m_linkingDeleted.clear();
    for (const QString &id : std::as_const(changedNotes)) {
        SQLite::Statement &q = statement("SELECT content FROM notes WHERE id = ? LIMIT 1");
        bindText(q, 1, id);
        // A note that was marked but is no longer stored is passed over.
        if (q.executeStep()) {
            // Most notes name no attachment: their links are dropped without decoding the text.
            const SQLite::Column column = q.getColumn(0);
            const std::string_view utf8(static_cast<const char *>(column.getBlob()), std::size_t(column.getBytes()));
            // An empty text stands for a note that names no attachment, so the rebuild leaves it
            // without links. The text must be read before the reset, which ends the validity of
            // the column's bytes.
            const QString content = mayNameAttachments(utf8) ? columnText(q, 0) : QString();
            q.reset();
            rebuildNoteResources(m_db, id, content, QStringLiteral("file_path"), m_statements);
        }
    }
}
