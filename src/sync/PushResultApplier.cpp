/*
 * Writes the server's answers to one push batch into the local store, and shapes such answers for
 * the log. applyPushResults finds the entry of a pushed item by its key and hands it to the method
 * for that kind of item, which confirms the row, takes the server's copy or merges the two. An
 * item without an entry is left as it was and counted in m_unanswered. Rejected deletions are
 * undone through FetchApplier, and their links restored, before confirmTombstones clears the
 * tombstones. Notes gathered in changedNotes on the way are rebuilt once, just before the commit.
 */
#include "sync/PushResultApplier.h"

#include "store/Pinyin.h"
#include "store/Records.h"
#include "store/ResourceMerge.h"
#include "store/ResourceRepository.h"
#include "store/SqlSupport.h"
#include "store/SyncState.h"
#include "store/Tombstones.h"
#include "sync/ConflictMerger.h"
#include "sync/FetchApplier.h"
#include "sync/SyncRowValues.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <QDebug>
#include <QHash>

using namespace SyncRowValues;

namespace {

constexpr int kLogEntryChars = 1800;
constexpr size_t kLogListItems = 50;

// Null when the results are no object, the key is absent or its value is not an object, so callers
// need one check only. The pointer leads into results, which must outlive it.
const SyncJson *entryFor(const SyncJson &results, const QString &key)
{
    if (!results.is_object())
        return nullptr;
    const auto it = results.find(key.toStdString());
    if (it == results.end() || !it->is_object())
        return nullptr;
    return &*it;
}

const SyncJson *serverOf(const SyncJson &entry)
{
    const auto it = entry.find("server");
    if (it == entry.end() || !it->is_object())
        return nullptr;
    return &*it;
}

// The updated_at the row carried when it was sent. Without one, confirmVersion marks the row
// synced with no check for later edits.
std::optional<qint64> sentFor(const PushBatch &batch, const QString &id)
{
    const auto it = batch.sentUpdatedAt.constFind(id);
    if (it == batch.sentUpdatedAt.constEnd())
        return std::nullopt;
    return *it;
}

QString statusOf(const SyncJson &entry)
{
    return textOr(entry, "status");
}

void exec(SQLite::Database &db, const char *sql, const QVariantList &args)
{
    SQLite::Statement s(db, sql);
    bindValues(s, args);
    s.exec();
}

// A missing row gives nullopt and a NULL time gives 0. The caller needs the difference: without a
// row there is nothing to update, while 0 simply loses to a positive server time.
std::optional<qint64> localUpdatedAt(SQLite::Database &db, const QString &table, const QString &id)
{
    const char *sql = table == QLatin1String("folders") ? "SELECT updated_at FROM folders WHERE id = ? LIMIT 1"
                                                        : "SELECT updated_at FROM tags WHERE id = ? LIMIT 1";
    SQLite::Statement q(db, sql);
    bindText(q, 1, id);
    if (!q.executeStep())
        return std::nullopt;
    return q.isColumnNull(0) ? 0 : q.getColumn(0).getInt64();
}

// Whose held links a note or tag tombstone settles.
std::optional<LinkOwner> linkOwnerOf(const TombstoneRef &ref)
{
    if (ref.itemType == QLatin1String("note"))
        return LinkOwner::note;
    if (ref.itemType == QLatin1String("tag"))
        return LinkOwner::tag;
    // Other types, such as "folder", own no links, so their tombstones neither restore nor release
    // any.
    return std::nullopt;
}

bool rowExists(SQLite::Database &db, const char *sql, const QString &id)
{
    SQLite::Statement q(db, sql);
    bindText(q, 1, id);
    return q.executeStep();
}

} // namespace

// Works on a copy and shortens only the entry's direct members: a list of 51 items becomes the
// text "[51 项]", one of 50 stays whole, and lists nested deeper are not touched.
SyncJson summarizeForLog(const SyncJson &entry)
{
    if (!entry.is_object())
        return entry;
    SyncJson out = entry;
    for (auto &[key, value] : out.items()) {
        (void)key;
        if (value.is_array() && value.size() > kLogListItems)
            value = QStringLiteral("[%1 项]").arg(value.size()).toStdString();
    }
    return out;
}

