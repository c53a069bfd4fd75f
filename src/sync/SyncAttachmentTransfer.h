#pragma once

#include "sync/SyncAttachmentPhase.h"
#include "sync/SyncHttpResponse.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>

class StorageService;
class SyncService;

// The attachment files of a sync run: uploads of the rows whose metadata the server accepted
// (under the push lock, one retry after a lock expiry), then downloads of the rows whose file
// must come from the server, each checked against its SHA-256 before it replaces the local
// file. A failed file is logged and its row stays pending. Every path becomes a file only
// through the storage service's link resolution. UI thread; one file at a time.
class SyncAttachmentTransfer : public QObject, public SyncAttachmentPhase
{
    Q_OBJECT
public:
    SyncAttachmentTransfer(SyncService &service, StorageService &storage, QObject *parent = nullptr);

    QFuture<QList<SyncResourceRow>> resourcesToUpload() override;
    QFuture<QString> uploadPending(const QList<SyncResourceRow> &rows, const QString &token,
                                   std::function<void(const QString &)> tokenChanged) override;
    QFuture<void> downloadPending() override;

    // One upload with the lock token; the raw response.
    QFuture<SyncHttpResponse> uploadResource(QString id, QString path, QString token);
    // One download into the file of path; replaces it only when the body arrived whole and
    // matched its digest.
    QFuture<void> downloadResource(QString id, QString path);

private:
    QFuture<QString> uploadRows(QList<SyncResourceRow> rows, QString token,
                                std::function<void(const QString &)> tokenChanged);
    QFuture<void> uploadOne(SyncResourceRow row, std::shared_ptr<QString> token,
                            std::function<void(const QString &)> tokenChanged);
    // The local file of a stored path; throws SyncException without a storage root or for a
    // path that does not stay below the attachment directory.
    QString localFile(const QString &path) const;

    SyncService &m_service;
    StorageService &m_storage;
};
