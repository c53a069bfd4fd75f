#include "sync/SyncClient.h"

#include "store/Ids.h"
#include "sync/SyncException.h"
#include "sync/SyncLog.h"
#include "sync/RequestBodyDevice.h"
#include "sync/SyncProtocol.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kMask = QStringLiteral("******");

template <typename T>
QFuture<T> failedFuture(std::exception_ptr error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

template <typename T>
QFuture<T> readyFuture(T value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

bool hasControlChars(const QString &value)
{
    for (QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

QByteArray jsonBody(const SyncJson &value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, SyncJson::error_handler_t::replace));
}

// A percent-escaped value for a quoted multipart parameter (as browsers write file names).
QByteArray quotedParameter(const QString &value)
{
    QByteArray out;
    for (char c : value.toUtf8()) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            out += '_';
        else
            out += c;
    }
    return out;
}

QString secondsText(int ms)
{
    return QString::number(ms / 1000.0, 'g', 6);
}

// A resource id as one path segment: ids of our own form go as they are, anything else is
// percent-encoded so it cannot reach another path.
QString idSegment(const QString &id)
{
    if (isValidId(id))
        return id;
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw SyncException(QStringLiteral("附件 id 无效"));
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

} // namespace

struct SyncClient::Request
{
    QByteArray method;
    QString path; // percent-encoded, after the base address
    QMap<QString, QString> headers;
    QByteArray body;
    int timeoutMs = 30000;
    // Multipart upload.
    bool multipart = false;
    QString localFile;
    QString sha256;
};

SyncClient::SyncClient(SyncLog *log, QObject *parent) : QObject(parent), m_log(log) {}

// Pending waits and requests are children of the client; their futures are cancelled with it.
SyncClient::~SyncClient() = default;

void SyncClient::setServerUrl(const QString &url)
{
    m_base = url.trimmed();
}

void SyncClient::setPassword(const QString &password)
{
    m_password = password;
}

void SyncClient::requestStop()
{
    m_stopRequested = true;
    const QList<Wait> waits = std::exchange(m_waits, {});
    for (const Wait &w : waits) {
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
    QMap<QString, QString> headers = extra;
    if (!m_password.isEmpty())
        headers.insert(QString::fromLatin1(SyncProtocol::kPasswordHeader), m_password);
    return headers;
}

QString SyncClient::redact(const QString &text) const
{
    QString out = text;
    QStringList secrets;
    if (!m_password.isEmpty()) {
        secrets << m_password << QString::fromLatin1(QUrl::toPercentEncoding(m_password));
    }
    const QUrl base(m_base);
    if (!base.password().isEmpty()) {
        secrets << base.password(QUrl::FullyDecoded) << base.password(QUrl::FullyEncoded);
    }
    for (const QString &secret : std::as_const(secrets)) {
        if (!secret.isEmpty())
            out.replace(secret, kMask);
    }
    return out;
}

QUrl SyncClient::endpointUrl(const QString &path) const
{
    if (m_base.isEmpty())
        throw SyncException(QStringLiteral("请先配置同步服务器地址"));
    const QUrl base(m_base);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || base.host().isEmpty() || base.hasQuery() || base.hasFragment())
        throw SyncException(QStringLiteral("服务器地址无效：仅支持 http:// 或 https:// 开头的地址"));
    QUrl url(m_base + path);
    if (!url.isValid() || url.host() != base.host())
        throw SyncException(QStringLiteral("服务器地址无效：仅支持 http:// 或 https:// 开头的地址"));
    return url;
}

QString SyncClient::safeUrl(const QUrl &url) const
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

void SyncClient::appendLog(const QString &line)
{
    if (m_log)
        m_log->append(line);
}

QFuture<SyncHttpResponse> SyncClient::send(Request request)
{
    QUrl url;
    try {
        url = endpointUrl(request.path);
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
            if (hasControlChars(it.key()) || hasControlChars(it.value()))
                throw SyncException(QStringLiteral("请求头含有控制字符，已拒绝发送"));
        }
    } catch (...) {
        return failedFuture<SyncHttpResponse>(std::current_exception());
    }

    auto promise = std::make_shared<QPromise<SyncHttpResponse>>();
    promise->start();
    QFuture<SyncHttpResponse> future = promise->future();

    auto *manager = new QNetworkAccessManager(this);
    manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);

    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_extraCas.isEmpty())
        tls.addCaCertificates(m_extraCas);
    req.setSslConfiguration(tls);
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        req.setRawHeader(it.key().toLatin1(), it.value().toUtf8());

    QNetworkReply *reply = nullptr;
    if (request.method == "GET") {
        reply = manager->get(req);
    } else {
        // A sequential body: a dropped connection fails the request instead of resending it.
        auto *body = new RequestBodyDevice;
        if (request.multipart) {
            auto file = std::make_unique<QFile>(request.localFile);
            if (!file->open(QIODevice::ReadOnly)) {
                delete body;
                manager->deleteLater();
                promise->setException(std::make_exception_ptr(SyncException(
                    QStringLiteral("无法读取本地附件文件: ") + QFileInfo(request.localFile).fileName())));
                promise->finish();
                return future;
            }
            const QByteArray boundary = "zelvo-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16)
                + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
            body->appendBytes("--" + boundary + "\r\nContent-Disposition: form-data; name=\"sha256\"\r\n\r\n"
                              + request.sha256.toUtf8() + "\r\n--" + boundary
                              + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\""
                              + quotedParameter(QFileInfo(request.localFile).fileName())
                              + "\"\r\nContent-Type: application/octet-stream\r\n\r\n");
            body->appendFile(std::move(file));
            body->appendBytes("\r\n--" + boundary + "--\r\n");
            req.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
        } else {
            body->appendBytes(request.body);
        }
        body->open(QIODevice::ReadOnly);
        req.setHeader(QNetworkRequest::ContentLengthHeader, body->totalSize());
        req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        reply = manager->sendCustomRequest(req, request.method, body);
        body->setParent(reply);
    }

    auto timedOut = std::make_shared<bool>(false);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, timedOut]() {
        *timedOut = true;
        reply->abort();
    });
    timer->start(request.timeoutMs);

    const int timeoutMs = request.timeoutMs;
    connect(reply, &QNetworkReply::finished, this, [this, reply, manager, promise, timedOut, url, timeoutMs]() {
        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int err = reply->error();
        // Errors Qt reports for an HTTP error status still come with a whole response.
        const bool httpLevel = err == QNetworkReply::NoError || (err >= 201 && err <= 299)
            || err == QNetworkReply::ProtocolInvalidOperationError || (err >= 401 && err <= 499);
        if (*timedOut) {
            promise->setException(std::make_exception_ptr(SyncException(
                QStringLiteral("请求超时（%1 秒）：%2").arg(secondsText(timeoutMs), safeUrl(url)))));
        } else if (statusAttr.isValid() && httpLevel) {
            SyncHttpResponse response;
            response.status = statusAttr.toInt();
            response.body = reply->readAll();
            response.headers = reply->rawHeaderPairs();
            promise->addResult(std::move(response));
        } else {
            QString detail = err == QNetworkReply::ContentReSendError
                ? QStringLiteral("连接中断或被重定向，请求未重发")
                : reply->errorString();
            const QString shown = safeUrl(url);
            for (const QString &form : {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString(),
                                        QString::fromLatin1(url.toEncoded())}) {
                if (!form.isEmpty())
                    detail.replace(form, shown);
            }
            promise->setException(std::make_exception_ptr(
                SyncException(redact(QStringLiteral("网络请求失败（%1）：%2").arg(shown, detail)))));
        }
        promise->finish();
        reply->deleteLater();
        manager->deleteLater();
    });
    return future;
}

