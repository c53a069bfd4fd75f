#pragma once

#include <SQLiteCpp/Database.h>

#include <QHash>
#include <QString>

// The schema of diary.db and the callbacks of its open.
inline constexpr int kSchemaVersion = 11;

// Runs on every open before any create or upgrade (the connection's PRAGMAs; the file is not
// changed).
void onConfigure(SQLite::Database &db);
// journal_mode = WAL (the file's header changes when it was in another mode); synchronous stays FULL.
void switchJournalToWal(SQLite::Database &db);
// Reads the version and the tables and throws StorageException with the user's message when the
// file is newer than kSchemaVersion or holds another program's tables. Changes nothing.
void checkDatabaseIsOurs(SQLite::Database &db);
// Creates every table of the current version in a file without schema, then the indexes.
void onCreate(SQLite::Database &db);
void createIndexes(SQLite::Database &db);
// Makes the unique index on table(column); when rows with equal values block it, logs the failure
// and makes the plain index instead. Nothing is passed on for the unique attempt.
void createUniqueIndex(SQLite::Database &db, const QString &column, const QString &plainName,
                       const QString &uniqueName, const QString &table);

// The indexes of the list, count and search queries, made at every open (IF NOT EXISTS) on top of
// the schema of kSchemaVersion; nothing else in the file changes for them.
void createListIndexes(SQLite::Database &db);

// PRAGMA user_version of the file.
int readUserVersion(SQLite::Database &db);

// Open-time repairs, each on the handle being opened. mergedTagIds (may be null) receives the ids
// of "冲突" tags merged into the conflict tag.
void ensureDefaultNotebook(SQLite::Database &db);
void ensureConflictTag(SQLite::Database &db, QHash<QString, QString> *mergedTagIds = nullptr);
void removeOrphanNoteTags(SQLite::Database &db);

// Synchronous open sequence on a given handle: version and schema check, configure, create or
// upgrade to kSchemaVersion (with the user_version write in the same transaction), the open-time
// repairs in one transaction, then the switch to WAL. Throws on failure; a file that is refused or
// fails is left as it was. Without removeOrphanLinks the scan of every tag link is left to the
// caller (removeOrphanNoteTags), which runs it once the first reads are served.
void prepareDatabase(SQLite::Database &db, QHash<QString, QString> *mergedTagIds = nullptr,
                     bool removeOrphanLinks = true);
