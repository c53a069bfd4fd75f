#pragma once

#include "store/Records.h"

#include <SQLiteCpp/Database.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// ORDER BY text for a sort clause "<field> ASC|DESC" of the home screen. Only known fields and
// the two directions are used; any other clause gives the default order (newest change first).
QString noteOrderBy(const QString &sortClause);

inline const QString kDefaultNoteSort = QStringLiteral("updated_at DESC");
inline constexpr int kRandomNoteLimit = 20;

class TagNameLookup;

// What the home list shows: the notes of a notebook (all notes without one) in a sort order,
// only those carrying every one of the tag names when there are any.
struct NoteListQuery
{
    std::optional<QString> notebookId;
    QString sortClause = kDefaultNoteSort;
    QStringList requiredTagNames;

    bool operator==(const NoteListQuery &) const = default;
};

// The list statement of a query (columns id, title, folder_id, created_at, updated_at and the
// joined tag ids) and its arguments.
QString noteListSql(const NoteListQuery &query, QVariantList *args);

// Notes and their tag links over an open connection. Writes join the transaction open on the
// connection, else run in their own.
class NoteRepository
{
public:
    explicit NoteRepository(SQLite::Database &db) : m_db(db) {}

    // Notes of a notebook (all notes without one), without content, with tag names.
    QList<Note> getNotes(const std::optional<QString> &notebookId = std::nullopt,
                         const QString &sortClause = kDefaultNoteSort);
    // The notes of the query in its order, without content, with tag names (from tags), handed
    // to sink in pieces: firstChunk notes first (always, even when empty), then chunkSize at a
    // time. Stops early when sink returns false.
    void listNotes(const NoteListQuery &query, TagNameLookup &tags,
                   const std::function<bool(QList<Note> &&)> &sink, qsizetype firstChunk = 200,
                   qsizetype chunkSize = 5000);
    std::optional<Note> getNote(const QString &id);
    QStringList getNoteTagNames(const QString &noteId);
    std::optional<Note> findNoteByTitle(const QString &notebookId, const QString &title);

    // Inserts the note (sync_state 1) with its tags and attachment links; returns its id
    // (a new one when the note has none).
    QString createNote(const Note &note);
    // Rewrites title, content, notebook, updated_at, tags and attachment links. Returns false and
    // changes nothing when no row has the note's id.
    [[nodiscard]] bool updateNote(const Note &note);
    void renameNote(const QString &noteId, const QString &title);
    void moveNoteToNotebook(const QString &noteId, const QString &notebookId);
    void deleteNote(const QString &noteId);
    // At most 20 random notes without content; tagIds (repeats ignored) must all be carried.
    QList<Note> getRandomNotes(const std::optional<QString> &notebookId = std::nullopt,
                               const QStringList &tagIds = {});
    // Makes the note's tag links match the names: dropped links leave a tombstone, unknown names
    // create tags.
    void setNoteTags(const QString &noteId, const QStringList &tagNames);

private:
    SQLite::Database &m_db;
};
