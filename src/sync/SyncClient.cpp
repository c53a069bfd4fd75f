/*
 * Builds the sync server's requests, sends them through the transport and turns the answers into
 * parsed JSON or a SyncException. The raw send calls resolve with whatever status came back; the
 * page calls pass the response on to checkedResponse, which parses it and lets finishCheck accept
 * it or log and throw. The push lock is polled with a timer-based wait between tries. The stop
 * flag and the list of pending waits are shared state: requestStop sets the flag and ends the
 * waits, and the lock loop tests the flag before each try.
 */
#include "sync/SyncClient.h"

#include "core/Async.h"
#include "sync/SyncException.h"
#include "sync/SyncLog.h"
#include "sync/SyncProtocol.h"

#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kMask = QStringLiteral("******");
// Response bodies from this size on are checked and parsed on a worker.
constexpr qsizetype kDecodeOnWorkerBytes = 32 * 1024;

// Compact output with non-ASCII text left as it is. Invalid UTF-8 in a string is replaced by
// U+FFFD; the default handler would throw from dump instead.
QByteArray jsonBody(const SyncJson &value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, SyncJson::error_handler_t::replace));
}

} // namespace

// The transport's error texts are masked like the log.
SyncClient::SyncClient(SyncLog *log, QObject *parent)
    : QObject(parent), m_log(log), m_transport([this](const QString &text) { return redact(text); }, this)
{
}

// Pending waits and requests are children of the client; their futures are cancelled with it.
SyncClient::~SyncClient() = default;

// Finishes the pending waits normally rather than failing them, so the code that resumes has to
// test the flag itself, as acquirePushLock does. Requests already sent are not aborted.
void SyncClient::requestStop()
{
    // Set before the promises finish, so code resumed by them already sees it. It stays set until
    // clearStopRequest, and a wait started meanwhile is done at once.
    m_stopRequested = true;
    // The list is emptied before any promise finishes, so code reacting to a finished wait can
    // change m_waits without disturbing this loop.
    const QList<Wait> waits = std::exchange(m_waits, {});
    for (const Wait &w : waits) {
        // A stopped timer no longer fires, so its handler cannot finish the same promise a second
        // time.
        w.timer->stop();
        w.timer->deleteLater();
        w.promise->finish();
    }
}

void SyncClient::throwIfStopRequested() const
{
    if (m_stopRequested)
        throw SyncStoppedException();
}

QMap<QString, QString> SyncClient::requestHeaders(const QMap<QString, QString> &extra) const
{
    return syncRequestHeaders(m_password, extra);
}

// Plain text replacement, so each secret is searched for in both its readable and its
// percent-encoded form: "a b" is also masked where it appears as "a%20b".
QString SyncClient::redact(const QString &text) const
{
    QString out = text;
    QStringList secrets;
    if (!m_password.isEmpty()) {
        secrets << m_password << QString::fromLatin1(QUrl::toPercentEncoding(m_password));
    }
    // The base address may carry a password of its own in its user info, independent of
    // m_password.
    const QUrl base(serverUrl());
    if (!base.password().isEmpty()) {
        secrets << base.password(QUrl::FullyDecoded) << base.password(QUrl::FullyEncoded);
    }
    for (const QString &secret : std::as_const(secrets)) {
        // Replacing an empty string would insert the mask between all characters.
        if (!secret.isEmpty())
            out.replace(secret, kMask);
    }
    return out;
}

void SyncClient::appendLog(const QString &line)
{
    if (m_log)
        m_log->append(line);
}

QFuture<SyncHttpResponse> SyncClient::send(SyncEndpoint endpoint, const SyncRequestArgs &args,
                                           std::shared_ptr<SyncBodySink> sink)
{
    // buildSyncRequest may throw before there is a future. Catching here gives callers a failed
    // future, so they handle errors in one place, at the await.
    try {
        SyncRequest request = buildSyncRequest(endpoint, args, m_password, m_timeouts);
        // The sink is shared with the request, which keeps it alive while the body streams in.
        request.sink = std::move(sink);
        return m_transport.send(std::move(request));
    } catch (...) {
        return failedFuture<SyncHttpResponse>(std::current_exception());
    }
}

QFuture<SyncHttpResponse> SyncClient::sendLockAcquire()
{
    SyncRequestArgs args;
    args.jsonBody = jsonBody(SyncJson{{"client_id", SyncProtocol::kClientId}});
    return send(SyncEndpoint::lockAcquire, args);
}

QFuture<SyncHttpResponse> SyncClient::sendLockRelease(const QString &token)
{
    SyncRequestArgs args;
    args.jsonBody = jsonBody(SyncJson{{"token", token.toStdString()}});
    return send(SyncEndpoint::lockRelease, args);
}

