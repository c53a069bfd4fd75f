// The public store operations: each is one job on the database worker.
#include "store/DatabaseService.h"

#include "store/ImportedNotes.h"
#include "store/NoteRepository.h"
#include "store/NoteSearch.h"
#include "store/NotebookRepository.h"
#include "store/ResourceRepository.h"
#include "store/TagNameLookup.h"
#include "store/TagRepository.h"

// The repository is built inside the job on the connection that run hands over, so nothing that
// touches the database outlives the job. The other operations follow the same pattern.
QFuture<QList<Notebook>> DatabaseService::getNotebooks()
{
    return run([](SQLite::Database &db) { return NotebookRepository(db).getNotebooks(); });
}

QFuture<QString> DatabaseService::createNotebook(const QString &title)
{
    // The title is captured by value because the caller's string may be gone by the time the job
    // runs.
    return run([title](SQLite::Database &db) { return NotebookRepository(db).createNotebook(title); });
}

QFuture<void> DatabaseService::renameNotebook(const QString &notebookId, const QString &title)
{
    return run([=](SQLite::Database &db) { NotebookRepository(db).renameNotebook(notebookId, title); });
}

QFuture<bool> DatabaseService::deleteNotebook(const QString &notebookId)
{
    return run([=](SQLite::Database &db) { return NotebookRepository(db).deleteNotebook(notebookId); });
}

QFuture<QList<Tag>> DatabaseService::getTagsWithCounts()
{
    // The job captures this to reach mergedTagIds() and hands its address to the repository, so
    // the service has to stay alive until the job has finished. The other tag operations depend on
    // the same thing.
    return run([this](SQLite::Database &db) { return TagRepository(db, &mergedTagIds()).getTagsWithCounts(); });
}

QFuture<QString> DatabaseService::getOrCreateTag(const QString &name)
{
    return run([this, name](SQLite::Database &db) { return TagRepository(db, &mergedTagIds()).getOrCreateTag(name); });
}

QFuture<void> DatabaseService::renameTag(const QString &tagId, const QString &name)
{
    // [=, this] copies both strings and names this explicitly, as mergedTagIds() is a member of
    // the service.
    return run([=, this](SQLite::Database &db) { TagRepository(db, &mergedTagIds()).renameTag(tagId, name); });
}

QFuture<void> DatabaseService::deleteTag(const QString &tagId)
{
    return run([=, this](SQLite::Database &db) { TagRepository(db, &mergedTagIds()).deleteTag(tagId); });
}

// Gathers the whole list before the future gets its result; streamNotes passes the chunks on one
// by one instead.
QFuture<QList<Note>> DatabaseService::getNotes(const std::optional<QString> &notebookId, const QString &sortClause,
                                               const QStringList &requiredTagNames)
{
    return run([=](SQLite::Database &db) {
        // This lookup starts without any tags, whereas streamNotes fills its own from the tags the
        // caller already has.
        TagNameLookup tags;
        QList<Note> out;
        // The callback appends to a list local to the job, so every chunk has to arrive before
        // listNotes returns. It answers true for each chunk.
        NoteRepository(db).listNotes({notebookId, sortClause, requiredTagNames}, tags, [&out](QList<Note> &&chunk) {
            out.append(std::move(chunk));
            return true;
        });
        return out;
    });
}

QFuture<QList<Note>> DatabaseService::streamNotes(const NoteListQuery &query, const QList<Tag> &tags,
                                                  qsizetype firstChunk)
{
    // deliver goes straight to listNotes, so its bool answer after each chunk reaches the code
    // that reads the rows. The query, tags and firstChunk are copied into the job.
    return stream<QList<Note>>([=](SQLite::Database &db, const std::function<bool(QList<Note> &&)> &deliver) {
        TagNameLookup lookup(tags);
        NoteRepository(db).listNotes(query, lookup, deliver, firstChunk);
    });
}

QFuture<std::optional<Note>> DatabaseService::getNote(const QString &id)
{
    return run([id](SQLite::Database &db) { return NoteRepository(db).getNote(id); });
}