QString resultEntryForLog(const SyncJson &entry)
{
    // The replace handler matters: by default dump throws on invalid UTF-8, and a log line must
    // not stop the sync.
    const QString text =
        QString::fromStdString(summarizeForLog(entry).dump(-1, ' ', false, SyncJson::error_handler_t::replace));
    if (text.size() <= kLogEntryChars)
        return text;
    // The number given is the full length: a text of 2000 characters ends as its first 1800
    // followed by "...(截断, 共 2000 字符)".
    return text.left(kLogEntryChars) + QStringLiteral("...(截断, 共 %1 字符)").arg(text.size());
}

// Counts by status and logs everything but "ok". A "delete_rejected" entry therefore lands in
// other, although applyPushResults handles it as a regular answer; values that are not objects are
// not counted at all.
PushTally tallyPushResults(const SyncJson &results, QStringList &logLines)
{
    PushTally tally;
    if (!results.is_object())
        return tally;
    for (const auto &[key, entry] : results.items()) {
        if (!entry.is_object())
            continue;
        const QString status = statusOf(entry);
        const QString k = QString::fromStdString(key);
        if (status == QLatin1String("ok")) {
            ++tally.ok;
        } else if (status == QLatin1String("conflict")) {
            ++tally.conflict;
            logLines.append(QStringLiteral("push 冲突 ") + k + QStringLiteral(": ") + resultEntryForLog(entry));
        } else {
            ++tally.other;
            logLines.append(QStringLiteral("push 异常 ") + k + QStringLiteral(": ") + resultEntryForLog(entry));
        }
    }
    return tally;
}

void PushResultApplier::skip(const char *table, const QString &reason, const SyncJson &value)
{
    m_notices.append(skippedRowNotice(table, reason, value));
}

int PushResultApplier::applyPushResults(const PushBatch &batch, const SyncJson &results)
{
    // One scope spans the whole batch and commits as the last step, so an exception on the way
    // leaves before the commit.
    WriteScope scope(m_db);
    int conflicts = 0;
    QSet<QString> changedNotes;
    m_unanswered = 0;
    for (const QString &id : batch.notebookIds)
        applyRowPushResult(QStringLiteral("folders"), id, answered(results, id), sentFor(batch, id));
    for (const QString &id : batch.noteIds)
        conflicts += applyNotePushResult(id, answered(results, id), changedNotes, sentFor(batch, id));
    // Tags come before the unbindings: a server name may merge two local tags, and
    // applyNoteTagUnbindResult looks up the surviving id in m_mergedIds.
    for (const QString &id : batch.tagIds)
        applyRowPushResult(QStringLiteral("tags"), id, answered(results, id), sentFor(batch, id));
    for (const NoteTagPair &pair : batch.bindings)
        applyNoteTagBindResult(pair, answered(results, pair.first + QLatin1Char('|') + pair.second));
    for (const NoteTagPair &pair : batch.unbindings)
        applyNoteTagUnbindResult(pair, answered(results, pair.first + QLatin1Char('|') + pair.second));
    for (const QString &id : batch.attachmentIds)
        applyResourcePushResult(id, answered(results, id));

    // The tombstones of these rows are still stored at this point. With the setting left on, the
    // applier would take the deletions as pending and not bring the rows back.
    FetchApplier fetched(m_db, m_mergedIds, m_conflicts, m_notices);
    fetched.setKeepPendingDeletions(false);
    for (const TombstoneRef &ref : batch.tombstoneRefs) {
        // Looked up with entryFor, not answered: confirmTombstones asks for the same keys later,
        // and a missing entry must be counted once.
        const SyncJson *entry = entryFor(results, ref.resultKey);
        if (!entry || statusOf(*entry) != QLatin1String("delete_rejected"))
            continue;
        const SyncJson *server = serverOf(*entry);
        if (!server)
            continue;
        if (ref.itemType == QLatin1String("folder"))
            fetched.applyServerFolder(*server);
        else if (ref.itemType == QLatin1String("tag"))
            fetched.applyServerTag(*server);
        else if (ref.itemType == QLatin1String("note"))
            conflicts += fetched.applyServerNote(*server, changedNotes);
    }
    // The server kept the links of what it did not delete: they come back with it.
    for (const TombstoneRef &ref : batch.tombstoneRefs) {
        const SyncJson *entry = entryFor(results, ref.resultKey);
        if (!entry || statusOf(*entry) != QLatin1String("delete_rejected"))
            continue;
        // Done in a second pass, after the server's rows have been applied, since a link needs
        // both its note and its tag and both deletions may have been rejected in the same batch.
        if (const std::optional<LinkOwner> owner = linkOwnerOf(ref))
            restoreHeldLinks(m_db, *owner, ref.resultKey);
    }
    // Must follow the restore above, because it releases the held links of every settled deletion,
    // rejected ones included.
    confirmTombstones(batch, results);
    fetched.rebuildChangedNotes(changedNotes);
    scope.commit();
    return conflicts;
}