QFuture<SyncHttpResponse> SyncClient::sendLockAcquire()
{
    Request r;
    r.method = "POST";
    r.path = QStringLiteral("/api/sync/lock/acquire");
    r.headers = requestHeaders({{QStringLiteral("Content-Type"), QStringLiteral("application/json")}});
    r.body = jsonBody(SyncJson{{"client_id", SyncProtocol::kClientId}});
    r.timeoutMs = m_timeouts.requestMs;
    return send(std::move(r));
}

QFuture<SyncHttpResponse> SyncClient::sendLockRelease(const QString &token)
{
    Request r;
    r.method = "POST";
    r.path = QStringLiteral("/api/sync/lock/release");
    r.headers = requestHeaders({{QStringLiteral("Content-Type"), QStringLiteral("application/json")}});
    r.body = jsonBody(SyncJson{{"token", token.toStdString()}});
    r.timeoutMs = m_timeouts.requestMs;
    return send(std::move(r));
}

QFuture<SyncHttpResponse> SyncClient::sendPush(const QByteArray &jsonBody, const QString &token)
{
    Request r;
    r.method = "POST";
    r.path = QStringLiteral("/api/sync/push");
    r.headers = requestHeaders({{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                                {QString::fromLatin1(SyncProtocol::kLockTokenHeader), token}});
    r.body = jsonBody;
    r.timeoutMs = m_timeouts.requestMs;
    return send(std::move(r));
}

QFuture<SyncHttpResponse> SyncClient::sendFetch(qint64 fromVersion, qint64 toVersion)
{
    Request r;
    r.method = "POST";
    r.path = QStringLiteral("/api/sync/fetch");
    r.headers = requestHeaders({{QStringLiteral("Content-Type"), QStringLiteral("application/json")}});
    r.body = jsonBody(SyncJson{{"from_version", fromVersion}, {"to_version", toVersion}});
    r.timeoutMs = m_timeouts.requestMs;
    return send(std::move(r));
}

QFuture<SyncHttpResponse> SyncClient::sendDelta(qint64 lastVersion)
{
    Request r;
    r.method = "GET";
    r.path = QStringLiteral("/api/sync/delta?last_version=") + QString::number(lastVersion);
    r.headers = requestHeaders();
    r.timeoutMs = m_timeouts.requestMs;
    return send(std::move(r));
}

QFuture<SyncHttpResponse> SyncClient::sendResourceUpload(const QString &resourceId, const QString &localFile,
                                                         const QString &sha256Hex, const QString &token)
{
    Request r;
    try {
        r.path = QStringLiteral("/api/sync/resource/upload/") + idSegment(resourceId);
    } catch (...) {
        return failedFuture<SyncHttpResponse>(std::current_exception());
    }
    r.method = "POST";
    r.headers = requestHeaders({{QString::fromLatin1(SyncProtocol::kLockTokenHeader), token}});
    r.timeoutMs = m_timeouts.transferMs;
    r.multipart = true;
    r.localFile = localFile;
    r.sha256 = sha256Hex;
    return send(std::move(r));
}

QFuture<SyncHttpResponse> SyncClient::sendResourceDownload(const QString &resourceId)
{
    Request r;
    try {
        r.path = QStringLiteral("/api/sync/resource/download/") + idSegment(resourceId);
    } catch (...) {
        return failedFuture<SyncHttpResponse>(std::current_exception());
    }
    r.method = "GET";
    r.headers = requestHeaders();
    r.timeoutMs = m_timeouts.transferMs;
    return send(std::move(r));
}

QFuture<void> SyncClient::wait(int ms)
{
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
        m_waits.removeIf([timer](const Wait &w) { return w.timer == timer; });
        timer->deleteLater();
        promise->finish();
    });
    m_waits.append({timer, promise});
    timer->start(ms);
    return future;
}

