#pragma once

#include "sync/SyncAttachmentPhase.h"
#include "sync/SyncHttpResponse.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AttachmentDownloadFile;
class StorageService;
class SyncService;

// The attachment files of a sync run: uploads of the rows whose metadata the server accepted
// (under the push lock, one retry after a lock expiry), then downloads of the rows whose file
// must come from the server, each checked against its SHA-256 before it replaces the local
// file. A failed file is logged and its row stays pending. Every path becomes a file only
// through the storage service's link resolution. UI thread; one transfer at a time, while the
// disk syncs of a few finished downloads run on workers. Rows are marked synced in batches
// (a run cut short leaves some pending, and their files simply travel again).
class SyncAttachmentTransfer : public QObject, public SyncAttachmentPhase
{
    Q_OBJECT
public:
    // Finished downloads whose disk sync may still run while the next one arrives.
    static constexpr int kPendingCommits = 8;
    // Rows marked synced in one store job.
    static constexpr int kMarkBatch = 200;

    SyncAttachmentTransfer(SyncService &service, StorageService &storage, QObject *parent = nullptr);

    QFuture<QList<SyncResourceRow>> resourcesToUpload() override;
    QFuture<QString> uploadPending(const QList<SyncResourceRow> &rows, const QString &token,
                                   std::function<void(const QString &)> tokenChanged) override;
    QFuture<void> downloadPending() override;

    // One upload with the lock token; the raw response.
    QFuture<SyncHttpResponse> uploadResource(QString id, QString path, QString token);

private:
    struct Marks;
    struct PendingCommit;

    QFuture<QString> uploadRows(QList<SyncResourceRow> rows, QString token,
                                std::function<void(const QString &)> tokenChanged);
    QFuture<void> uploadOne(SyncResourceRow row, std::shared_ptr<QString> token,
                            std::function<void(const QString &)> tokenChanged, std::shared_ptr<Marks> marks);
    // The body streamed into a temporary file beside the target and checked; not yet in place.
    QFuture<std::shared_ptr<AttachmentDownloadFile>> fetchResource(QString id, QString path);
    // Flush, sync and rename on a worker.
    static QFuture<void> commitDownload(std::shared_ptr<AttachmentDownloadFile> file);
    QFuture<void> settle(std::shared_ptr<PendingCommit> commit, std::shared_ptr<Marks> marks);
    // Writes the collected marks (all of them, or only once a batch is full).
    QFuture<void> flushMarks(std::shared_ptr<Marks> marks, bool all);
    void logFailure(const char *prefix, const QString &path, const std::exception_ptr &error);
    // The local file of a stored path; throws SyncException without a storage root or for a
    // path that does not stay below the attachment directory.
    QString localFile(const QString &path) const;

    SyncService &m_service;
    StorageService &m_storage;
};
