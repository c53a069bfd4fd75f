#pragma once

#include <SQLiteCpp/Database.h>

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// The table of note-attachment links, as the current schema has it.
inline constexpr const char *kCreateNoteResourcesSql = "CREATE TABLE IF NOT EXISTS note_resources ("
                                                       "note_id TEXT NOT NULL, "
                                                       "resource_id TEXT NOT NULL, "
                                                       "PRIMARY KEY (note_id, resource_id))";

// Brings a file of an older schema version to newVersion, step by step. Runs inside the open's
// transaction; every step may run again on a file where it already ran.
void onUpgrade(SQLite::Database &db, int oldVersion, int newVersion, QHash<QString, QString> *mergedTagIds = nullptr);

// ALTER TABLE ... ADD COLUMN when the table lacks the column.
void addColumnIfMissing(SQLite::Database &db, const QString &table, const QString &column,
                        const QString &type = QStringLiteral("TEXT NOT NULL DEFAULT ''"));
// Fills title_pinyin of folders and notes and name_pinyin of tags from their titles and names.
void backfillPinyin(SQLite::Database &db);
// The non-NULL values of table.column held by more than one row.
QStringList findDuplicateValues(SQLite::Database &db, const QString &table, const QString &column);

// The steps, in the order onUpgrade runs them (below 7, 8, 9, 10, 11).
void addPinyinColumns(SQLite::Database &db);
void addDeletedAtColumn(SQLite::Database &db);
void createNoteResources(SQLite::Database &db);
void rebuildAllNoteResources(SQLite::Database &db, const QString &pathColumn);
void dedupeForUniqueIndexes(SQLite::Database &db, QHash<QString, QString> *mergedTagIds = nullptr);
void renameResourcePathColumn(SQLite::Database &db);

// Called by onUpgrade after each step with the step's name; a hook that throws fails the upgrade
// there. An empty function removes the hook.
void setUpgradeStepHookForTesting(std::function<void(const QString &step)> hook);