QFuture<QString> SyncClient::acquirePushLock()
{
    return tryAcquire(1);
}

QFuture<QString> SyncClient::tryAcquire(int attempt)
{
    if (m_stopRequested)
        return failedFuture<QString>(std::make_exception_ptr(SyncStoppedException()));
    return sendLockAcquire()
        .then(this,
              [this, attempt](const SyncHttpResponse &response) -> QFuture<QString> {
                  if (response.status == 200) {
                      const auto map = decodeJsonObject(response.body);
                      if (!map)
                          throw SyncException(QStringLiteral("服务器响应不是有效的 JSON 对象 (HTTP 200)"));
                      const auto it = map->find("token");
                      if (it != map->end() && it->is_string() && !it->get_ref<const std::string &>().empty()) {
                          if (attempt > 1)
                              appendLog(QStringLiteral("已获取 push 锁（第 %1 次尝试）").arg(attempt));
                          return readyFuture(QString::fromStdString(it->get<std::string>()));
                      }
                  }
                  if (response.status != 409)
                      throw SyncException(redact(responseErrorText(response)));
                  if (attempt >= SyncProtocol::kLockTries)
                      throw SyncException(QStringLiteral("获取 push 锁失败：服务器持续被其他客户端占用，请稍后再试"));
                  appendLog(QStringLiteral("push 锁被其他客户端占用，%1 秒后重试 (%2/%3)...")
                                .arg(SyncProtocol::kLockRetrySeconds)
                                .arg(attempt)
                                .arg(SyncProtocol::kLockTries));
                  return wait(m_lockRetryDelayMs)
                      .then(this, [this, attempt]() { return tryAcquire(attempt + 1); })
                      .unwrap();
              })
        .unwrap();
}

