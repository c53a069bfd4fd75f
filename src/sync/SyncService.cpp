/*
 * Drives a sync run from start to end and reports it through observable values and the log.
 * runSync() checks and prepares, execute() wraps the run so that finishRun() follows success and
 * failure alike, and runPhases() fetches server changes, pushes local ones, moves attachments and
 * records the result. The phases share one Run object holding versions, counters and the push lock
 * token. Errors and stops travel as exceptions to endWithFailure(), which sets the final status.
 * Fetching comes before pushing, and the push lock is given back before downloads begin.
 */
#include "sync/SyncService.h"

#include "core/Async.h"
#include "core/ConfigService.h"
#include "core/CredentialStore.h"
#include "core/ServiceRegistry.h"
#include "core/StorageService.h"
#include "store/AppException.h"
#include "store/Clock.h"
#include "store/DatabaseService.h"
#include "sync/FetchApplier.h"
#include "sync/HomeListsReloader.h"
#include "sync/ScreenWakeLock.h"
#include "sync/SyncAttachmentPhase.h"
#include "sync/SyncAttachmentTransfer.h"
#include "sync/SyncException.h"
#include "sync/SyncProtocol.h"
#include "sync/SyncRowValues.h"

#include <QDebug>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString num(qint64 n)
{
    return QString::number(n);
}

} // namespace

// State of one run, held by shared_ptr so that each coroutine and the token callback of the upload
// can keep it alive across suspensions.
struct SyncService::Run
{
    bool full = false;
    qint64 v = 0; // last_server_version at the start
    // Starts equal to v and moves up after a window has been applied, so p > v means that the run
    // has already fetched changes into the local store.
    qint64 p = 0; // the server version applied so far
    qint64 s = 0; // the server's current version
    int conflicts = 0;
    SyncConflictList conflictList;
    PushTally tally;
    int unanswered = 0; // pushed changes without a result; they stay pending
    // Tells runPhases() whether there is a lock to give back; set once takePushLock() has
    // delivered a token.
    bool lockHeld = false;
    // Can be replaced in the middle of a run when an expired lock is taken again; the release must
    // use the latest one.
    QString token;
};

// The client receives a pointer to m_log, so m_log has to stay declared before m_client in the
// class: members are built in declaration order.
SyncService::SyncService(DatabaseService &database, ConfigService &config, StorageService *storage, QObject *parent)
    : QObject(parent),
      m_database(database),
      m_config(config),
      m_storage(storage),
      m_store(database),
      m_client(&m_log),
      m_wakeLock(createScreenWakeLock())
{
}

SyncService::~SyncService() = default;

void SyncService::loadSettings()
{
    // Sets the observables and the client directly; going through the setters would write the
    // values just read back to the configuration.
    m_serverUrl.set(m_config.readSyncServerUrlSetting());
    m_client.setServerUrl(m_serverUrl.get());
    QString password;
    try {
        password = m_config.readSyncPasswordSetting();
    } catch (const AppException &e) {
        qWarning().noquote() << QStringLiteral("读取同步密码失败：") + e.message();
    }
    m_password.set(password);
    m_client.setPassword(password);
}

void SyncService::setServerUrl(const QString &text)
{
    // The new address is in force before it is saved, so it stays in use for this session even if
    // saving throws. setPassword() works in the same order.
    const QString address = normalizeServerUrl(text);
    m_serverUrl.set(address);
    m_client.setServerUrl(address);
    m_config.setSyncServerUrl(address);
}

void SyncService::setPassword(const QString &text)
{
    const QString password = text.trimmed();
    m_password.set(password);
    m_client.setPassword(password);
    m_config.setSyncPassword(password);
}

void SyncService::appendLog(const QString &line)
{
    m_log.append(m_client.redact(line));
}

QString SyncService::formatTime(const QDateTime &time)
{
    return time.toLocalTime().toString(kTimeFormat);
}

QString SyncService::formatNow() const
{
    return formatTime(QDateTime::fromMSecsSinceEpoch(nowMs()));
}

