/*
 * Reads the unsent changes out of the store and packs them into push batches. buildPushBatches
 * calls collectLocalChanges, which runs one collector per kind inside a write scope; each turns
 * rows into SyncChange objects holding the JSON to send and the ids that tie it to the server's
 * results. The changes are then cut into runs in collection order, by count and estimated size,
 * and buildBatchPayload turns each run into a payload with its lookup lists. The collectors leave
 * sync_state as it is, so collecting alone does not count as sending.
 */
#include "sync/SyncChangeCollector.h"

#include "store/Records.h"
#include "store/SqlSupport.h"
#include "store/SyncState.h"
#include "store/Tombstones.h"
#include "sync/SyncProtocol.h"
#include "sync/SyncRowValues.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

namespace {

// A column as sent: NULL as null, numbers as numbers, text as text.
SyncJson columnJson(const SQLite::Statement &q, int index)
{
    // The type comes from the stored value, not from the column's declaration, so text held in a
    // numeric column goes out as a string.
    const SQLite::Column c = q.getColumn(index);
    if (c.isNull())
        return nullptr;
    if (c.isInteger())
        return static_cast<std::int64_t>(c.getInt64());
    if (c.isFloat())
        return c.getDouble();
    return c.getString();
}

std::string textOrEmpty(const SQLite::Statement &q, int index)
{
    const SQLite::Column c = q.getColumn(index);
    return c.isNull() ? std::string() : c.getString();
}

std::int64_t intOr0(const SQLite::Statement &q, int index)
{
    const SQLite::Column c = q.getColumn(index);
    return c.isNull() ? 0 : c.getInt64();
}

std::optional<qint64> optionalInt(const SQLite::Statement &q, int index)
{
    const SQLite::Column c = q.getColumn(index);
    if (c.isNull())
        return std::nullopt;
    return c.getInt64();
}

QString qtext(const SQLite::Statement &q, int index)
{
    return columnText(q, index);
}

// Called once the row is complete, because the estimate is taken from its content. The change is
// moved out and must not be used afterwards.
void finish(SyncChange &change, QList<SyncChange> &out)
{
    change.sizeEstimate = estimateRowJsonSize(change.row);
    out.append(std::move(change));
}

} // namespace

// Sizes a row without serialising it: 2 to start with, key length plus 4 for each entry, then the
// text length or a flat 12 for other values. An id of "ab" and a version of 3 give 2 + (2 + 4 + 2)
// + (7 + 4 + 12) = 33. Escapes are not counted, so this serves for splitting and is not an exact
// length.
qint64 estimateRowJsonSize(const SyncJson &row)
{
    qint64 size = 2;
    if (!row.is_object())
        return size;
    for (const auto &[key, value] : row.items()) {
        size += utf16Length(key) + 4;
        size += value.is_string() ? utf16Length(value.get_ref<const std::string &>()) : 12;
    }
    return size;
}

QList<SyncChange> SyncChangeCollector::collectLocalChanges()
{
    // Reading and writing share one scope: the rebinds come first so that the collectors see their
    // effect, and collectTombstones deletes rows, so commit waits for the last collector.
    WriteScope scope(m_db);
    QList<SyncChange> out;
    bindPendingRebinds(m_db);
    // Deletions first, so that the server numbers them before the rows that follow them here: a
    // tag deleted and made again under its name reaches other devices deleted before it is new.
    collectTombstones(out);
    collectNotebooks(out);
    collectNotes(out);
    collectTags(out);
    collectNoteTags(out);
    collectResources(out);
    scope.commit();
    return out;
}

void SyncChangeCollector::collectNotebooks(QList<SyncChange> &out)
{
    SQLite::Statement q(m_db, stateSql<"SELECT id, title, title_pinyin, parent_id, version, created_at, updated_at "
                                       "FROM folders WHERE sync_state != {synced}">());
    while (q.executeStep()) {
        SyncChange c;
        c.table = QStringLiteral("folders");
        c.row = SyncJson::object();
        c.row["id"] = columnJson(q, 0);
        c.row["title"] = columnJson(q, 1);
        c.row["title_pinyin"] = textOrEmpty(q, 2);
        c.row["parent_id"] = columnJson(q, 3);
        c.row["version"] = intOr0(q, 4);
        c.row["created_at"] = columnJson(q, 5);
        c.row["updated_at"] = columnJson(q, 6);
        c.notebookId = qtext(q, 0);
        // Kept beside the row as the value sent, so that an edit made during the push can be told
        // from the state the server confirmed; NULL records nothing.
        c.updatedAt = optionalInt(q, 6);
        finish(c, out);
    }
}