const SyncJson *PushResultApplier::answered(const SyncJson &results, const QString &key)
{
    const SyncJson *entry = entryFor(results, key);
    if (!entry)
        ++m_unanswered;
    return entry;
}

// Stores the new version in any case, but with a sent time marks the row synced only if it has not
// been edited since. Sent at updated_at 100 and edited to 120 while the push ran, the row gets the
// version and keeps its sync_state, so the edit is not taken for pushed.
void PushResultApplier::confirmVersion(const QString &table, const QString &id, qint64 version,
                                       std::optional<qint64> sent)
{
    const char *plain;
    const char *guarded;
    if (table == QLatin1String("folders")) {
        plain = stateSql<"UPDATE folders SET version = ?, sync_state = {synced} WHERE id = ?">();
        guarded = stateSql<"UPDATE folders SET version = ?, "
                           "sync_state = CASE WHEN updated_at = ? THEN {synced} ELSE sync_state END WHERE id = ?">();
    } else if (table == QLatin1String("notes")) {
        plain = stateSql<"UPDATE notes SET version = ?, sync_state = {synced} WHERE id = ?">();
        guarded = stateSql<"UPDATE notes SET version = ?, "
                           "sync_state = CASE WHEN updated_at = ? THEN {synced} ELSE sync_state END WHERE id = ?">();
    } else if (table == QLatin1String("tags")) {
        plain = stateSql<"UPDATE tags SET version = ?, sync_state = {synced} WHERE id = ?">();
        guarded = stateSql<"UPDATE tags SET version = ?, "
                           "sync_state = CASE WHEN updated_at = ? THEN {synced} ELSE sync_state END WHERE id = ?">();
    } else {
        throw std::invalid_argument("confirmVersion: unknown table");
    }
    if (sent)
        exec(m_db, guarded, {version, *sent, id});
    else
        exec(m_db, plain, {version, id});
}

// For notebooks and tags the later updated_at wins. Any status but "ok" is settled this way,
// provided the entry has a server copy and the row still exists here; otherwise nothing is
// written.
void PushResultApplier::applyRowPushResult(const QString &table, const QString &id, const SyncJson *entry,
                                           std::optional<qint64> sent)
{
    if (!entry)
        return;
    const qint64 version = integerOr0(*entry, "version");
    if (statusOf(*entry) == QLatin1String("ok")) {
        confirmVersion(table, id, version, sent);
        return;
    }
    const SyncJson *server = serverOf(*entry);
    if (!server)
        return;
    const std::optional<qint64> local = localUpdatedAt(m_db, table, id);
    if (!local)
        return;
    const qint64 serverTime = readPositiveInt(*server, "updated_at").value_or(0);
    const bool folders = table == QLatin1String("folders");
    // A tie keeps the local row: with 200 on both sides it takes the server's version but stays
    // changed, to be pushed again on top of that version. A server copy without a valid time
    // counts as 0 and so loses to any local time from 0 up.
    if (*local >= serverTime) {
        exec(m_db, folders ? stateSql<"UPDATE folders SET version = ?, sync_state = {changed} WHERE id = ?">()
                           : stateSql<"UPDATE tags SET version = ?, sync_state = {changed} WHERE id = ?">(),
             {version, id});
        return;
    }
    if (folders) {
        // Checked before any write, so a bad reference leaves the whole row, version and state
        // included, as it was.
        if (!isReferenceOk(*server, "parent_id")) {
            skip("folders", QStringLiteral("parent_id 无效"), server->value("parent_id", SyncJson()));
            return;
        }
        // A copy without a title still updates the parent, time and version; the local title and
        // its sort key stay together unchanged.
        const std::optional<QString> title = text(*server, "title");
        if (title) {
            exec(m_db, stateSql<"UPDATE folders SET version = ?, sync_state = {synced}, updated_at = ?, title = ?, "
                                "title_pinyin = ?, parent_id = ? WHERE id = ?">(),
                 {version, serverTime, *title, pinyinSortKey(*title), textOrNull(*server, "parent_id"), id});
        } else {
            exec(m_db, stateSql<"UPDATE folders SET version = ?, sync_state = {synced}, updated_at = ?, parent_id = ? "
                                "WHERE id = ?">(),
                 {version, serverTime, textOrNull(*server, "parent_id"), id});
        }
        return;
    }
    const std::optional<QString> name = text(*server, "name");
    if (!name) {
        exec(m_db, stateSql<"UPDATE tags SET version = ?, sync_state = {synced}, updated_at = ? WHERE id = ?">(),
             {version, serverTime, id});
        return;
    }
    // Another local tag may hold the name already; the two become one first.
    if (!mergeSameNameTagsForSync(m_db, id, *name, m_mergedIds))
        return;
    exec(m_db, stateSql<"UPDATE tags SET version = ?, sync_state = {synced}, updated_at = ?, name = ?, name_pinyin = ? "
                        "WHERE id = ?">(),
         {version, serverTime, *name, pinyinSortKey(*name), id});
}