QString SyncService::outcomeText(int conflicts, int notAccepted, int filesLeft)
{
    // Counts of zero are left out: 2 conflicts, 0 refused changes and 1 file give "同步完成（2 处冲突待处理，1
    // 个附件未能传输）".
    QStringList parts;
    if (conflicts > 0)
        parts.append(QStringLiteral("%1 处冲突待处理").arg(conflicts));
    if (notAccepted > 0)
        parts.append(QStringLiteral("%1 项改动未被服务器接受").arg(notAccepted));
    if (filesLeft > 0)
        parts.append(QStringLiteral("%1 个附件未能传输").arg(filesLeft));
    if (parts.isEmpty())
        return QStringLiteral("同步完成");
    return QStringLiteral("同步完成（") + parts.join(QStringLiteral("，")) + QStringLiteral("）");
}

void SyncService::writeSyncSummary(int conflicts, bool success, const std::optional<QDateTime> &time,
                                   const QString &error, int notAccepted, int filesLeft)
{
    if (success)
        appendLog(outcomeText(conflicts, notAccepted, filesLeft));
    else
        appendLog(error.isEmpty() ? QStringLiteral("同步失败") : QStringLiteral("同步失败：") + error);
    // After a failure the caller passes the time of the earlier successful sync, so this line does
    // not show the failed attempt.
    appendLog(time ? QStringLiteral("上次同步：") + formatTime(*time) : QStringLiteral("尚未同步"));
}

void SyncService::requestStop()
{
    // Without a run there is nothing to abort, and no misleading line is logged. During a run this
    // is just a request: the phases notice it at their next check and unwind from there.
    if (!m_running.get())
        return;
    m_client.requestStop();
    appendLog(QStringLiteral("收到停止请求，正在中止同步..."));
}

void SyncService::enableWakeLock()
{
    // Keeping the screen awake is a convenience, so a failure here must not abort the sync.
    try {
        if (m_wakeLock)
            m_wakeLock->keepAwake();
    } catch (...) {
    }
}

void SyncService::disableWakeLock()
{
    // finishRun() calls this before it clears m_running; an exception escaping here would leave
    // the service marked as running and block later runs.
    try {
        if (m_wakeLock)
            m_wakeLock->allowSleep();
    } catch (...) {
    }
}

QFuture<void> SyncService::refreshHomeLists()
{
    // With no home controller attached the future completes without doing anything.
    if (m_home)
        co_await inContext(this, m_home->reloadLists());
}

QFuture<void> SyncService::loadLastSyncTime()
{
    // When reading fails, the time shown so far is kept; a successful read without a value resets
    // it to none.
    std::optional<qint64> at;
    bool ok = true;
    try {
        at = co_await inContext(this, m_store.readLastSyncAt());
    } catch (...) {
        ok = false;
    }
    if (!ok)
        co_return;
    const std::optional<QDateTime> time =
        at ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*at)) : std::nullopt;
    m_lastSyncTime.set(time);
    if (m_log.isEmpty() && time)
        appendLog(QStringLiteral("上次同步：") + formatTime(*time));
}

QFuture<bool> SyncService::runSync(bool full)
{
    // This function is not a coroutine, so all of its checks and preparation happen before the
    // caller gets the future. A second call during a run is refused without touching the status
    // that the first one is showing.
    if (m_running.get())
        return readyFuture(false);
    const QString base = m_serverUrl.get().trimmed();
    if (base.isEmpty()) {
        m_status.set(SyncStatus::error);
        m_statusText.set(QStringLiteral("请先配置同步服务器地址"));
        return readyFuture(false);
    }
    // Set before the first suspension, so a call arriving while the run waits is refused. From
    // here on finishRun() has to be reached, since it clears the flag.
    m_running.set(true);
    m_filesLeft = 0;
    // A stop request left from before would otherwise end the new run at its first check.
    m_client.clearStopRequest();
    // serverUrl() hands out a writable observable, so the address may have changed without the
    // client being told.
    m_client.setServerUrl(base);
    m_client.beginSession();
    m_status.set(SyncStatus::running);
    m_statusText.set(full ? QStringLiteral("全量同步中...") : QStringLiteral("增量同步中..."));
    auto run = std::make_shared<Run>();
    run->full = full;
    return execute(run);
}

