#pragma once

#include <SQLiteCpp/Database.h>

#include <QString>

// Records the deletion of a notebook, note or tag for sync. itemType is "folder", "note" or
// "tag" and table its table ("folders", "notes", "tags"); any other value throws
// std::invalid_argument. Nothing is written when the row is missing or was never pushed
// (sync_state 1).
void writeTombstone(SQLite::Database &db, const QString &itemType, const QString &id, const QString &table);

// Records the removal of a tag from a note, whatever state the link had.
void writeNoteTagTombstone(SQLite::Database &db, const QString &noteId, const QString &tagId);

// Drops a pending "note_tag" tombstone of a link that exists again.
void clearNoteTagTombstone(SQLite::Database &db, const QString &noteId, const QString &tagId);