QFuture<QList<std::optional<Note>>> DatabaseService::getNotesById(const QStringList &ids)
{
    // Gives one entry per requested id, in the order asked, with an empty optional for an id that
    // has no row. For ids a, b, a where b is missing, the result is note a, empty, note a: a
    // repeated id is read again, and positions still match the request.
    return run([ids](SQLite::Database &db) {
        NoteRepository notes(db);
        QList<std::optional<Note>> out;
        out.reserve(ids.size());
        for (const QString &id : ids)
            out.append(notes.getNote(id));
        return out;
    });
}

QFuture<QStringList> DatabaseService::getNoteTagNames(const QString &noteId)
{
    return run([noteId](SQLite::Database &db) { return NoteRepository(db).getNoteTagNames(noteId); });
}

QFuture<QString> DatabaseService::createNote(const Note &note)
{
    // The future yields the id the note was stored under, which is a new one when note.id was
    // empty.
    return run([note](SQLite::Database &db) { return NoteRepository(db).createNote(note); });
}

QFuture<bool> DatabaseService::updateNote(const Note &note)
{
    // False means that nothing was written, because the id was empty or no row has it.
    return run([note](SQLite::Database &db) { return NoteRepository(db).updateNote(note); });
}

QFuture<void> DatabaseService::renameNote(const QString &noteId, const QString &title)
{
    // A missing note goes unreported: the update then matches no row and the future still finishes
    // normally.
    return run([=](SQLite::Database &db) { NoteRepository(db).renameNote(noteId, title); });
}

QFuture<void> DatabaseService::moveNoteToNotebook(const QString &noteId, const QString &notebookId)
{
    return run([=](SQLite::Database &db) { NoteRepository(db).moveNoteToNotebook(noteId, notebookId); });
}

QFuture<void> DatabaseService::deleteNote(const QString &noteId)
{
    return run([noteId](SQLite::Database &db) { NoteRepository(db).deleteNote(noteId); });
}

QFuture<void> DatabaseService::setNoteTags(const QString &noteId, const QStringList &tagNames)
{
    // The names are the complete new set, not an addition, so an empty list removes every tag from
    // the note.
    return run([=](SQLite::Database &db) { NoteRepository(db).setNoteTags(noteId, tagNames); });
}

QFuture<QList<Note>> DatabaseService::getRandomNotes(const std::optional<QString> &notebookId, const QStringList &tagIds)
{
    return run([=](SQLite::Database &db) { return NoteRepository(db).getRandomNotes(notebookId, tagIds); });
}

QFuture<QList<ImportedNoteResult>> DatabaseService::writeImportedNotes(const QList<ImportedNote> &items)
{
    // The leading :: is needed because inside the class the plain name finds this member, which
    // hides the free function. An item that fails carries its error in its own result, so the
    // future can succeed while single items did not.
    return run([items](SQLite::Database &db) { return ::writeImportedNotes(db, items); });
}

QFuture<void> DatabaseService::upsertResource(const QString &filePath, qint64 fileSize, const QString &fileName)
{
    return run([=](SQLite::Database &db) { ResourceRepository(db).upsertResource(filePath, fileSize, fileName); });
}

QFuture<QList<GalleryImage>> DatabaseService::getRandomImages(const std::optional<QString> &notebookId,
                                                              const QStringList &tagIds)
{
    return run([=](SQLite::Database &db) { return ResourceRepository(db).getRandomImages(notebookId, tagIds); });
}

QFuture<QList<SearchHit>> DatabaseService::searchNotes(const QStringList &keywords,
                                                       const std::optional<QString> &notebookId,
                                                       const std::optional<QStringList> &tagIds)
{
    // As with writeImportedNotes, :: picks the free function over the member of the same name. An
    // absent tagIds and an empty list are passed on as they are, as two different values.
    return run([=](SQLite::Database &db) { return ::searchNotes(db, keywords, notebookId, tagIds); });
}

QFuture<QList<SearchHit>> DatabaseService::streamSearch(const QStringList &keywords,
                                                        const std::optional<QString> &notebookId,
                                                        const std::optional<QStringList> &tagIds,
                                                        const QList<Tag> &tags)
{
    return stream<QList<SearchHit>>(
        [=](SQLite::Database &db, const std::function<bool(QList<SearchHit> &&)> &deliver) {
            // The lookup is built inside the job from the copied tags and lives until the search
            // has delivered its last piece.
            TagNameLookup lookup(tags);
            searchNotesInPieces(db, keywords, notebookId, tagIds, lookup, deliver);
        });
}