QFuture<bool> SyncService::execute(std::shared_ptr<Run> run)
{
    // C++ does not allow co_await inside a catch handler, so the exception is stored and dealt
    // with after the block. runPhases() uses the same pattern.
    std::exception_ptr failure;
    try {
        co_await inContext(this, runPhases(run));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        finishRun();
        co_return true;
    }
    std::exception_ptr handling;
    try {
        co_await inContext(this, endWithFailure(run, failure));
    } catch (...) {
        handling = std::current_exception();
    }
    // Comes before the rethrow, so the service is ready for another run even when the failure
    // handling itself fails.
    finishRun();
    if (handling)
        std::rethrow_exception(handling);
    co_return false;
}

void SyncService::finishRun()
{
    m_store.endRun();
    disableWakeLock();
    m_client.clearStopRequest();
    m_client.endSession();
    // Cleared last: an observer that starts a new run on this change finds the store, client and
    // wake lock already wound up.
    m_running.set(false);
}

void SyncService::addOutcome(Run &run, const SyncApplyOutcome &outcome)
{
    run.conflicts += outcome.conflicts;
    run.unanswered += outcome.unanswered;
    run.conflictList += outcome.conflictList;
    for (const QString &notice : outcome.notices)
        appendLog(notice);
}

// Limits progress lines to one per 500 ms: after a line at 1000, a call at 1300 is held back and
// one at 1500 passes. The last step gets its line regardless of the interval and does not move the
// stored time.
bool SyncService::progressDue(bool last)
{
    const qint64 now = nowMs();
    if (last)
        return true;
    if (now - m_lastProgressMs < kProgressIntervalMs)
        return false;
    m_lastProgressMs = now;
    return true;
}

QFuture<void> SyncService::runPhases(std::shared_ptr<Run> run)
{
    if (run->full)
        m_log.clear();
    appendLog((run->full ? QStringLiteral("--- 全量同步开始 ") : QStringLiteral("--- 增量同步开始 ")) + formatNow()
              + QStringLiteral(" ---"));
    enableWakeLock();

    // The reset must come before the version is read, so that v and p start from the reset value
    // and not from the old one.
    if (run->full) {
        appendLog(QStringLiteral("正在重置本地同步状态（标记全部未同步、清零版本号）..."));
        co_await inContext(this, m_store.resetForFullSync());
    }
    run->v = co_await inContext(this, m_store.readLastServerVersion());
    run->p = run->v;

    appendLog(QStringLiteral("正在获取服务器版本 (last_version=") + num(run->v) + QStringLiteral(")..."));
    qint64 changes = 0;
    {
        // This first answer serves to learn the server version and the number of changes for the
        // log; the rows themselves are fetched again in windows. The inner block frees the page
        // before the long phases start.
        const SyncJsonPtr delta = co_await inContext(this, m_client.deltaPage(run->v));
        // If the version is missing or not a usable number, s stays equal to v and the fetch is
        // skipped, while local changes are still pushed.
        run->s = run->v;
        if (const auto it = delta->find("current_server_version"); it != delta->end()) {
            if (const std::optional<qint64> s = SyncRowValues::integer(*it))
                run->s = *s;
        }
        if (const auto it = delta->find("changes"); it != delta->end() && it->is_array())
            changes = qint64(it->size());
    }
    // Done before takePushLock() can store a new token, and before the version check below, so an
    // old lock is given back even if that check ends the run.
    co_await inContext(this, releaseKeptPushLock());
    appendLog(QStringLiteral("服务器当前版本 ") + num(run->s) + QStringLiteral("（") + num(changes)
              + QStringLiteral(" 条变更）"));
    if (run->s < run->v) {
        // Skipping ahead would lose every change the server makes below the recorded version.
        throw SyncException(QStringLiteral("服务器当前版本 %1 低于本地已同步的版本 %2，服务器可能已重置；"
                                           "请在设置中执行全量同步")
                                .arg(run->s)
                                .arg(run->v));
    }
    if (run->v < run->s) {
        appendLog(QStringLiteral("开始分批拉取增量（版本 ") + num(run->v) + QStringLiteral(" → ") + num(run->s)
                  + QStringLiteral("）..."));
        co_await inContext(this, fetchWindows(run));
        co_await inContext(this, m_store.endFetchWindows());
    }
    // Runs whether or not windows were fetched, and before the batches are built from the local
    // state.
    co_await inContext(this, m_store.settleNotebookDeletions());

    throwIfStopRequested();
    appendLog(QStringLiteral("正在收集本地待上传改动..."));
    // Collected after the fetch, so the batches reflect the store with the server's changes
    // already applied.
    QList<PushBatch> batches = co_await inContext(this, m_store.buildPushBatches());

    // Errors and stops from both lock phases are held back here, so that the lock is returned to
    // the server before they go on to execute().
    std::exception_ptr lockPhaseError;
    try {
        co_await inContext(this, pushBatches(run, std::move(batches)));
        throwIfStopRequested();
        co_await inContext(this, uploadAttachments(run));
    } catch (...) {
        lockPhaseError = std::current_exception();
    }
    if (run->lockHeld) {
        const bool released = co_await inContext(this, m_client.releasePushLock(run->token));
        run->lockHeld = false;
        // Not released: the token stays kept, and the next run gives the lock back.
        if (released)
            co_await inContext(this, m_store.savePushLockToken(QString()));
    }
    if (lockPhaseError)
        std::rethrow_exception(lockPhaseError);

    // Downloads start after the lock has been given back, so slow transfers do not keep it
    // occupied.
    throwIfStopRequested();
    if (m_attachments)
        co_await inContext(this, m_attachments->downloadPending());

    // Read once, so the stored time and the displayed one agree. A run that ends before this point
    // leaves m_lastSyncTime as it was.
    const qint64 nowTime = nowMs();
    co_await inContext(this, m_store.saveSyncMetadata(run->p, nowTime));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowTime);
    m_lastSyncTime.set(now);
    co_await inContext(this, refreshHomeLists());

    if (!run->conflictList.isEmpty()) {
        appendLog(QStringLiteral("--- 冲突详情 (") + num(run->conflictList.size()) + QStringLiteral(") ---"));
        for (const SyncConflict &conflict : std::as_const(run->conflictList)) {
            for (const QString &line : conflict.toLogLines())
                appendLog(line);
        }
        appendLog(QStringLiteral("已合并冲突正文并打上「冲突」标签；请编辑这些笔记后再次同步。"));
    }
    // Refused and unanswered changes are reported as one number: 2 others and 1 unanswered give 3.
    // Conflicts are counted separately, from the applied outcomes.
    const int notAccepted = run->tally.other + run->unanswered;
    writeSyncSummary(run->conflicts, true, now, QString(), notAccepted, m_filesLeft);
    m_status.set(SyncStatus::success);
    m_statusText.set(outcomeText(run->conflicts, notAccepted, m_filesLeft));
}

