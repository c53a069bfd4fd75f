#include "editor/NoteWriter.h"

#include "core/TextUtils.h"
#include "editor/EditorHost.h"
#include "editor/NoteTitle.h"
#include "editor/UiFuture.h"
#include "store/AppException.h"
#include "store/Clock.h"
#include "store/DatabaseService.h"

#include <QDebug>

#include <algorithm>

namespace {

QStringList sortedCopy(QStringList names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

NoteWriter::NoteWriter(DatabaseService &database, EditorHost *host) : m_database(database), m_host(host) {}

NoteWriter::~NoteWriter()
{
    // Promises of jobs that never ran finish as "not stored".
    while (!m_queue.isEmpty())
        fulfil(*m_queue.dequeue().promise, false);
}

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
    return sortedCopy(tags) != sortedCopy(note.tagNames);
}

QFuture<bool> NoteWriter::save(const QString &text, const QStringList &tags)
{
    return enqueue([this, text, tags]() { return runSave(text, tags); });
}

QFuture<bool> NoteWriter::move(const QString &notebookId)
{
    return enqueue([this, notebookId]() { return runMove(notebookId); });
}

QFuture<void> NoteWriter::drained()
{
    auto done = startedPromise<void>();
    whenFinished(enqueue([]() { return QtFuture::makeReadyFuture(true); }), [done](QFuture<bool>) {
        done->finish();
    });
    return done->future();
}

QFuture<bool> NoteWriter::enqueue(Job job)
{
    auto promise = startedPromise<bool>();
    QFuture<bool> result = promise->future();
    m_queue.enqueue(Entry{std::move(job), promise});
    if (!m_running)
        runNext();
    return result;
}

void NoteWriter::runNext()
{
    if (m_queue.isEmpty()) {
        m_running = false;
        return;
    }
    m_running = true;
    Entry entry = m_queue.dequeue();
    QFuture<bool> step;
    try {
        step = entry.job();
    } catch (...) {
        reportFailure(QStringLiteral("Note write failed: "), std::current_exception());
        step = QtFuture::makeReadyFuture(false);
    }
    std::shared_ptr<NoteWriter> self = shared_from_this();
    whenFinished(step, [self, promise = entry.promise](QFuture<bool> done) {
        bool ok = false;
        try {
            ok = finishedValue(done);
        } catch (...) {
            ok = false;
        }
        fulfil(*promise, ok);
        self->runNext();
    });
}

QFuture<bool> NoteWriter::runSave(const QString &text, const QStringList &tags)
{
    // An unchanged note is never written.
    if (!m_note || !differs(*m_note, text, tags))
        return QtFuture::makeReadyFuture(true);

    const QString content = normalizeLineEndings(text);
    QString title = noteTitleFromContent(content);
    if (title.isEmpty())
        title = m_note->title;
    NoteChanges changes;
    changes.title = title;
    changes.content = content;
    changes.updatedAt = nowMs();
    changes.tagNames = tags;
    Note record = m_note->copyWith(changes);

    auto promise = startedPromise<bool>();
    std::shared_ptr<NoteWriter> self = shared_from_this();
    if (record.id.isEmpty()) {
        whenFinished(m_database.createNote(record), [self, record, promise](QFuture<QString> done) mutable {
            try {
                record.id = finishedValue(done);
            } catch (...) {
                self->reportFailure(QStringLiteral("Note insert failed: "), std::current_exception());
                fulfil(*promise, false);
                return;
            }
            self->stored(record, promise);
        });
    } else {
        whenFinished(m_database.updateNote(record), [self, record, promise](QFuture<bool> done) {
            bool updated = false;
            try {
                updated = finishedValue(done);
            } catch (...) {
                self->reportFailure(QStringLiteral("Note update failed: "), std::current_exception());
                fulfil(*promise, false);
                return;
            }
            if (updated)
                self->stored(record, promise);
            else
                self->insertAgain(record, promise);
        });
    }
    return promise->future();
}

void NoteWriter::insertAgain(Note record, const std::shared_ptr<QPromise<bool>> &promise)
{
    qInfo().noquote() << QStringLiteral("Note row gone, inserting again: ") + record.id;
    std::shared_ptr<NoteWriter> self = shared_from_this();
    // The note goes back into its notebook while that still exists, else into the default one.
    whenFinished(m_database.getNotebooks(), [self, record, promise](QFuture<QList<Notebook>> listed) mutable {
        bool notebookFound = false;
        try {
            const QList<Notebook> notebooks = finishedValue(listed);
            notebookFound = std::any_of(notebooks.cbegin(), notebooks.cend(),
                                        [&](const Notebook &n) { return n.id == record.notebookId; });
        } catch (...) {
            notebookFound = false;
        }
        if (!notebookFound)
            record.notebookId = kDefaultNotebookId;
        record.id.clear();
        whenFinished(self->m_database.createNote(record), [self, record, promise](QFuture<QString> done) mutable {
            try {
                record.id = finishedValue(done);
            } catch (...) {
                self->reportFailure(QStringLiteral("Note insert failed: "), std::current_exception());
                fulfil(*promise, false);
                return;
            }
            self->toast(QStringLiteral("笔记已不存在"), QStringLiteral("原笔记已被删除，内容已另存为新笔记"));
            self->stored(record, promise);
        });
    });
}

void NoteWriter::stored(const Note &record, const std::shared_ptr<QPromise<bool>> &promise)
{
    m_note = record;
    if (m_storedListener)
        m_storedListener();
    reloadHome([promise]() { fulfil(*promise, true); });
}

QFuture<bool> NoteWriter::runMove(const QString &notebookId)
{
    if (!m_note || m_note->id.isEmpty() || m_note->notebookId == notebookId)
        return QtFuture::makeReadyFuture(false);
    auto promise = startedPromise<bool>();
    std::shared_ptr<NoteWriter> self = shared_from_this();
    const QString noteId = m_note->id;
    whenFinished(m_database.moveNoteToNotebook(noteId, notebookId), [self, noteId, notebookId,
                                                                      promise](QFuture<void> done) {
        try {
            finishedValue(done);
        } catch (...) {
            self->reportFailure(QStringLiteral("Note move failed: "), std::current_exception());
            fulfil(*promise, false);
            return;
        }
        if (self->m_note && self->m_note->id == noteId) {
            NoteChanges changes;
            changes.notebookId = notebookId;
            self->m_note = self->m_note->copyWith(changes);
            if (self->m_storedListener)
                self->m_storedListener();
        }
        if (!self->m_host) {
            fulfil(*promise, true);
            return;
        }
        whenFinished(self->m_host->loadNotes(), [promise](QFuture<void>) { fulfil(*promise, true); });
    });
    return promise->future();
}

void NoteWriter::reloadHome(std::function<void()> done)
{
    if (!m_host) {
        done();
        return;
    }
    std::shared_ptr<NoteWriter> self = shared_from_this();
    whenFinished(m_host->loadNotes(), [self, done = std::move(done)](QFuture<void>) mutable {
        whenFinished(self->m_database.getTagsWithCounts(), [self, done = std::move(done)](QFuture<QList<Tag>> tags) {
            try {
                const QList<Tag> list = finishedValue(tags);
                if (self->m_host)
                    self->m_host->replaceTags(list);
            } catch (...) {
                // The note is stored; a tag list that could not be read stays as it was.
                qWarning().noquote() << QStringLiteral("Tag reload failed: ") + errorDetail(std::current_exception());
            }
            done();
        });
    });
}

void NoteWriter::reportFailure(const QString &what, std::exception_ptr error) const
{
    qWarning().noquote() << what + errorDetail(error);
    toast(errorTitle(error), errorMessage(error));
}

void NoteWriter::toast(const QString &title, const QString &message) const
{
    if (m_toastSink)
        m_toastSink(title, message);
    else
        qInfo().noquote() << title + QStringLiteral(": ") + message;
}
