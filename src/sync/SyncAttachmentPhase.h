#pragma once

#include "store/ResourceTransfers.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>

using SyncResourceRow = ResourceTransferRow;

// The attachment file phases of a run: uploads under the push lock after the push batches,
// downloads after the lock is released. Without one, a run moves no files.
class SyncAttachmentPhase
{
public:
    virtual ~SyncAttachmentPhase() = default;

    // Rows whose file waits for upload.
    virtual QFuture<QList<SyncResourceRow>> resourcesToUpload() = 0;
    // Uploads the files with the lock token; every token taken anew (after an expiry) is
    // reported through tokenChanged at once; gives the token in use at the end.
    virtual QFuture<QString> uploadPending(const QList<SyncResourceRow> &rows, const QString &token,
                                           std::function<void(const QString &)> tokenChanged) = 0;
    // Downloads the files the server holds for rows marked for download.
    virtual QFuture<void> downloadPending() = 0;
};