void SyncChangeCollector::collectNotes(QList<SyncChange> &out)
{
    // The states are listed rather than excluded, unlike for folders and tags: a note in any other
    // state stays out of the push.
    SQLite::Statement q(m_db, stateSql<"SELECT id, title, title_pinyin, content, folder_id, version, created_at, "
                                       "updated_at FROM notes WHERE sync_state IN ({neverPushed}, {changed}, {resend})">());
    while (q.executeStep()) {
        SyncChange c;
        c.table = QStringLiteral("notes");
        // One string feeds both content and content_hash, so the two agree; NULL content is sent
        // and hashed as empty text.
        const std::string content = textOrEmpty(q, 3);
        c.row = SyncJson::object();
        c.row["id"] = columnJson(q, 0);
        c.row["title"] = columnJson(q, 1);
        c.row["title_pinyin"] = textOrEmpty(q, 2);
        c.row["content"] = content;
        c.row["content_hash"] = SyncRowValues::sha256HexOfUtf8(content).toStdString();
        c.row["folder_id"] = columnJson(q, 4);
        c.row["version"] = intOr0(q, 5);
        c.row["created_at"] = columnJson(q, 6);
        c.row["updated_at"] = columnJson(q, 7);
        c.noteId = qtext(q, 0);
        c.updatedAt = optionalInt(q, 7);
        finish(c, out);
    }
}

void SyncChangeCollector::collectTags(QList<SyncChange> &out)
{
    SQLite::Statement q(m_db, stateSql<"SELECT id, name, name_pinyin, version, created_at, updated_at "
                                       "FROM tags WHERE sync_state != {synced} AND id != ?">());
    // The tag with this id is left out whatever its state. collectNoteTags leaves out its links to
    // match, so no bind names a tag that was held back here.
    bindText(q, 1, kConflictTagId);
    while (q.executeStep()) {
        SyncChange c;
        c.table = QStringLiteral("tags");
        c.row = SyncJson::object();
        c.row["id"] = columnJson(q, 0);
        c.row["name"] = columnJson(q, 1);
        c.row["name_pinyin"] = textOrEmpty(q, 2);
        c.row["version"] = intOr0(q, 3);
        c.row["created_at"] = columnJson(q, 4);
        c.row["updated_at"] = columnJson(q, 5);
        c.tagId = qtext(q, 0);
        c.updatedAt = optionalInt(q, 5);
        finish(c, out);
    }
}

void SyncChangeCollector::collectNoteTags(QList<SyncChange> &out)
{
    SQLite::Statement q(m_db, stateSql<"SELECT note_id, tag_id, version FROM note_tags WHERE sync_state != {synced} "
                                       "AND tag_id != ?">());
    bindText(q, 1, kConflictTagId);
    while (q.executeStep()) {
        SyncChange c;
        c.table = QStringLiteral("note_tags");
        c.row = SyncJson::object();
        c.row["note_id"] = columnJson(q, 0);
        c.row["tag_id"] = columnJson(q, 1);
        c.row["action"] = "bind";
        c.row["version"] = intOr0(q, 2);
        // The pair is what makes buildBatchPayload treat this change as a link; with no
        // tombstoneId set, it lands in bindings.
        c.noteTagPair = NoteTagPair(qtext(q, 0), qtext(q, 1));
        finish(c, out);
    }
}

void SyncChangeCollector::collectResources(QList<SyncChange> &out)
{
    SQLite::Statement q(m_db, stateSql<"SELECT id, filename, file_path, file_size, version FROM resources "
                                       "WHERE sync_state = {metadataToPush}">());
    while (q.executeStep()) {
        SyncChange c;
        c.table = QStringLiteral("resources");
        c.row = SyncJson::object();
        c.row["id"] = columnJson(q, 0);
        c.row["filename"] = columnJson(q, 1);
        c.row["file_path"] = columnJson(q, 2);
        c.row["file_size"] = columnJson(q, 3);
        c.row["mime_type"] = nullptr;
        c.row["version"] = intOr0(q, 4);
        c.attachmentId = qtext(q, 0);
        finish(c, out);
    }
}

