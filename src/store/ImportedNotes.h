#pragma once

#include "store/Records.h"

#include <SQLiteCpp/Database.h>

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// An attachment row an imported note brings: the stored file's link path, size and file name.
struct ImportedResource
{
    QString filePath;
    qint64 fileSize = 0;
    QString fileName;
};

// One item of an import: its attachment rows, then a new note, or a change of a stored note
// computed from that note as it is at the time of the write (an earlier item may have changed
// it). Without a note and a change it brings only the rows.
struct ImportedNote
{
    QList<ImportedResource> resources;
    std::optional<Note> create;
    QString existingId;
    std::function<Note(const Note &stored)> change; // called on the database worker
};

// What became of one item. Rows and note are written each on their own: a failed note keeps the
// rows written before it.
struct ImportedNoteResult
{
    bool resourcesStored = false;
    bool noteStored = false;
    bool noteMissing = false; // the note to change has no row any more; nothing written for it
    QString noteId;
    std::exception_ptr error; // why the rows or the note were not written (the store's error)
};

// Writes the items in order in one transaction, each item's rows and note under a savepoint of
// their own, so that a failing item leaves the others written. When the engine rolls back the
// whole transaction, the items written before the failing one are written again in a new one.
// A failed commit fails every item of the call. Reported stored only once committed.
QList<ImportedNoteResult> writeImportedNotes(SQLite::Database &db, const QList<ImportedNote> &items);