QFuture<void> SyncService::fetchWindows(std::shared_ptr<Run> run)
{
    // The width counts versions, not rows, and follows how full each page was. From 0 to 1000, a
    // first window 0 to 20 with 10 rows widens w to 80, so the next is 20 to 100; 60 rows there
    // give 160, and 250 rows after that bring it back to 80.
    qint64 w = kFirstWindow;
    qint64 notes = 0, folders = 0, tags = 0, noteTags = 0, resources = 0;
    while (run->p < run->s) {
        throwIfStopRequested();
        // Compares with the remaining distance instead of adding first, so p + w cannot overflow
        // near the top of the range. The last window ends exactly at s.
        const qint64 t = w < run->s - run->p ? run->p + w : run->s;
        const SyncJsonPtr page = co_await inContext(this, m_client.fetchPage(run->p, t));
        ServerChanges changes = ServerChanges::fromResponse(std::move(*page));
        const qint64 n = changes.rowCount();
        // Pages of 100 to 200 rows keep the width. The bounds hold it between 20 and 2000, so it
        // never reaches 0, which would stop the loop from advancing.
        if (n > 200)
            w = std::max(kMinWindow, w / 2);
        else if (n < 25)
            w = std::min(kMaxWindow, 4 * w);
        else if (n < 100)
            w = std::min(kMaxWindow, 2 * w);
        // The sizes must be read here, because changes is moved away when the window is applied.
        notes += qint64(changes.notes.size());
        folders += qint64(changes.folders.size());
        tags += qint64(changes.tags.size());
        noteTags += qint64(changes.noteTags.size());
        resources += qint64(changes.resources.size());
        // The window's rows go to the worker as they are, not copied.
        QFuture<SyncApplyOutcome> applying = m_store.applyFetchedWindow(std::move(changes), t, nowMs());
        const SyncApplyOutcome outcome = co_await inContext(this, std::move(applying));
        addOutcome(*run, outcome);
        // Advances after the window has been applied; if that throws, p still names the last
        // window that went in.
        run->p = t;

        if (progressDue(t >= run->s)) {
            appendLog(QStringLiteral("拉取进度 ") + num(t) + QLatin1Char('/') + num(run->s)
                      + QStringLiteral(" · 已应用 notes=") + num(notes) + QStringLiteral(" folders=") + num(folders)
                      + QStringLiteral(" tags=") + num(tags) + QStringLiteral(" note_tags=") + num(noteTags)
                      + QStringLiteral(" resources=") + num(resources));
        }
    }
}