void SyncChangeCollector::collectTombstones(QList<SyncChange> &out)
{
    // The deletes wait until the block below has closed its statements, so sync_deletions is not
    // changed while q is still stepping through it.
    QList<qint64> stale;
    {
        SQLite::Statement linkExists(m_db, "SELECT 1 FROM note_tags WHERE note_id = ? AND tag_id = ? LIMIT 1");
        SQLite::Statement q(m_db, "SELECT id, item_type, item_uuid, extra_uuid, deleted_at FROM sync_deletions "
                                  "ORDER BY id");
        while (q.executeStep()) {
            const qint64 tombstoneId = q.getColumn(0).getInt64();
            const QString type = qtext(q, 1);
            const QString item = qtext(q, 2);
            SyncChange c;
            c.tombstoneId = tombstoneId;
            c.row = SyncJson::object();
            // A deletion goes out as a row with empty text fields and is_deleted. Its noteId,
            // tagId and notebookId stay unset, so its result is matched through tombstoneRef and
            // not among the live rows.
            if (type == QLatin1String("note") || type == QLatin1String("tag") || type == QLatin1String("folder")) {
                c.table = type == QLatin1String("note") ? QStringLiteral("notes")
                    : type == QLatin1String("tag")      ? QStringLiteral("tags")
                                                        : QStringLiteral("folders");
                c.row["id"] = columnJson(q, 2);
                c.row[type == QLatin1String("tag") ? "name" : "title"] = "";
                if (type == QLatin1String("note"))
                    c.row["content"] = "";
                c.row["is_deleted"] = true;
                c.row["updated_at"] = columnJson(q, 4);
                c.tombstoneRef = TombstoneRef{tombstoneId, type, item};
            } else if (type == QLatin1String("note_tag")) {
                c.table = QStringLiteral("note_tags");
                c.row["note_id"] = columnJson(q, 2);
                c.row["tag_id"] = columnJson(q, 3);
                c.row["action"] = "unbind";
                // Without a tag id no pair or result key can be formed; the change then carries
                // its tombstoneId alone.
                if (!q.isColumnNull(3)) {
                    const QString tag = qtext(q, 3);
                    linkExists.reset();
                    bindValues(linkExists, {item, tag});
                    if (linkExists.executeStep()) {
                        // The link was added again after its removal.
                        stale.append(tombstoneId);
                        continue;
                    }
                    c.noteTagPair = NoteTagPair(item, tag);
                    c.tombstoneRef = TombstoneRef{tombstoneId, type, item + QLatin1Char('|') + tag};
                }
            } else {
                // A type not named above is neither sent nor deleted; its tombstone stays in the
                // table.
                continue;
            }
            finish(c, out);
        }
    }
    if (!stale.isEmpty()) {
        SQLite::Statement del(m_db, "DELETE FROM sync_deletions WHERE id = ?");
        for (qint64 id : std::as_const(stale)) {
            del.reset();
            bindValues(del, {id});
            del.exec();
        }
    }
}

QList<PushBatch> SyncChangeCollector::buildPushBatches()
{
    const QList<SyncChange> changes = collectLocalChanges();
    QList<PushBatch> batches;
    QList<SyncChange> run;
    qint64 sum = 0;
    for (const SyncChange &change : changes) {
        // An empty run takes any change, so one above kMaxBatchEstimate travels alone instead of
        // blocking the rest. If the limit were 100, sizes 60, 30 and 20 would put 60 + 30 = 90 in
        // the first batch, and 20 would open the next because 110 is too much.
        const bool joins = run.isEmpty()
            || (run.size() < kMaxChangesPerBatch && sum + change.sizeEstimate <= kMaxBatchEstimate);
        if (!joins) {
            batches.append(buildBatchPayload(run));
            run.clear();
            sum = 0;
        }
        run.append(change);
        sum += change.sizeEstimate;
    }
    // The loop closes a run only when another change arrives, so the last run is added here; no
    // changes give no batches.
    if (!run.isEmpty())
        batches.append(buildBatchPayload(run));
    return batches;
}

PushBatch SyncChangeCollector::buildBatchPayload(const QList<SyncChange> &changes)
{
    PushBatch batch;
    batch.payload = SyncJson::object();
    // Creates all five lists up front, so a kind without changes is sent as an empty array.
    for (const char *list : {"folders", "notes", "tags", "note_tags", "resources"})
        batch.payload[list] = SyncJson::array();
    for (const SyncChange &c : changes) {
        batch.payload[c.table.toStdString()].push_back(c.row);
        if (c.notebookId)
            batch.notebookIds.append(*c.notebookId);
        if (c.noteId)
            batch.noteIds.append(*c.noteId);
        if (c.tagId)
            batch.tagIds.append(*c.tagId);
        if (c.attachmentId)
            batch.attachmentIds.append(*c.attachmentId);
        if (c.noteTagPair) {
            if (c.tombstoneId)
                batch.unbindings.append(*c.noteTagPair);
            else
                batch.bindings.append(*c.noteTagPair);
        }
        if (c.tombstoneId)
            batch.tombstoneIds.append(*c.tombstoneId);
        if (c.tombstoneRef)
            batch.tombstoneRefs.append(*c.tombstoneRef);
        if (c.updatedAt) {
            // Only notebooks, notes and tags set updatedAt, each with just one of these ids, so
            // the key is unambiguous. Tombstones, links and resources add no entry.
            const QString key = c.notebookId ? *c.notebookId : c.noteId ? *c.noteId : c.tagId.value_or(QString());
            batch.sentUpdatedAt.insert(key, *c.updatedAt);
        }
    }
    return batch;
}
