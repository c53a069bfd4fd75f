/*
 * Moves attachment files between the local store and the server, one transfer at a time.
 * uploadPending goes through uploadRows to uploadOne for each row, which renews an expired lock
 * once; downloadPending fetches a body, starts its commit on a worker and later collects the
 * outcome in settle. Both directions gather finished rows in a shared Marks list that flushMarks
 * writes to the store. A row's failure is logged and the loop goes on, while a stop request ends
 * the loop, records finished work and then throws SyncStoppedException.
 */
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

// Finished rows not yet recorded. Held by shared_ptr because several coroutines append to it and
// empty it across their suspensions.
struct SyncAttachmentTransfer::Marks
{
    QList<ResourceSyncMark> waiting;
};

// A download whose commit is running on a worker; target is kept beside the row so that a later
// row for the same file can be recognised.
struct SyncAttachmentTransfer::PendingCommit
{
    SyncResourceRow row;
    QString target;
    QFuture<void> done;
};

namespace {

const char kUploadFailed[] = "附件上传失败（稍后重试）：";
const char kDownloadFailed[] = "附件下载失败（稍后重试）：";

} // namespace

SyncAttachmentTransfer::SyncAttachmentTransfer(SyncService &service, StorageService &storage, QObject *parent)
    : QObject(parent), m_service(service), m_storage(storage)
{
}

// The two throws keep a missing storage root apart from a bad path in the log. The upload and
// download loops reach this inside their per-row try, so either one costs a row, not the run.
QString SyncAttachmentTransfer::localFile(const QString &path) const
{
    if (!m_storage.currentBaseValue())
        throw SyncException(QStringLiteral("未设置存储目录"));
    const std::optional<QString> file = m_storage.attachmentFileForLink(path);
    if (!file)
        throw SyncException(QStringLiteral("附件路径无效，已跳过: ") + path);
    return *file;
}

void SyncAttachmentTransfer::logFailure(const char *prefix, const QString &path, const std::exception_ptr &error)
{
    m_service.appendLog(QString::fromUtf8(prefix) + path + QStringLiteral(" - ") + errorMessage(error));
    m_service.countFileLeftBehind();
}

QFuture<void> SyncAttachmentTransfer::flushMarks(std::shared_ptr<Marks> marks, bool all)
{
    // With all false, 199 waiting marks stay and the 200th triggers the write; with all true a
    // single mark is enough.
    if (marks->waiting.isEmpty() || (!all && marks->waiting.size() < kMarkBatch))
        co_return;
    // The list is emptied before the wait, so a mark appended meanwhile lands in the next batch
    // and none is written twice.
    const QList<ResourceSyncMark> batch = std::exchange(marks->waiting, {});
    co_await inContext(this, m_service.database().markResourcesSynced(batch));
}

QFuture<QList<SyncResourceRow>> SyncAttachmentTransfer::resourcesToUpload()
{
    return m_service.database().getResourcesToUpload();
}

// Not a coroutine itself: it hands the references on to uploadRows, whose by-value parameters live
// in the coroutine frame and outlast the caller's arguments.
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
    // Shared with uploadOne, so a token renewed for one row serves the rows after it and is the
    // one returned.
    auto current = std::make_shared<QString>(token);
    auto marks = std::make_shared<Marks>();
    bool stopped = false;
    for (const SyncResourceRow &row : std::as_const(rows)) {
        if (m_service.isStopRequested()) {
            stopped = true;
            break;
        }
        if (row.filePath.isEmpty())
            continue;
        std::exception_ptr failure;
        try {
            QFuture<void> uploading = uploadOne(row, current, tokenChanged, marks);
            co_await inContext(this, std::move(uploading));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            logFailure(kUploadFailed, row.filePath, failure);
        co_await inContext(this, flushMarks(marks, false));
    }
    // What went across is recorded before a stop ends the run.
    co_await inContext(this, flushMarks(marks, true));
    if (stopped)
        throw SyncStoppedException();
    co_return *current;
}