// The body must already be encoded JSON; pushBatch prepares it that way. The token is the one
// acquirePushLock resolved with.
QFuture<SyncHttpResponse> SyncClient::sendPush(const QByteArray &body, const QString &token)
{
    SyncRequestArgs args;
    args.jsonBody = body;
    args.lockToken = token;
    return send(SyncEndpoint::push, args);
}

QFuture<SyncHttpResponse> SyncClient::sendFetch(qint64 fromVersion, qint64 toVersion)
{
    SyncRequestArgs args;
    args.jsonBody = jsonBody(SyncJson{{"from_version", fromVersion}, {"to_version", toVersion}});
    return send(SyncEndpoint::fetch, args);
}

QFuture<SyncHttpResponse> SyncClient::sendDelta(qint64 lastVersion)
{
    SyncRequestArgs args;
    args.lastVersion = lastVersion;
    return send(SyncEndpoint::delta, args);
}

QFuture<SyncHttpResponse> SyncClient::sendResourceUpload(const QString &resourceId, const QString &localFile,
                                                         const QString &sha256Hex, const QString &token)
{
    SyncRequestArgs args;
    args.lockToken = token;
    args.resourceId = resourceId;
    args.localFile = localFile;
    args.sha256 = sha256Hex;
    return send(SyncEndpoint::resourceUpload, args);
}

QFuture<SyncHttpResponse> SyncClient::sendResourceDownload(const QString &resourceId,
                                                           std::shared_ptr<SyncBodySink> sink)
{
    SyncRequestArgs args;
    args.resourceId = resourceId;
    return send(SyncEndpoint::resourceDownload, args, std::move(sink));
}

// Resolves after the given time or as soon as a stop is requested, whichever is first, and does
// not tell the two apart.
QFuture<void> SyncClient::wait(int ms)
{
    // Shared by the timer's handler and m_waits, because either the timeout or requestStop
    // finishes it.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    if (m_stopRequested) {
        promise->finish();
        return future;
    }
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer, promise]() {
        // The entry goes before the timer is deleted, so requestStop cannot reach a dead timer
        // through m_waits.
        m_waits.removeIf([timer](const Wait &w) { return w.timer == timer; });
        timer->deleteLater();
        promise->finish();
    });
    m_waits.append({timer, promise});
    timer->start(ms);
    return future;
}

// Only a 409 leads to another try. A 200 needs a non-empty string as token; any other status fails
// at once.
QFuture<QString> SyncClient::acquirePushLock()
{
    for (int attempt = 1;; ++attempt) {
        // Tested at the start of each round, which also covers a wait that requestStop has just
        // cut short.
        throwIfStopRequested();
        const SyncHttpResponse response = co_await inContext(this, sendLockAcquire());
        if (response.status == 200) {
            const auto map = decodeJsonObject(response.body);
            if (!map)
                throw SyncException(QStringLiteral("服务器响应不是有效的 JSON 对象 (HTTP 200)"));
            const auto it = map->find("token");
            if (it != map->end() && it->is_string() && !it->get_ref<const std::string &>().empty()) {
                if (attempt > 1)
                    appendLog(QStringLiteral("已获取 push 锁（第 %1 次尝试）").arg(attempt));
                co_return QString::fromStdString(it->get<std::string>());
            }
        }
        // A 200 whose token is absent, empty or not a string also arrives here and fails, since it
        // is not a 409.
        if (response.status != 409)
            throw SyncException(redact(responseErrorText(response)));
        // Tested before the wait, so the last refusal fails without a further delay: ten tries
        // have nine waits between them, 27 s at the default 3000 ms.
        if (attempt >= SyncProtocol::kLockTries)
            throw SyncException(QStringLiteral("获取 push 锁失败：服务器持续被其他客户端占用，请稍后再试"));
        appendLog(QStringLiteral("push 锁被其他客户端占用，%1 秒后重试 (%2/%3)...")
                      .arg(SyncProtocol::kLockRetrySeconds)
                      .arg(attempt)
                      .arg(SyncProtocol::kLockTries));
        co_await inContext(this, wait(m_lockRetryDelayMs));
    }
}

// Has no stop check, so a stopped run can still give its lock back. The token is taken by value
// because the coroutine may outlive the caller's string.
QFuture<bool> SyncClient::releasePushLock(QString token)
{
    bool released = false;
    try {
        const SyncHttpResponse response = co_await inContext(this, sendLockRelease(token));
        released = response.status == 200;
    } catch (...) {
        // The server lets an abandoned lock expire.
    }
    co_return released;
}

// A refused push still resolves normally, with its status in the response; the caller has to pass
// it to a check.
QFuture<SyncHttpResponse> SyncClient::pushBatch(SyncJson payload, QString token)
{
    const qint64 estimate = estimatePushBodySize(payload);
    const QByteArray body = co_await inContext(this, encodeJsonBody(payload, estimate));
    SyncHttpResponse response = co_await inContext(this, sendPush(body, token));
    co_return response;
}

