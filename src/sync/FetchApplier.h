#pragma once

#include "store/TagRepository.h"
#include "sync/SyncConflict.h"
#include "sync/SyncJson.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>
#include <unordered_map>

// The five row lists of one fetch window (each a JSON array of objects).
struct ServerChanges
{
    SyncJson folders = SyncJson::array();
    SyncJson tags = SyncJson::array();
    SyncJson notes = SyncJson::array();
    SyncJson noteTags = SyncJson::array();
    SyncJson resources = SyncJson::array();

    // The lists of a fetch response; a missing or non-list value is empty, items that are not
    // objects are left out.
    static ServerChanges fromResponse(const SyncJson &data);
    qint64 rowCount() const;
};

// Applies server rows to the store. Every row is checked first: ids must be ours (16 lower-case
// hex digits), references empty or ids, attachment paths confined below "attachment/"; a row
// that fails is skipped and noted. A row deleted here whose deletion still waits to be pushed is
// not brought back by a fetched copy (a device fetches its own earlier pushes); the push of the
// deletion settles it with the server. Runs inside the caller's transaction unless said otherwise.
class FetchApplier
{
public:
    FetchApplier(SQLite::Database &db, MergedTagIds *mergedIds, SyncConflictList &conflicts, QStringList &notices)
        : m_db(db), m_mergedIds(mergedIds), m_conflicts(conflicts), m_notices(notices)
    {
    }

    // Notebooks, tags, notes, links, attachments, then the attachment links of every note whose
    // content or linked attachment changed; one transaction (joins an open one). Returns the
    // number of note conflicts.
    int applyFetchedChanges(const ServerChanges &changes);

    void applyServerFolder(const SyncJson &row);
    void applyServerTag(const SyncJson &row);
    // 1 when the note became a conflict.
    int applyServerNote(const SyncJson &row, QSet<QString> &changedNotes);
    void applyServerNoteTag(const SyncJson &row);
    // The attachment's path when the notes naming it need their links rebuilt.
    std::optional<QString> applyServerResource(const SyncJson &row);

    // Adds the notes whose content names the path.
    void markNotesNamingPath(const QString &path, QSet<QString> &changedNotes);
    void rebuildChangedNotes(const QSet<QString> &changedNotes);
    // The id that replaced a merged tag, or the id itself.
    QString remapTagId(const QString &id) const;
    // Off for the server's copies of rows whose deletion it refused: those come back.
    void setKeepPendingDeletions(bool keep) { m_keepPendingDeletions = keep; }

private:
    std::optional<QString> checkedId(const SyncJson &row, const char *key, const char *table);
    bool deletionPending(const char *itemType, const QString &id);
    // The statement of the SQL text, prepared once per applier and reset for each use.
    SQLite::Statement &statement(const char *sql);
    void exec(const char *sql, const QVariantList &args);
    bool unbindPending(const QString &noteId, const QString &tagId);
    bool noteOrTagDeletionPending();
    // The link's note or tag is missing here because its deletion waits to be pushed.
    bool linkOwnerGone(const QString &noteId, const QString &tagId);
    void skip(const char *table, const QString &reason, const SyncJson &value);

    SQLite::Database &m_db;
    MergedTagIds *m_mergedIds;
    SyncConflictList &m_conflicts;
    QStringList &m_notices;
    bool m_keepPendingDeletions = true;
    std::optional<bool> m_noteOrTagDeletionPending; // known after the first look
    std::unordered_map<const char *, std::unique_ptr<SQLite::Statement>> m_statements;
};