QFuture<void> SyncAttachmentTransfer::uploadOne(SyncResourceRow row, std::shared_ptr<QString> token,
                                                std::function<void(const QString &)> tokenChanged,
                                                std::shared_ptr<Marks> marks)
{
    SyncHttpResponse response = co_await inContext(this, uploadResource(row.id, row.filePath, *token));
    // Only the first answer is tested for expiry; the answer to the resend goes to checkResponse
    // whatever it says.
    if (isLockExpired(response)) {
        m_service.appendLog(QStringLiteral("push 锁已过期，正在重新获锁并重试附件 ") + row.filePath
                            + QStringLiteral("..."));
        const QString fresh = co_await inContext(this, m_service.client().acquirePushLock());
        co_await inContext(this, m_service.keepPushLockToken(fresh));
        *token = fresh;
        // Reported before the resend, so the caller holds the fresh token even if the second
        // upload fails.
        if (tokenChanged)
            tokenChanged(fresh);
        response = co_await inContext(this, uploadResource(row.id, row.filePath, fresh));
    }
    const SyncJson result =
        co_await inContext(this, m_service.client().checkResponse(response, QStringLiteral("upload")));
    ResourceSyncMark mark;
    mark.id = row.id;
    // A reply without a version still marks the row, with mark.version left at its default.
    if (const auto it = result.find("version"); it != result.end())
        mark.version = SyncRowValues::integer(*it);
    marks->waiting.append(mark);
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
    auto marks = std::make_shared<Marks>();
    QList<std::shared_ptr<PendingCommit>> pending;
    bool stopped = false;
    for (const SyncResourceRow &row : rows) {
        if (m_service.isStopRequested()) {
            stopped = true;
            break;
        }
        if (row.filePath.isEmpty())
            continue;
        std::shared_ptr<AttachmentDownloadFile> file;
        std::exception_ptr failure;
        try {
            // Two rows naming one file never write it at the same time.
            const QString target = localFile(row.filePath);
            // Settles from the oldest until no commit for this target is left: with A, B and C
            // pending and B wanted again, A and B are settled and C keeps running.
            while (std::any_of(pending.cbegin(), pending.cend(),
                               [&target](const auto &p) { return p->target == target; })) {
                const std::shared_ptr<PendingCommit> first = pending.takeFirst();
                co_await inContext(this, settle(first, marks));
            }
            file = co_await inContext(this, fetchResource(row.id, row.filePath));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            logFailure(kDownloadFailed, row.filePath, failure);
            continue;
        }
        auto commit = std::make_shared<PendingCommit>();
        commit->row = row;
        commit->target = file->target();
        commit->done = commitDownload(file);
        pending.append(commit);
        // The eighth commit makes the oldest one settle, so at most seven are pending when the
        // next download starts.
        if (pending.size() >= kPendingCommits) {
            const std::shared_ptr<PendingCommit> first = pending.takeFirst();
            co_await inContext(this, settle(first, marks));
        }
        co_await inContext(this, flushMarks(marks, false));
    }
    // Commits already started are awaited even after a stop, since their files may be in place and
    // would otherwise go unmarked.
    while (!pending.isEmpty()) {
        const std::shared_ptr<PendingCommit> first = pending.takeFirst();
        co_await inContext(this, settle(first, marks));
    }
    co_await inContext(this, flushMarks(marks, true));
    if (stopped)
        throw SyncStoppedException();
}

// Turns a commit's outcome into a log entry or a mark. The commit's exception ends here, so one
// failed write does not end the download loop.
QFuture<void> SyncAttachmentTransfer::settle(std::shared_ptr<PendingCommit> commit, std::shared_ptr<Marks> marks)
{
    std::exception_ptr failure;
    try {
        co_await inContext(this, commit->done);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure(kDownloadFailed, commit->row.filePath, failure);
    else
        marks->waiting.append(ResourceSyncMark{commit->row.id, std::nullopt});
}

QFuture<std::shared_ptr<AttachmentDownloadFile>> SyncAttachmentTransfer::fetchResource(QString id, QString path)
{
    const QString target = localFile(path);
    auto file = std::make_shared<AttachmentDownloadFile>(target);
    const SyncHttpResponse response = co_await inContext(this, m_service.client().sendResourceDownload(id, file));
    if (response.status != 200)
        throw SyncException(responseErrorText(response));
    bool lengthGiven = false;
    // A missing or non-numeric header leaves lengthGiven false and skips the comparison; a
    // declared 1000 with 640 written throws before the file can be committed.
    const qint64 declared = response.header("content-length").trimmed().toLongLong(&lengthGiven);
    if (lengthGiven && declared != file->written())
        throw SyncException(QStringLiteral("附件 ") + path + QStringLiteral(" 下载不完整，已放弃覆盖本地文件"));
    const QString expected = QString::fromLatin1(response.header("x-content-sha256").trimmed()).toLower();
    if (!expected.isEmpty() && expected != file->digestHex())
        throw SyncException(QStringLiteral("附件 ") + path + QStringLiteral(" 下载完整性校验失败，已放弃覆盖本地文件"));
    co_return file;
}

// The lambda's shared_ptr keeps the file object alive until the worker ends, and its exception
// travels through the future to settle.
QFuture<void> SyncAttachmentTransfer::commitDownload(std::shared_ptr<AttachmentDownloadFile> file)
{
    // The file object is touched by the worker only from here on.
    return QtConcurrent::run([file]() {
        QString error;
        if (!file->commit(&error))
            throw SyncException(QStringLiteral("无法写入附件 ") + file->target() + QStringLiteral("：") + error);
    });
}