// Returns what the applier or merger reports as conflicts, for the batch total. Only a note in
// state resend takes the server's copy directly; any other goes through ConflictMerger, so local
// edits are not simply overwritten.
int PushResultApplier::applyNotePushResult(const QString &id, const SyncJson *entry, QSet<QString> &changedNotes,
                                           std::optional<qint64> sent)
{
    if (!entry)
        return 0;
    if (statusOf(*entry) == QLatin1String("ok")) {
        confirmVersion(QStringLiteral("notes"), id, integerOr0(*entry, "version"), sent);
        return 0;
    }
    const SyncJson *server = serverOf(*entry);
    if (!server)
        return 0;
    verifyContentHash(*server, QStringLiteral("push"));
    // A row only sent again after a full sync's reset has no edit of its own: the server's copy
    // replaces it.
    SQLite::Statement state(m_db, "SELECT sync_state FROM notes WHERE id = ? LIMIT 1");
    bindText(state, 1, id);
    if (state.executeStep() && state.getColumn(0).getInt() == toInt(SyncState::resend)) {
        // Ends the SELECT before the applier writes, so no read of notes stays open across the
        // change.
        state.reset();
        FetchApplier fetched(m_db, m_mergedIds, m_conflicts, m_notices);
        fetched.setKeepPendingDeletions(false);
        return fetched.applyServerNote(*server, changedNotes);
    }
    return ConflictMerger(m_db, m_mergedIds, m_conflicts)
        .mergeNoteConflict(id, *server, changedNotes, QStringLiteral("push"));
}

// The link is dropped only when the status is not "ok" and the server's row passes isTrueOrOne.
// Without a server row it stays and counts as synced, with the entry's version or 0.
void PushResultApplier::applyNoteTagBindResult(const NoteTagPair &pair, const SyncJson *entry)
{
    if (!entry)
        return;
    const SyncJson *server = serverOf(*entry);
    if (statusOf(*entry) == QLatin1String("ok") || !server || !isTrueOrOne(*server))
        exec(m_db, stateSql<"UPDATE note_tags SET version = ?, sync_state = {synced} "
                            "WHERE note_id = ? AND tag_id = ?">(),
             {integerOr0(*entry, "version"), pair.first, pair.second});
    else
        exec(m_db, "DELETE FROM note_tags WHERE note_id = ? AND tag_id = ?", {pair.first, pair.second});
}

// Acts on two statuses only: "ok" finishes the removal and "delete_rejected" may undo it. Any
// other answer changes nothing here.
void PushResultApplier::applyNoteTagUnbindResult(const NoteTagPair &pair, const SyncJson *entry)
{
    if (!entry)
        return;
    const QString status = statusOf(*entry);
    if (status == QLatin1String("ok")) {
        // A link added again after its removal is the newer change; it stays.
        exec(m_db, stateSql<"DELETE FROM note_tags WHERE note_id = ? AND tag_id = ? AND sync_state = {synced}">(),
             {pair.first, pair.second});
        return;
    }
    if (status != QLatin1String("delete_rejected"))
        return;
    const SyncJson *server = serverOf(*entry);
    if (server && isTrueOrOne(*server))
        return;
    // The server keeps the link: it comes back here too.
    const QString tag = m_mergedIds ? m_mergedIds->value(pair.second, pair.second) : pair.second;
    // The insert needs both ends present and no conflict tag. The tag is tested under its id after
    // merging, since the pushed id may no longer have a row.
    if (isConflictTagId(tag) || !rowExists(m_db, "SELECT 1 FROM notes WHERE id = ? LIMIT 1", pair.first)
        || !rowExists(m_db, "SELECT 1 FROM tags WHERE id = ? LIMIT 1", tag))
        return;
    // OR IGNORE leaves a link that is already here with its own version and state, so a link added
    // again meanwhile is not marked synced.
    exec(m_db, stateSql<"INSERT OR IGNORE INTO note_tags (note_id, tag_id, version, sync_state) "
                        "VALUES (?, ?, ?, {synced})">(),
         {pair.first, tag, integerOr0(*entry, "version")});
}