QFuture<SyncResponseBody> SyncClient::fetchChanges(qint64 fromVersion, qint64 toVersion)
{
    const SyncJsonPtr page = co_await inContext(this, fetchPage(fromVersion, toVersion));
    // Moving out of the shared object saves copying a whole page and leaves the object empty. That
    // is fine here because the pointer came from this function's own fetchPage call and is not
    // handed on.
    co_return SyncResponseBody{std::move(*page)};
}

QFuture<SyncResponseBody> SyncClient::getDelta(qint64 lastVersion)
{
    const SyncJsonPtr page = co_await inContext(this, deltaPage(lastVersion));
    co_return SyncResponseBody{std::move(*page)};
}

QFuture<SyncJsonPtr> SyncClient::fetchPage(qint64 fromVersion, qint64 toVersion)
{
    // The label is only used in the failure log. Versions 0 and 500 give "fetch(0,500]", the
    // notation for a range without its start and with its end.
    const QString op = QStringLiteral("fetch(%1,%2]").arg(fromVersion).arg(toVersion);
    const SyncHttpResponse response = co_await inContext(this, sendFetch(fromVersion, toVersion));
    SyncJsonPtr page = co_await inContext(this, checkedResponse(response, op));
    co_return page;
}

QFuture<SyncJsonPtr> SyncClient::deltaPage(qint64 lastVersion)
{
    const SyncHttpResponse response = co_await inContext(this, sendDelta(lastVersion));
    SyncJsonPtr page = co_await inContext(this, checkedResponse(response, QStringLiteral("delta")));
    co_return page;
}

QFuture<SyncJson> SyncClient::checkResponse(SyncHttpResponse response, QString op)
{
    const SyncJsonPtr map = co_await inContext(this, checkedResponse(std::move(response), std::move(op)));
    co_return std::move(*map);
}

// Takes its arguments by value because they are still needed after the coroutine has suspended. It
// either fails or resolves with a non-null pointer, and callers dereference the result without a
// test.
QFuture<SyncJsonPtr> SyncClient::checkedResponse(SyncHttpResponse response, QString op)
{
    // A page is checked and parsed once, off the UI thread, and handed on by pointer; the text
    // itself is only decoded for the log when the response is an error.
    SyncJsonPtr map;
    bool utf8 = false;
    // A body of 32,767 bytes is still parsed right here; one of 32,768 goes to the worker.
    if (response.body.size() >= kDecodeOnWorkerBytes) {
        // The capture shares the byte array's data instead of copying the text, and the worker
        // touches nothing of the client.
        QFuture<SyncJsonPtr> parsed = QtConcurrent::run([body = response.body]() -> SyncJsonPtr {
            if (!QByteArrayView(body).isValidUtf8())
                return nullptr;
            std::optional<SyncJson> value = parseJsonObject(body);
            return value ? std::make_shared<SyncJson>(std::move(*value)) : nullptr;
        });
        map = co_await inContext(this, std::move(parsed));
        // A null map can mean bad UTF-8 or text that is not a JSON object. Only then is the
        // encoding tested again, as finishCheck needs to know which it was.
        utf8 = map || QByteArrayView(response.body).isValidUtf8();
    } else {
        utf8 = QByteArrayView(response.body).isValidUtf8();
        std::optional<SyncJson> value = utf8 ? parseJsonObject(response.body) : std::nullopt;
        if (value)
            map = std::make_shared<SyncJson>(std::move(*value));
    }
    // Throws whenever the map is null, which is what makes the returned pointer non-null.
    finishCheck(response, op, utf8, map.get());
    co_return map;
}

// An object with "status":"error" is a failure even under HTTP 200; a missing or non-string status
// counts as success. Failures are logged before the throw, so the log has the response even if the
// caller drops the error.
void SyncClient::finishCheck(const SyncHttpResponse &response, const QString &op, bool utf8, const SyncJson *map)
{
    if (response.status == 200 && map) {
        const auto it = map->find("status");
        if (!(it != map->end() && it->is_string() && it->get_ref<const std::string &>() == "error"))
            return;
    }
    appendLog(op + QStringLiteral(" 请求失败 HTTP %1，服务器完整响应如下：").arg(response.status));
    const std::optional<QString> text = utf8 ? std::optional<QString>(QString::fromUtf8(response.body)) : std::nullopt;
    // Redaction comes before truncation: a password cut in half by the limit would no longer match
    // and its first part would stay readable.
    if (!text || text->isEmpty())
        appendLog(QStringLiteral("(空响应或二进制内容)"));
    else
        appendLog(truncateForLog(redact(*text)));
    // A server's own message is preferred: a 500 with {"message":"disk full"} fails with "disk
    // full". Without a string message the text is made from the status alone.
    if (map) {
        const auto it = map->find("message");
        if (it != map->end() && it->is_string())
            throw SyncException(redact(QString::fromStdString(it->get<std::string>())));
    }
    throw SyncException(httpErrorText(response.status));
}