QFuture<void> SyncClient::releasePushLock(const QString &token)
{
    return sendLockRelease(token).then(this, [](const SyncHttpResponse &) {}).onFailed(this, []() {});
}

QFuture<SyncHttpResponse> SyncClient::pushBatch(const SyncJson &payload, const QString &token)
{
    const qint64 estimate = estimatePushBodySize(payload);
    return encodeJsonBody(payload, estimate)
        .then(this, [this, token](const QByteArray &body) { return sendPush(body, token); })
        .unwrap();
}

QFuture<SyncResponseBody> SyncClient::fetchChanges(qint64 fromVersion, qint64 toVersion)
{
    const QString op = QStringLiteral("fetch(%1,%2]").arg(fromVersion).arg(toVersion);
    return sendFetch(fromVersion, toVersion)
        .then(this, [this, op](const SyncHttpResponse &response) { return checkResponse(response, op); })
        .unwrap()
        .then([](SyncJson map) { return SyncResponseBody{std::move(map)}; });
}

QFuture<SyncResponseBody> SyncClient::getDelta(qint64 lastVersion)
{
    return sendDelta(lastVersion)
        .then(this, [this](const SyncHttpResponse &response) { return checkResponse(response, QStringLiteral("delta")); })
        .unwrap()
        .then([](SyncJson map) { return SyncResponseBody{std::move(map)}; });
}

QFuture<SyncJson> SyncClient::checkResponse(const SyncHttpResponse &response, const QString &op)
{
    const std::optional<QString> text = decodeStrictUtf8(response.body);
    if (text && text->size() >= SyncProtocol::kWorkerThreshold) {
        return QtConcurrent::run([body = response.body]() { return parseJsonObject(body); })
            .then(this, [this, response, op, text](const std::optional<SyncJson> &map) {
                return finishCheck(response, op, text, map);
            });
    }
    try {
        const std::optional<SyncJson> map = text ? parseJsonObject(response.body) : std::nullopt;
        return readyFuture(finishCheck(response, op, text, map));
    } catch (...) {
        return failedFuture<SyncJson>(std::current_exception());
    }
}

SyncJson SyncClient::finishCheck(const SyncHttpResponse &response, const QString &op,
                                 const std::optional<QString> &text, const std::optional<SyncJson> &map)
{
    if (response.status == 200 && map) {
        const auto it = map->find("status");
        if (!(it != map->end() && it->is_string() && it->get_ref<const std::string &>() == "error"))
            return *map;
    }
    appendLog(op + QStringLiteral(" 请求失败 HTTP %1，服务器完整响应如下：").arg(response.status));
    if (!text || text->isEmpty())
        appendLog(QStringLiteral("(空响应或二进制内容)"));
    else
        appendLog(truncateForLog(redact(*text)));
    if (map) {
        const auto it = map->find("message");
        if (it != map->end() && it->is_string())
            throw SyncException(redact(QString::fromStdString(it->get<std::string>())));
    }
    throw SyncException(httpErrorText(response.status));
}