QFuture<void> SyncService::pushBatches(std::shared_ptr<Run> run, QList<PushBatch> batches)
{
    // Returns without taking the lock; uploadAttachments() takes it itself if files are waiting.
    if (batches.isEmpty()) {
        appendLog(QStringLiteral("没有需要上传的本地改动"));
        co_return;
    }
    qint64 n = 0, t = 0, f = 0, d = 0;
    for (const PushBatch &batch : std::as_const(batches)) {
        n += batch.noteIds.size();
        t += batch.tagIds.size();
        f += batch.notebookIds.size();
        d += batch.tombstoneIds.size();
    }
    const qint64 b = batches.size();
    appendLog(QStringLiteral("开始分批上传本地改动（共 ") + num(b) + QStringLiteral(" 批，待传 笔记 ") + num(n)
              + QStringLiteral(" · 标签 ") + num(t) + QStringLiteral(" · 笔记本 ") + num(f) + QStringLiteral(" · 删除 ")
              + num(d) + QStringLiteral("）..."));
    appendLog(QStringLiteral("正在获取服务器 push 锁..."));
    run->token = co_await inContext(this, takePushLock());
    run->lockHeld = true;

    qint64 notes = 0, folders = 0, tags = 0, noteTags = 0, resources = 0, deletions = 0;
    for (qint64 i = 1; i <= b; ++i) {
        throwIfStopRequested();
        // Refers into the coroutine's own copy of the list, which stays valid across the
        // suspensions below.
        const PushBatch &batch = batches.at(i - 1);
        SyncHttpResponse response = co_await inContext(this, m_client.pushBatch(batch.payload, run->token));
        // The same payload is sent once more under a new lock. There is no second retry: whatever
        // that answer holds goes to checkResponse().
        if (isLockExpired(response)) {
            appendLog(QStringLiteral("push 锁已过期，正在重新获锁并重试第 ") + num(i) + QLatin1Char('/') + num(b)
                      + QStringLiteral(" 批..."));
            run->token = co_await inContext(this, takePushLock());
            response = co_await inContext(this, m_client.pushBatch(batch.payload, run->token));
        }
        const SyncJson map = co_await inContext(this, m_client.checkResponse(response, QStringLiteral("push")));
        // An answer without a results object is handled as an empty one, so the batch still goes
        // through applyPushResults() and what the server left unanswered can be counted.
        SyncJson results = SyncJson::object();
        if (const auto it = map.find("results"); it != map.end() && it->is_object())
            results = *it;
        QStringList lines;
        run->tally += tallyPushResults(results, lines);
        for (const QString &line : std::as_const(lines))
            appendLog(line);
        const SyncApplyOutcome outcome = co_await inContext(this, m_store.applyPushResults(batch, results));
        addOutcome(*run, outcome);

        // These totals count what was sent, including changes the server refused; the tally logged
        // at the end shows how they were answered.
        notes += batch.noteIds.size();
        folders += batch.notebookIds.size();
        tags += batch.tagIds.size();
        noteTags += batch.bindings.size() + batch.unbindings.size();
        resources += batch.attachmentIds.size();
        deletions += batch.tombstoneIds.size();
        if (progressDue(i == b)) {
            appendLog(QStringLiteral("推送进度 ") + num(i) + QLatin1Char('/') + num(b) + QStringLiteral(" · 已上传 notes=")
                      + num(notes) + QStringLiteral(" folders=") + num(folders) + QStringLiteral(" tags=") + num(tags)
                      + QStringLiteral(" note_tags=") + num(noteTags) + QStringLiteral(" resources=") + num(resources)
                      + QStringLiteral(" deletions=") + num(deletions));
        }
    }
    appendLog(QStringLiteral("push 结果汇总: ok=") + num(run->tally.ok) + QStringLiteral(" conflict=")
              + num(run->tally.conflict) + QStringLiteral(" other=") + num(run->tally.other));
}

