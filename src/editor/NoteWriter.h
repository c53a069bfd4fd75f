#pragma once

#include "store/Records.h"

#include <QFuture>
#include <QObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class DatabaseService;
class EditorHost;

// The stored record of the note open in the editor and the queue of its writes. Writes run one
// after the other; each reads the record as the writes before it left it, so two saves of the
// same text insert a new note once. Held by shared pointer: each queued write holds the writer
// and runs in the application's context, so it finishes after the editor has gone (detach drops
// the editor's callbacks).
class NoteWriter : public std::enable_shared_from_this<NoteWriter>
{
public:
    using ToastSink = std::function<void(const QString &title, const QString &message)>;

    // host may be null.
    NoteWriter(DatabaseService &database, EditorHost *host);
    ~NoteWriter();
    NoteWriter(const NoteWriter &) = delete;
    NoteWriter &operator=(const NoteWriter &) = delete;

    const std::optional<Note> &note() const { return m_note; }
    void setNote(std::optional<Note> note) { m_note = std::move(note); }

    void setToastSink(ToastSink sink) { m_toastSink = std::move(sink); }
    // Runs after a write replaced the record.
    void setStoredListener(std::function<void()> listener) { m_storedListener = std::move(listener); }
    // Drops the toast sink and the listener; queued writes still run.
    void detach();

    // Whether text and tags differ from the stored note: the text with "\n" line ends against the
    // stored content exactly, the tags in any order. A note that was never stored differs always.
    static bool differs(const Note &note, const QString &text, const QStringList &tags);

    // Stores text and tags when they differ from the record at the time the write runs: title,
    // time stamp, insert or update, then the home lists reload. True when the note is stored
    // (also when nothing had to be written), false when the write failed (the record stays).
    QFuture<bool> save(const QString &text, const QStringList &tags);
    // Moves the stored note to the notebook; false when there is nothing to move or it failed.
    QFuture<bool> move(const QString &notebookId);
    // Finishes when every write queued before it is done.
    QFuture<void> drained();

    // The context queued writes run in (the application): they outlive the editor.
    static QObject *context();

    // The message of the last failed write; empty once a later write succeeded.
    QString lastFailure() const { return m_lastFailure; }

private:
    using Job = std::function<QFuture<bool>()>;

    QFuture<bool> enqueue(Job job);
    static QFuture<bool> runAfter(std::shared_ptr<NoteWriter> self, QFuture<void> previous, Job job);
    QFuture<bool> runSave(QString text, QStringList tags);
    QFuture<bool> runMove(QString notebookId);
    // The row of the record is gone: it is inserted again as a new note.
    QFuture<bool> insertAgain(Note record);
    // The record replaces the held one; the home lists reload.
    QFuture<void> stored(Note record);
    QFuture<void> reloadHome();
    void reportFailure(const QString &what, std::exception_ptr error);
    void toast(const QString &title, const QString &message) const;

    DatabaseService &m_database;
    EditorHost *m_host = nullptr;
    std::optional<Note> m_note;
    ToastSink m_toastSink;
    std::function<void()> m_storedListener;
    QString m_lastFailure;
    // The last write queued; the next one starts when it is done.
    QFuture<void> m_tail;
};
