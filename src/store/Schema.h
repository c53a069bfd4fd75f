#pragma once

#include <SQLiteCpp/Database.h>

#include <QString>

// The schema of diary.db and the callbacks of its open.
inline constexpr int kSchemaVersion = 11;

// Runs on every open before any create or upgrade (PRAGMAs).
void onConfigure(SQLite::Database &db);
// Creates every table of the current version in a file without schema, then the indexes.
void onCreate(SQLite::Database &db);
void createIndexes(SQLite::Database &db);

// Synchronous open sequence on a given handle: configure, create or upgrade to kSchemaVersion
// (with the user_version write in the same transaction), then the open-time repairs.
// Throws on failure; a file newer than kSchemaVersion is refused.
void prepareDatabase(SQLite::Database &db);
