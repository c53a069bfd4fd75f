#include "store/ImportedNotes.h"

#include "store/EngineErrors.h"
#include "store/NoteRepository.h"
#include "store/ResourceRepository.h"
#include "store/SqlSupport.h"

#include <SQLiteCpp/Transaction.h>

#include <QSet>

#include <utility>

namespace {

// A savepoint that is rolled back and released unless released; never throws from its end.
class Step
{
public:
    Step(SQLite::Database &db, const char *name) : m_db(db), m_name(name)
    {
        m_db.exec(std::string("SAVEPOINT ") + m_name);
    }
    ~Step()
    {
        if (m_released || !inTransaction(m_db))
            return;
        try {
            m_db.exec(std::string("ROLLBACK TO ") + m_name);
            m_db.exec(std::string("RELEASE ") + m_name);
        } catch (...) {
            // The transaction is gone with the error that ended the step.
        }
    }
    Step(const Step &) = delete;
    Step &operator=(const Step &) = delete;

    void release()
    {
        m_db.exec(std::string("RELEASE ") + m_name);
        m_released = true;
    }

private:
    SQLite::Database &m_db;
    const char *m_name;
    bool m_released = false;
};

void writeResources(SQLite::Database &db, const ImportedNote &item, ImportedNoteResult &result)
{
    if (item.resources.isEmpty()) {
        result.resourcesStored = true;
        return;
    }
    Step step(db, "import_resources");
    ResourceRepository resources(db);
    for (const ImportedResource &resource : item.resources)
        resources.upsertResource(resource.filePath, resource.fileSize, resource.fileName);
    step.release();
    result.resourcesStored = true;
}

void writeNote(SQLite::Database &db, const ImportedNote &item, ImportedNoteResult &result)
{
    if (!item.create && !item.change)
        return;
    Step step(db, "import_note");
    NoteRepository notes(db);
    if (item.create) {
        result.noteId = notes.createNote(*item.create);
    } else {
        const std::optional<Note> stored = notes.getNote(item.existingId);
        if (!stored || !notes.updateNote(item.change(*stored))) {
            result.noteMissing = true;
            step.release();
            return;
        }
        result.noteId = item.existingId;
    }
    step.release();
    result.noteStored = true;
}

// The item's rows, then its note; a failure is kept in the result. With rowsOnly, the rows again
// after the note had failed (its error is kept).
void writeOne(SQLite::Database &db, const ImportedNote &item, bool rowsOnly, ImportedNoteResult &result)
{
    if (rowsOnly)
        result.resourcesStored = false;
    else
        result = ImportedNoteResult();
    try {
        writeResources(db, item, result);
        if (!rowsOnly)
            writeNote(db, item, result);
    } catch (...) {
        result.error = storeJobError(std::current_exception());
    }
}

} // namespace

QList<ImportedNoteResult> writeImportedNotes(SQLite::Database &db, const QList<ImportedNote> &items)
{
    QList<ImportedNoteResult> results(items.size());
    QList<qsizetype> pending;
    for (qsizetype i = 0; i < items.size(); ++i)
        pending.append(i);
    QSet<qsizetype> rowsOnly; // items whose note failed after their rows were written
    while (!pending.isEmpty()) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        QList<qsizetype> written;
        qsizetype next = 0;
        for (; next < pending.size(); ++next) {
            const qsizetype i = pending.at(next);
            writeOne(db, items.at(i), rowsOnly.contains(i), results[i]);
            if (!inTransaction(db))
                break;
            written.append(i);
        }
        if (next < pending.size()) {
            // The engine ended the transaction and took what it held: the items before the failing
            // one are written again in a new one, and so are the failing one's rows when they had
            // been written before its note failed.
            const qsizetype failing = pending.at(next);
            QList<qsizetype> again = written;
            if (results[failing].resourcesStored && !rowsOnly.contains(failing)) {
                rowsOnly.insert(failing);
                again.append(failing);
            }
            results[failing].resourcesStored = false;
            results[failing].noteStored = false;
            pending = again + pending.mid(next + 1);
            continue;
        }
        try {
            transaction.commit();
        } catch (...) {
            const std::exception_ptr error = storeJobError(std::current_exception());
            for (const qsizetype i : std::as_const(written)) {
                results[i] = ImportedNoteResult();
                results[i].error = error;
            }
        }
        pending.clear();
    }
    return results;
}
