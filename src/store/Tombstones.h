#pragma once

#include <SQLiteCpp/Database.h>

#include <QString>

// Records the deletion of a notebook, note or tag for sync. itemType is "folder", "note" or
// "tag" and table its table ("folders", "notes", "tags"); any other value throws
// std::invalid_argument. Nothing is written when the row is missing or was never pushed
// (sync_state 1). True when a tombstone was written.
bool writeTombstone(SQLite::Database &db, const QString &itemType, const QString &id, const QString &table);

// Records the removal of a tag from a note, whatever state the link had.
void writeNoteTagTombstone(SQLite::Database &db, const QString &noteId, const QString &tagId);

// Drops a pending "note_tag" tombstone of a link that exists again.
void clearNoteTagTombstone(SQLite::Database &db, const QString &noteId, const QString &tagId);

// ---- Links held while a deletion waits for the server ----
//
// Deleting a synced note or tag removes its tag links here, while the server keeps them until
// it accepts the deletion. The synced links are held as sync_deletions rows of their own item
// type (note id, tag id), which are never sent: when the server refuses the deletion the links
// come back with the row; once the deletion is settled they are released.

// The item type of a held link.
inline constexpr char kHeldNoteTagType[] = "note_tag_held";

// Whose links: those of a note, or those of a tag.
enum class LinkOwner { note, tag };

// Holds the synced links of the note or tag (the conflict tag's excepted); call before they are
// deleted.
void holdLinks(SQLite::Database &db, LinkOwner owner, const QString &id);
// Puts back the held links of the note or tag whose note and tag both exist (synced, version 0),
// then releases them.
void restoreHeldLinks(SQLite::Database &db, LinkOwner owner, const QString &id);
void releaseHeldLinks(SQLite::Database &db, LinkOwner owner, const QString &id);
// Holds one link of a note whose deletion is pending (a link the server bound meanwhile).
void holdLink(SQLite::Database &db, const QString &noteId, const QString &tagId);
// Forgets one held link (the server removed it).
void dropHeldLink(SQLite::Database &db, const QString &noteId, const QString &tagId);
// Re-points the held links of a tag merged into another.
void moveHeldLinks(SQLite::Database &db, const QString &fromTagId, const QString &toTagId);
// Marks the links of the note or tag to be bound again at the next push: devices that applied a
// deletion this device refused have dropped them. Links of it that arrive later in the same
// fetch are marked too, when the push collects its changes (bindPendingRebinds).
void rebindLinks(SQLite::Database &db, LinkOwner owner, const QString &id);
// Marks the links of every note or tag that rebindLinks named, and forgets the names.
void bindPendingRebinds(SQLite::Database &db);

// ---- Notebook deletions from the server that met notes ----
//
// A notebook deletion may arrive before the deletions or moves of its notes, or before a note
// another device filed into it (another fetch window, or later in the same one). Every one is
// held as a sync_deletions row of its own item type (never sent) and settled once the fetch has
// ended: an empty notebook goes; one that still holds notes stays and is pushed again, since the
// deletion never saw those notes.

inline constexpr char kHeldNotebookDeletionType[] = "folder_held";

void holdNotebookDeletion(SQLite::Database &db, const QString &notebookId);
// The server holds the notebook again: its held deletion is void.
void dropNotebookDeletion(SQLite::Database &db, const QString &notebookId);
// Deletes the held notebooks that hold no notes and marks the others changed; returns the
// number deleted.
int settleNotebookDeletions(SQLite::Database &db);
