#pragma once

#include "store/TagRepository.h"
#include "sync/SyncConflict.h"
#include "sync/SyncJson.h"

#include <SQLiteCpp/Database.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

inline const QString kConflictTitlePrefix = QStringLiteral("【冲突】");
inline const QString kServerLineMarker = QStringLiteral("#--");
inline const QString kLocalLineMarker = QStringLiteral("#++");

// Pieces of the texts of one merge, each numbered in order of first appearance.
struct ConflictLineTable
{
    QHash<QString, int> index;
    QStringList pieces;
};

// Splits the text at every "\n" (each piece but the last keeps its "\n", so a text ending in
// "\n" has a last, empty piece) and gives one id per piece, adding new pieces to the table.
std::vector<int> encodeLinesAsChars(const QString &text, ConflictLineTable &table);

// Line comparisons the diff may make before it falls back (well under a second).
inline constexpr qint64 kConflictDiffBudget = 20'000'000;

// The two texts merged line by line: common lines unchanged, lines only in the server's text
// after "#--", lines only in the local text after "#++", each written with one "\n". Within a
// changed stretch the server's lines come first. When the diff would take longer than its budget
// of comparisons, the changed stretch is written as all the server's lines, then all the local ones.
QString mergedConflictText(const QString &serverText, const QString &localText);
QString mergedConflictText(const QString &serverText, const QString &localText, qint64 compareBudget);

// Fails with SyncIntegrityException when the row has a non-empty "content_hash" that is not
// exactly the SHA-256 hex of its "content".
void verifyContentHash(const SyncJson &row, const QString &phase);

// Writes a note conflict into the store; runs inside the caller's transaction.
class ConflictMerger
{
public:
    ConflictMerger(SQLite::Database &db, MergedTagIds *mergedIds, SyncConflictList &conflicts)
        : m_db(db), m_mergedIds(mergedIds), m_conflicts(conflicts)
    {
    }

    // Equal contents: settleEqualContent (0). Otherwise
    // the note gets the merged text, the title prefix once, the server's version, sync_state 3
    // and the conflict tag, and a conflict is recorded (1). 0 when the note is missing.
    int mergeNoteConflict(const QString &noteId, const SyncJson &server, QSet<QString> &changedNotes,
                          const QString &phase);

    // The note's content equals the server's copy. With the same title and notebook it takes the
    // server's version (and times, when takeTimes) and becomes synced. Otherwise the later of the
    // two by updated_at wins: a later local rename or move stays pending (changed) on the
    // server's version so that it is pushed; a later server copy gives its title and notebook.
    void settleEqualContent(const QString &noteId, const SyncJson &server, bool takeTimes);

private:
    SQLite::Database &m_db;
    MergedTagIds *m_mergedIds;
    SyncConflictList &m_conflicts;
};