QFuture<void> SyncService::uploadAttachments(std::shared_ptr<Run> run)
{
    if (!m_attachments)
        co_return;
    const QList<SyncResourceRow> rows = co_await inContext(this, m_attachments->resourcesToUpload());
    if (rows.isEmpty())
        co_return;
    // A lock still held from pushBatches() is reused. Otherwise one is taken now, after it is
    // known that there are files to upload.
    if (!run->lockHeld) {
        appendLog(QStringLiteral("正在获取服务器 push 锁..."));
        run->token = co_await inContext(this, takePushLock());
        run->lockHeld = true;
    }
    // Made before the co_await: GCC 12 destroys a lambda inside a co_await expression twice.
    QFuture<QString> uploading = m_attachments->uploadPending(rows, run->token,
                                                              [run](const QString &token) { run->token = token; });
    // The callback has already stored any token renewed along the way. If the upload throws, this
    // assignment is skipped, and runPhases() still releases the lock with the current token.
    run->token = co_await inContext(this, std::move(uploading));
}

QFuture<QString> SyncService::takePushLock()
{
    const QString token = co_await inContext(this, m_client.acquirePushLock());
    // Stored before the token is used for pushing, so that if the program ends in the middle, the
    // next run can find it and release the lock.
    co_await inContext(this, m_store.savePushLockToken(token));
    co_return token;
}

// Takes the token by value: the coroutine may outlive the caller's string, and a reference could
// dangle after the first suspension.
QFuture<void> SyncService::keepPushLockToken(QString token)
{
    co_await inContext(this, m_store.savePushLockToken(token));
}

QFuture<void> SyncService::releaseKeptPushLock()
{
    const std::optional<QString> kept = co_await inContext(this, m_store.readPushLockToken());
    if (!kept)
        co_return;
    appendLog(QStringLiteral("正在释放本设备上次未释放的 push 锁..."));
    // The stored token is cleared once the release has succeeded; otherwise it remains for a later
    // run to try again.
    if (co_await inContext(this, m_client.releasePushLock(*kept)))
        co_await inContext(this, m_store.savePushLockToken(QString()));
}

QFuture<void> SyncService::endWithFailure(std::shared_ptr<Run> run, std::exception_ptr error)
{
    bool stopped = false;
    QString text;
    // Rethrown to sort it by type: a stop is no failure and gets no warning. For other errors the
    // detail goes to the debug output and the shorter message to the user.
    try {
        std::rethrow_exception(error);
    } catch (const SyncStoppedException &) {
        stopped = true;
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Sync failed: ") + m_client.redact(errorDetail(error));
        text = errorMessage(error);
    }
    // This text also goes into m_statusText, which does not pass through the masking in
    // appendLog().
    text = m_client.redact(text);
    if (stopped) {
        appendLog(QStringLiteral("同步已手动停止（已完成的部分保留，下次同步继续）"));
        // Windows applied before the stop have changed the store, so the home lists are reloaded;
        // with p still equal to v nothing was fetched.
        if (run->p > run->v)
            co_await inContext(this, refreshHomeLists());
        m_status.set(SyncStatus::idle);
        m_statusText.set(QStringLiteral("同步已停止"));
        co_return;
    }
    if (run->p > run->v)
        co_await inContext(this, refreshHomeLists());
    // The conflict count plays no part in a failure summary, hence the 0.
    writeSyncSummary(0, false, m_lastSyncTime.get(), text);
    m_status.set(SyncStatus::error);
    m_statusText.set(QStringLiteral("同步失败：") + text);
}

SyncService &registerSyncService(ServiceRegistry &registry)
{
    // Storage is optional, unlike the database and configuration: without it no attachment phase
    // is set and runs move no files.
    StorageService *storage = registry.tryFind<StorageService>();
    auto service = std::make_unique<SyncService>(registry.find<DatabaseService>(), registry.find<ConfigService>(),
                                                 storage);
    service->loadSettings();
    // The transfer keeps working with this service after the move below, because moving the
    // unique_ptr does not move the object it points to.
    if (storage)
        service->setAttachmentPhase(std::make_shared<SyncAttachmentTransfer>(*service, *storage));
    return registry.put(std::move(service));
}
