#include "sync/SyncAttachmentTransfer.h"

#include "core/Async.h"
#include "core/StorageService.h"
#include "store/DatabaseService.h"
#include "sync/AttachmentDownloadFile.h"
#include "sync/FileSha256.h"
#include "sync/SyncException.h"
#include "sync/SyncProtocol.h"
#include "sync/SyncRowValues.h"
#include "sync/SyncService.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

SyncAttachmentTransfer::SyncAttachmentTransfer(SyncService &service, StorageService &storage, QObject *parent)
    : QObject(parent), m_service(service), m_storage(storage)
{
}

QString SyncAttachmentTransfer::localFile(const QString &path) const
{
    if (!m_storage.currentBaseValue())
        throw SyncException(QStringLiteral("未设置存储目录"));
    const std::optional<QString> file = m_storage.attachmentFileForLink(path);
    if (!file)
        throw SyncException(QStringLiteral("附件路径无效，已跳过: ") + path);
    return *file;
}

QFuture<QList<SyncResourceRow>> SyncAttachmentTransfer::resourcesToUpload()
{
    return m_service.database().getResourcesToUpload();
}

QFuture<QString> SyncAttachmentTransfer::uploadPending(const QList<SyncResourceRow> &rows, const QString &token,
                                                       std::function<void(const QString &)> tokenChanged)
{
    return uploadRows(rows, token, std::move(tokenChanged));
}

QFuture<QString> SyncAttachmentTransfer::uploadRows(QList<SyncResourceRow> rows, QString token,
                                                    std::function<void(const QString &)> tokenChanged)
{
    if (rows.isEmpty())
        co_return token;
    m_service.appendLog(QStringLiteral("正在上传 %1 个附件...").arg(rows.size()));
    auto current = std::make_shared<QString>(token);
    for (const SyncResourceRow &row : std::as_const(rows)) {
        m_service.throwIfStopRequested();
        if (row.filePath.isEmpty())
            continue;
        std::exception_ptr failure;
        try {
            QFuture<void> uploading = uploadOne(row, current, tokenChanged);
            co_await inContext(this, std::move(uploading));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            m_service.appendLog(QStringLiteral("附件上传失败（稍后重试）：") + row.filePath + QStringLiteral(" - ")
                                + errorMessage(failure));
    }
    co_return *current;
}

QFuture<void> SyncAttachmentTransfer::uploadOne(SyncResourceRow row, std::shared_ptr<QString> token,
                                                std::function<void(const QString &)> tokenChanged)
{
    SyncHttpResponse response = co_await inContext(this, uploadResource(row.id, row.filePath, *token));
    if (isLockExpired(response)) {
        m_service.appendLog(QStringLiteral("push 锁已过期，正在重新获锁并重试附件 ") + row.filePath
                            + QStringLiteral("..."));
        const QString fresh = co_await inContext(this, m_service.client().acquirePushLock());
        *token = fresh;
        if (tokenChanged)
            tokenChanged(fresh);
        response = co_await inContext(this, uploadResource(row.id, row.filePath, fresh));
    }
    const SyncJson result =
        co_await inContext(this, m_service.client().checkResponse(response, QStringLiteral("upload")));
    std::optional<qint64> version;
    if (const auto it = result.find("version"); it != result.end())
        version = SyncRowValues::integer(*it);
    co_await inContext(this, m_service.database().markResourceSynced(row.id, version));
}

QFuture<SyncHttpResponse> SyncAttachmentTransfer::uploadResource(QString id, QString path, QString token)
{
    const QString file = localFile(path);
    if (!QFileInfo(file).isFile())
        throw SyncException(QStringLiteral("本地附件文件不存在: ") + path);
    // Hashing a large file would stall the UI thread.
    QFuture<QString> digesting = QtConcurrent::run([file]() { return fileSha256Hex(file); });
    const QString digest = co_await inContext(this, std::move(digesting));
    SyncHttpResponse response =
        co_await inContext(this, m_service.client().sendResourceUpload(id, file, digest, token));
    co_return response;
}

QFuture<void> SyncAttachmentTransfer::downloadPending()
{
    const QList<SyncResourceRow> rows = co_await inContext(this, m_service.database().getResourcesToDownload());
    if (rows.isEmpty())
        co_return;
    m_service.appendLog(QStringLiteral("正在下载 %1 个附件...").arg(rows.size()));
    for (const SyncResourceRow &row : rows) {
        m_service.throwIfStopRequested();
        if (row.filePath.isEmpty())
            continue;
        std::exception_ptr failure;
        try {
            co_await inContext(this, downloadResource(row.id, row.filePath));
            co_await inContext(this, m_service.database().markResourceSynced(row.id));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            m_service.appendLog(QStringLiteral("附件下载失败（稍后重试）：") + row.filePath + QStringLiteral(" - ")
                                + errorMessage(failure));
    }
}

QFuture<void> SyncAttachmentTransfer::downloadResource(QString id, QString path)
{
    const QString target = localFile(path);
    auto file = std::make_shared<AttachmentDownloadFile>(target);
    const SyncHttpResponse response = co_await inContext(this, m_service.client().sendResourceDownload(id, file));
    if (response.status != 200)
        throw SyncException(responseErrorText(response));
    bool lengthOk = true;
    const qint64 declared = response.header("content-length").trimmed().toLongLong(&lengthOk);
    if (lengthOk && declared != file->written())
        throw SyncException(QStringLiteral("附件 ") + path + QStringLiteral(" 下载不完整，已放弃覆盖本地文件"));
    const QString expected = QString::fromLatin1(response.header("x-content-sha256").trimmed()).toLower();
    if (!expected.isEmpty() && expected != file->digestHex())
        throw SyncException(QStringLiteral("附件 ") + path + QStringLiteral(" 下载完整性校验失败，已放弃覆盖本地文件"));
    // Flush and sync off the UI thread; the file object is not touched here meanwhile.
    QFuture<void> committing = QtConcurrent::run([file]() {
        QString error;
        if (!file->commit(&error))
            throw SyncException(QStringLiteral("无法写入附件 ") + file->target() + QStringLiteral("：") + error);
    });
    co_await inContext(this, std::move(committing));
}
