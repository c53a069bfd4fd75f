/*
 * Queues the writes of one note and runs them strictly in turn. A public call wraps its work in a
 * job, enqueue chains it behind m_tail, and runAfter starts it once the write before has ended,
 * well or badly. Jobs read m_note when they run, not when they are queued, and replace it only
 * after the database has accepted the change. Failures go to the log, m_lastFailure and the toast
 * sink, and the caller's future then holds false.
 */
#include "editor/NoteWriter.h"

#include "core/Async.h"
#include "core/TextUtils.h"
#include "editor/EditorHost.h"
#include "editor/NoteTitle.h"
#include "store/AppException.h"
#include "store/Clock.h"
#include "store/DatabaseService.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

namespace {

// Takes the list by value, so sorting leaves the caller's order alone.
QStringList sortedCopy(QStringList names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

QObject *NoteWriter::context()
{
    return QCoreApplication::instance();
}

NoteWriter::NoteWriter(DatabaseService &database, EditorHost *host)
    : m_database(database), m_host(host), m_tail(readyFuture())
{
}

NoteWriter::~NoteWriter() = default;

// With the sink gone, toast writes to the log instead; m_note and m_tail are untouched, so queued
// jobs go on as before.
void NoteWriter::detach()
{
    m_toastSink = nullptr;
    m_storedListener = nullptr;
}

bool NoteWriter::differs(const Note &note, const QString &text, const QStringList &tags)
{
    if (note.id.isEmpty())
        return true;
    // The stored form of the text: a stored note with "\r" differs from its shown text, and a
    // text holding "\r" equals what its save stored.
    if (text.contains(QLatin1Char('\r')) ? normalizeLineEndings(text) != note.content : text != note.content)
        return true;
    // Order is ignored but repeats count: "a, b" equals "b, a", while "a, a" differs from "a".
    return sortedCopy(tags) != sortedCopy(note.tagNames);
}

// The job copies text and tags, so edits made while it waits do not change what it writes; a later
// save has to carry them.
QFuture<bool> NoteWriter::save(const QString &text, const QStringList &tags)
{
    return enqueue([this, text, tags]() { return runSave(text, tags); });
}

QFuture<bool> NoteWriter::move(const QString &notebookId)
{
    return enqueue([this, notebookId]() { return runMove(notebookId); });
}

// An empty job at the end of the queue: it can only start after the writes before it. It becomes
// the tail itself, so later writes wait for it too.
QFuture<void> NoteWriter::drained()
{
    return QFuture<void>(enqueue([]() { return readyFuture(true); }));
}

QFuture<bool> NoteWriter::enqueue(Job job)
{
    // shared_from_this needs the writer to be held by a shared pointer already, so nothing can be
    // queued from the constructor.
    QFuture<bool> done = runAfter(shared_from_this(), m_tail, std::move(job));
    m_tail = QFuture<void>(done);
    return done;
}

// The jobs capture a plain this; the self parameter lives in the coroutine's frame and keeps the
// writer alive until the job is done. Job is taken by value for the same reason: its captures must
// last while it runs.
QFuture<bool> NoteWriter::runAfter(std::shared_ptr<NoteWriter> self, QFuture<void> previous, Job job)
{
    try {
        co_await inContext(context(), previous);
    } catch (...) {
        // The write before failed or was dropped; this one runs all the same.
    }
    QFuture<bool> running = job();
    // An error that escapes the job is reported here and becomes false, so callers waiting on the
    // future get a result rather than this exception.
    const Attempt<bool> done = co_await attemptInContext(context(), std::move(running));
    if (done.error)
        self->reportFailure(QStringLiteral("Note write failed: "), done.error);
    co_return done.value.value_or(false);
}

QFuture<bool> NoteWriter::runSave(QString text, QStringList tags)
{
    // Held across each co_await below, since the member calls after a wait use this.
    const std::shared_ptr<NoteWriter> self = shared_from_this();
    // An unchanged note is never written.
    if (!m_note || !differs(*m_note, text, tags))
        co_return true;

    const QString content = normalizeLineEndings(text);
    QString title = noteTitleFromContent(content);
    // Text without a title line, such as blanks only, keeps the title the note had.
    if (title.isEmpty())
        title = m_note->title;
    NoteChanges changes;
    changes.title = title;
    changes.content = content;
    changes.updatedAt = nowMs();
    changes.tagNames = tags;
    // A changed copy. m_note stays as it was until stored runs, so after a failed write the text
    // still differs and the next save tries again.
    Note record = m_note->copyWith(changes);

    std::exception_ptr error;
    bool written = true;
    const bool insert = record.id.isEmpty();
    if (insert) {
        const Attempt<QString> created = co_await attemptInContext(context(), m_database.createNote(record));
        error = created.error;
        if (created.value)
            record.id = *created.value;
    } else {
        const Attempt<bool> updated = co_await attemptInContext(context(), m_database.updateNote(record));
        error = updated.error;
        // No error but a false result means the update found no row; that leads to insertAgain,
        // not to a failure report.
        written = updated.value.value_or(false);
    }
    if (error) {
        reportFailure(insert ? QStringLiteral("Note insert failed: ") : QStringLiteral("Note update failed: "), error);
        co_return false;
    }
    if (!written)
        co_return co_await inContext(context(), insertAgain(record));
    co_await inContext(context(), stored(record));
    co_return true;
}

QFuture<bool> NoteWriter::insertAgain(Note record)
{
    const std::shared_ptr<NoteWriter> self = shared_from_this();
    qInfo().noquote() << QStringLiteral("Note row gone, inserting again: ") + record.id;
    // The note goes back into its notebook while that still exists, else into the default one.
    const Attempt<QList<Notebook>> notebooks = co_await attemptInContext(context(), m_database.getNotebooks());
    // A failed read counts as an empty list, so the note then goes to the default notebook.
    const QList<Notebook> found = notebooks.value.value_or(QList<Notebook>());
    const bool notebookFound = std::any_of(found.cbegin(), found.cend(),
                                           [&](const Notebook &n) { return n.id == record.notebookId; });
    if (!notebookFound)
        record.notebookId = kDefaultNotebookId;
    // The old id belongs to the row that is gone; without it the record goes to createNote like a
    // note never stored, and takes the id returned.
    record.id.clear();
    const Attempt<QString> created = co_await attemptInContext(context(), m_database.createNote(record));
    if (created.error) {
        reportFailure(QStringLiteral("Note insert failed: "), created.error);
        co_return false;
    }
    record.id = *created.value;
    toast(QStringLiteral("笔记已不存在"), QStringLiteral("原笔记已被删除，内容已另存为新笔记"));
    co_await inContext(context(), stored(record));
    co_return true;
}

QFuture<void> NoteWriter::stored(Note record)
{
    const std::shared_ptr<NoteWriter> self = shared_from_this();
    m_note = std::move(record);
    m_lastFailure.clear();
    // The listener runs after m_note is replaced and before the lists reload, so it sees the new
    // record without waiting for the home view.
    if (m_storedListener)
        m_storedListener();
    co_await inContext(context(), reloadHome());
}

QFuture<bool> NoteWriter::runMove(QString notebookId)
{
    const std::shared_ptr<NoteWriter> self = shared_from_this();
    if (!m_note || m_note->id.isEmpty() || m_note->notebookId == notebookId)
        co_return false;
    // A copy of the id, because setNote may put another note in m_note while the move is awaited.
    // The check after the wait compares against it, so the new notebook is never written onto a
    // different note.
    const QString noteId = m_note->id;
    const Attempt<void> moved = co_await attemptInContext(context(), m_database.moveNoteToNotebook(noteId, notebookId));
    if (moved.error) {
        reportFailure(QStringLiteral("Note move failed: "), moved.error);
        co_return false;
    }
    if (m_note && m_note->id == noteId) {
        NoteChanges changes;
        changes.notebookId = notebookId;
        m_note = m_note->copyWith(changes);
        if (m_storedListener)
            m_storedListener();
    }
    if (m_host) {
        try {
            co_await inContext(context(), m_host->loadNotes());
        } catch (...) {
            // The note is moved; the home list shows it at the next load.
        }
    }
    co_return true;
}

QFuture<void> NoteWriter::reloadHome()
{
    const std::shared_ptr<NoteWriter> self = shared_from_this();
    if (!m_host)
        co_return;
    try {
        co_await inContext(context(), m_host->loadNotes());
    } catch (...) {
        // The home controller reports its own load failures.
    }
    // A separate try, so the tags are still read when loading the notes has thrown.
    try {
        const QList<Tag> list = co_await inContext(context(), m_database.getTagsWithCounts());
        if (m_host)
            m_host->replaceTags(list);
    } catch (...) {
        // The note is stored; a tag list that could not be read stays as it was.
        qWarning().noquote() << QStringLiteral("Tag reload failed: ") + errorDetail(std::current_exception());
    }
}

// Keeps the short message for lastFailure and the toast; the log gets the detailed form with what
// in front.
void NoteWriter::reportFailure(const QString &what, std::exception_ptr error)
{
    const QString message = errorMessage(error);
    qWarning().noquote() << what + errorDetail(error);
    m_lastFailure = message;
    toast(errorTitle(error), message);
}

void NoteWriter::toast(const QString &title, const QString &message) const
{
    if (m_toastSink)
        m_toastSink(title, message);
    else
        qInfo().noquote() << title + QStringLiteral(": ") + message;
}
