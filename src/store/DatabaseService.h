#pragma once

#include "store/AppException.h"
#include "store/DataLocation.h"
#include "store/EngineErrors.h"
#include "store/ImportedNotes.h"
#include "store/NoteRepository.h"
#include "store/Records.h"
#include "store/ResourceTransfers.h"
#include "store/StatementCache.h"

#include <SQLiteCpp/Database.h>

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>

// A database call while no database is open; what() gives the detail for the log.
class DatabaseStateError : public StorageException
{
public:
    explicit DatabaseStateError(const char *detail) : StorageException(QStringLiteral("数据库尚未打开"), detail) {}
};

// Owns the connection to diary.db on one worker thread of its own. Every operation is one job on
// that thread (its whole transaction included) and reports through a QFuture; an exception thrown
// by a job is rethrown by the future, an engine error as the StorageException with the store's
// Chinese text (see storeJobError).
// How long after an open the scan for links to missing notes waits.
inline constexpr int kOrphanLinkRemovalDelayMs = 1500;

class DatabaseService : public QObject
{
    Q_OBJECT

public:
    // isAndroid picks the Android wording of the storage errors; empty means "not Android".
    explicit DatabaseService(DataLocation &location, std::function<bool()> isAndroid = {},
                             QObject *parent = nullptr);
    // Waits for the jobs already queued, then closes the connection.
    ~DatabaseService() override;

    // Selects the engine, then openDatabase.
    QFuture<void> init();
    // Opens diary.db in the current data directory; on failure the current handle is kept.
    QFuture<void> openDatabase();
    // Opens diary.db in the data directory of the now current storage root as a new handle; it
    // replaces the current one only when it opened and was repaired completely.
    QFuture<void> reopenDatabase();
    // The same for diary.db in the given directory (created with its parents), so that a new
    // storage root can be tried before it is saved.
    QFuture<void> reopenDatabaseIn(const QString &dataDirectory);
    // Creates the data directory (with its parents) and gives the path of diary.db in it.
    QString databasePath() const;

    // Runs job(SQLite::Database &) on the worker with the open handle (DatabaseStateError
    // "Database not initialized" when there is none) and gives its result.
    template <typename F>
    auto run(F &&job) -> QFuture<std::invoke_result_t<std::decay_t<F> &, SQLite::Database &>>
    {
        return runOnWorker([this, job = std::forward<F>(job)]() mutable { return job(requireDb()); });
    }