// An accepted row goes to fileToUpload, not synced, as the push settles the row and not the file.
// Any other answer makes the server's side count and sets fileToDownload, with as much of path and
// size as the server copy gives.
void PushResultApplier::applyResourcePushResult(const QString &id, const SyncJson *entry)
{
    if (!entry)
        return;
    const qint64 version = integerOr0(*entry, "version");
    if (statusOf(*entry) == QLatin1String("ok")) {
        exec(m_db, stateSql<"UPDATE resources SET version = ?, sync_state = {fileToUpload} WHERE id = ?">(),
             {version, id});
        return;
    }
    const SyncJson *server = serverOf(*entry);
    if (!server) {
        exec(m_db, stateSql<"UPDATE resources SET version = ?, sync_state = {fileToDownload} WHERE id = ?">(),
             {version, id});
        return;
    }
    std::optional<QString> path = text(*server, "file_path");
    if (!path)
        path = text(*server, "filename");
    const qint64 size = integerOr0(*server, "file_size");
    if (!path) {
        exec(m_db, stateSql<"UPDATE resources SET version = ?, sync_state = {fileToDownload}, file_size = ? "
                            "WHERE id = ?">(),
             {version, size, id});
        return;
    }
    // The path comes from the server and will name a local file, so it is checked before the merge
    // or the update can use it. A refused path leaves the row unchanged and adds a notice.
    if (!isSafeAttachmentPath(*path)) {
        skip("resources", QStringLiteral("附件路径无效"), SyncJson(path->toStdString()));
        return;
    }
    // Another local attachment may hold the path already; one row is kept.
    if (!mergeResourcesWithSamePath(m_db, *path, id))
        return;
    exec(m_db, stateSql<"UPDATE resources SET version = ?, sync_state = {fileToDownload}, filename = ?, file_path = ?, "
                        "file_size = ? WHERE id = ?">(),
         {version, *path, *path, size, id});
}

// Deletes the tombstones the server has settled and keeps the rest for the next push. "ok" and
// "delete_rejected" both settle one; a missing entry or another status, such as "conflict", does
// not.
void PushResultApplier::confirmTombstones(const PushBatch &batch, const SyncJson &results)
{
    if (batch.tombstoneIds.isEmpty())
        return;
    QHash<qint64, TombstoneRef> refs;
    for (const TombstoneRef &ref : batch.tombstoneRefs)
        refs.insert(ref.tombstoneId, ref);
    QStringList confirmed;
    int kept = 0;
    for (qint64 id : batch.tombstoneIds) {
        const auto ref = refs.constFind(id);
        // Stays true for a tombstone without a ref: it has no result key to wait for, so it is
        // cleared at once.
        bool ok = true;
        if (ref != refs.constEnd()) {
            const SyncJson *entry = answered(results, ref->resultKey);
            const QString status = entry ? statusOf(*entry) : QString();
            ok = status == QLatin1String("ok") || status == QLatin1String("delete_rejected");
            // A settled deletion needs its held links no more.
            if (ok) {
                if (const std::optional<LinkOwner> owner = linkOwnerOf(*ref))
                    releaseHeldLinks(m_db, *owner, ref->resultKey);
            }
        }
        if (ok)
            confirmed.append(QString::number(id));
        else
            ++kept;
    }
    for (const QStringList &slice : slices(confirmed)) {
        // SQLite limits the parameters of one statement, so the ids go in slices, and each slice
        // gets a statement with exactly as many placeholders as it has ids.
        const QString sql =
            QStringLiteral("DELETE FROM sync_deletions WHERE id IN (") + placeholders(int(slice.size())) + u')';
        SQLite::Statement del(m_db, sql.toStdString());
        for (int i = 0; i < slice.size(); ++i)
            del.bind(i + 1, static_cast<int64_t>(slice.at(i).toLongLong()));
        del.exec();
    }
    if (kept > 0)
        qDebug().noquote() << QStringLiteral("[Sync] %1 条删除未被服务器确认，保留墓碑待下轮重试").arg(kept);
}
