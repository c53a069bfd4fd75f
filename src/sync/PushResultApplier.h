#pragma once

#include "store/TagRepository.h"
#include "sync/SyncChange.h"
#include "sync/SyncConflict.h"
#include "sync/SyncJson.h"

#include <SQLiteCpp/Database.h>

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Counts of the result entries of a push.
struct PushTally
{
    int ok = 0;
    int conflict = 0;
    int other = 0;

    PushTally &operator+=(const PushTally &o)
    {
        ok += o.ok;
        conflict += o.conflict;
        other += o.other;
        return *this;
    }
};

// Counts the entries (objects only) and gives the lines "push 冲突 ..." and "push 异常 ...".
PushTally tallyPushResults(const SyncJson &results, QStringList &logLines);
// The entry's JSON with top-level lists of more than 50 items shown as "[<n> 项]", cut at
// 1800 characters.
QString resultEntryForLog(const SyncJson &entry);
SyncJson summarizeForLog(const SyncJson &entry);

// Writes the results of one pushed batch into the store.
class PushResultApplier
{
public:
    PushResultApplier(SQLite::Database &db, MergedTagIds *mergedIds, SyncConflictList &conflicts,
                      QStringList &notices)
        : m_db(db), m_mergedIds(mergedIds), m_conflicts(conflicts), m_notices(notices)
    {
    }

    // One transaction (joins an open one); returns the number of note conflicts.
    int applyPushResults(const PushBatch &batch, const SyncJson &results);

    // The row takes the version; it becomes synced unless its updated_at is no longer the one
    // sent. table is "folders", "notes" or "tags".
    void confirmVersion(const QString &table, const QString &id, qint64 version, std::optional<qint64> sent);
    void confirmTombstones(const PushBatch &batch, const SyncJson &results);
    // Changes of the last batch the server gave no result for (they stay pending).
    int unanswered() const { return m_unanswered; }

private:
    // The entry for the key, counting a missing one.
    const SyncJson *answered(const SyncJson &results, const QString &key);

    void applyRowPushResult(const QString &table, const QString &id, const SyncJson *entry,
                            std::optional<qint64> sent);
    int applyNotePushResult(const QString &id, const SyncJson *entry, QSet<QString> &changedNotes,
                            std::optional<qint64> sent);
    void applyNoteTagBindResult(const NoteTagPair &pair, const SyncJson *entry);
    void applyNoteTagUnbindResult(const NoteTagPair &pair, const SyncJson *entry);
    void applyResourcePushResult(const QString &id, const SyncJson *entry);
    void skip(const char *table, const QString &reason, const SyncJson &value);

    SQLite::Database &m_db;
    MergedTagIds *m_mergedIds;
    SyncConflictList &m_conflicts;
    QStringList &m_notices;
    int m_unanswered = 0;
};