    // Runs job() on the worker and gives its result.
    template <typename F>
    auto runOnWorker(F &&job) -> QFuture<std::invoke_result_t<std::decay_t<F> &>>
    {
        using R = std::invoke_result_t<std::decay_t<F> &>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post([promise, job = std::forward<F>(job)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    job();
                } else {
                    promise->addResult(job());
                }
            } catch (...) {
                promise->setException(storeJobError(std::current_exception()));
            }
            promise->finish();
        });
        return future;
    }

    // Runs job(SQLite::Database &, const std::function<bool(T &&)> &deliver) on the worker; each
    // emitted value becomes the next result of the future, as it comes. deliver returns false once
    // the future was cancelled (the job should stop then); a job cancelled before it began does
    // not run.
    template <typename T, typename F>
    QFuture<T> stream(F &&job)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        post([this, promise, job = std::forward<F>(job)]() mutable {
            try {
                if (!promise->isCanceled()) {
                    const std::function<bool(T &&)> deliver = [&promise](T &&value) {
                        if (promise->isCanceled())
                            return false;
                        promise->addResult(std::move(value));
                        return true;
                    };
                    job(requireDb(), deliver);
                }
            } catch (...) {
                promise->setException(storeJobError(std::current_exception()));
            }
            promise->finish();
        });
        return future;
    }

    // Notebooks and tags.
    QFuture<QList<Notebook>> getNotebooks();
    QFuture<QString> createNotebook(const QString &title);
    QFuture<void> renameNotebook(const QString &notebookId, const QString &title);
    // False when the notebook still holds notes (nothing is deleted then).
    QFuture<bool> deleteNotebook(const QString &notebookId);
    QFuture<QList<Tag>> getTagsWithCounts();
    QFuture<QString> getOrCreateTag(const QString &name);
    QFuture<void> renameTag(const QString &tagId, const QString &name);
    QFuture<void> deleteTag(const QString &tagId);

    // Notes.
    // With tag names: only the notes that carry every one of them (filtered in SQL).
    QFuture<QList<Note>> getNotes(const std::optional<QString> &notebookId, const QString &sortClause,
                                  const QStringList &requiredTagNames = {});
    // The same list in pieces, one result each: the first firstChunk notes (always, maybe
    // empty), then the rest a few thousand at a time. Tag names come from tags (the tag list
    // in memory); the tags table is read only for an id it lacks. Cancel the future to stop.
    QFuture<QList<Note>> streamNotes(const NoteListQuery &query, const QList<Tag> &tags, qsizetype firstChunk = 200);
    QFuture<std::optional<Note>> getNote(const QString &id);
    // The notes with these ids in that order, as getNote reads them (none for an id without a row).
    QFuture<QList<std::optional<Note>>> getNotesById(const QStringList &ids);
    QFuture<QStringList> getNoteTagNames(const QString &noteId);
    QFuture<QString> createNote(const Note &note);
    // False when no row has the note's id any more; nothing is written then.
    QFuture<bool> updateNote(const Note &note);
    QFuture<void> renameNote(const QString &noteId, const QString &title);
    QFuture<void> moveNoteToNotebook(const QString &noteId, const QString &notebookId);
    QFuture<void> deleteNote(const QString &noteId);
    QFuture<void> setNoteTags(const QString &noteId, const QStringList &tagNames);
    QFuture<QList<Note>> getRandomNotes(const std::optional<QString> &notebookId, const QStringList &tagIds);
    // The items of an import in one transaction (writeImportedNotes); one result per item.
    QFuture<QList<ImportedNoteResult>> writeImportedNotes(const QList<ImportedNote> &items);

    // Attachments and search.
    QFuture<void> upsertResource(const QString &filePath, qint64 fileSize, const QString &fileName);
    // Attachment file transfers of a sync run (rows in state 11 / 12; synced is state 0).
    QFuture<QList<ResourceTransferRow>> getResourcesToUpload();
    QFuture<QList<ResourceTransferRow>> getResourcesToDownload();
    QFuture<void> markResourcesSynced(const QList<ResourceSyncMark> &marks);
    QFuture<QList<GalleryImage>> getRandomImages(const std::optional<QString> &notebookId, const QStringList &tagIds);
    QFuture<QList<SearchHit>> searchNotes(const QStringList &keywords, const std::optional<QString> &notebookId,
                                          const std::optional<QStringList> &tagIds);
    // The same hits in pieces as they are found, one result each, in the same order; hits carry
    // no content, tag names come from tags as for streamNotes. Cancel the future to stop.
    QFuture<QList<SearchHit>> streamSearch(const QStringList &keywords, const std::optional<QString> &notebookId,
                                           const std::optional<QStringList> &tagIds, const QList<Tag> &tags);

    // Worker thread only (inside a job).
    SQLite::Database &requireDb();
    // Removed tag id -> the id that replaced it; worker thread only.
    QHash<QString, QString> &mergedTagIds() { return m_mergedTagIds; }
    // Statements kept across jobs (the windows of one sync run) on the open connection; they go
    // with the connection, or with dropKeptStatements.
    StatementCache &keptStatements();
    QFuture<void> dropKeptStatements();

private:
    // Queued jobs run one after the other in the order posted.
    template <typename Job>
    void post(Job &&job)
    {
        QMetaObject::invokeMethod(m_worker, std::forward<Job>(job), Qt::QueuedConnection);
    }
    // Opens the file as a new handle on the worker; it replaces the current one only on success.
    QFuture<void> reopenAt(const QString &path);
    std::unique_ptr<SQLite::Database> openPrepared(const QString &path, QHash<QString, QString> &mergedTagIds);
    // Links to notes that are gone are removed this long after an open (a scan of every link),
    // so that the first reads of start-up do not wait for it.
    void scheduleOrphanLinkRemoval();
    bool android() const;

    DataLocation &m_location;
    std::function<bool()> m_isAndroid;
    QThread m_thread;
    QObject *m_worker = nullptr;
    // Touched on the worker thread only.
    std::unique_ptr<SQLite::Database> m_db;
    // After m_db, so that they are finalised before their connection closes.
    std::unique_ptr<StatementCache> m_keptStatements;
    QHash<QString, QString> m_mergedTagIds;
};

// The registration builder: constructs the service and runs init. On success the caller owns the
// service; on failure the error is logged and passed on, and the service is deleted (later, on
// the thread it was created on).
QFuture<DatabaseService *> createDatabaseService(DataLocation &location, std::function<bool()> isAndroid = {});
