/*
 * Sends one request through Qt's network stack and resolves its future with the whole response, or
 * fails it with a SyncException. Address, headers and body are checked and built first, so a bad
 * request fails before anything is sent. After that the timer, data and finish handlers of the
 * reply share one Exchange; the others only record state or abort, and the finish handler settles
 * the promise. The network manager is created on demand, reused by later requests and dropped when
 * a session ends or the extra certificates change.
 */
#include "sync/SyncHttpTransport.h"

#include "core/Async.h"
#include "sync/RequestBodyDevice.h"
#include "sync/SyncBodySink.h"
#include "sync/SyncException.h"
#include "sync/SyncMultipartBody.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

// A line break inside a name or value would end the header line early and start another one. The
// test covers 0x00 to 0x1f and 0x7f, so a tab is refused too.
bool hasControlChars(const QString &value)
{
    for (QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// Six significant digits without trailing zeros: 3000 gives "3" and 1500 gives "1.5".
QString secondsText(int ms)
{
    return QString::number(ms / 1000.0, 'g', 6);
}

} // namespace

SyncHttpTransport::SyncHttpTransport(Redactor redact, QObject *parent) : QObject(parent), m_redact(std::move(redact))
{
}

// The path is appended to the base as text. A query or fragment in the base is refused because the
// path would become part of it.
QUrl SyncHttpTransport::endpointUrl(const QString &path) const
{
    if (m_base.isEmpty())
        throw SyncException(QStringLiteral("请先配置同步服务器地址"));
    const QUrl base(m_base);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || base.host().isEmpty() || base.hasQuery() || base.hasFragment())
        throw SyncException(QStringLiteral("服务器地址无效：仅支持 http:// 或 https:// 开头的地址"));
    QUrl url(m_base + path);
    // Parsed again after joining: a path without a leading slash would run into the host name and
    // change it, which the comparison catches.
    if (!url.isValid() || url.host() != base.host())
        throw SyncException(QStringLiteral("服务器地址无效：仅支持 http:// 或 https:// 开头的地址"));
    return url;
}

// The display form already omits the password; this option drops the user name as well.
QString SyncHttpTransport::safeUrl(const QUrl &url) const
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

SyncHttpTransport::~SyncHttpTransport() = default;

QNetworkAccessManager *SyncHttpTransport::manager()
{
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        ++m_managersCreated;
    }
    return m_manager;
}

// An unchanged list keeps the manager and its open connections. A changed one drops them, so later
// requests negotiate TLS anew with the new list.
void SyncHttpTransport::setExtraCaCertificates(const QList<QSslCertificate> &certificates)
{
    if (certificates == m_extraCas)
        return;
    m_extraCas = certificates;
    endSession();
}

// Ending the previous session first makes sure the new one starts with a fresh manager and no old
// connections.
void SyncHttpTransport::beginSession()
{
    endSession();
    manager();
}

void SyncHttpTransport::endSession()
{
    if (!m_manager)
        return;
    // Its pending replies are its children and finish first when they are still running.
    QNetworkAccessManager *old = std::exchange(m_manager, nullptr);
    // The member is already null, so the next request creates a new manager. Deletion is deferred
    // because this may run inside a handler of one of its replies.
    old->deleteLater();
}

namespace {

// The state of one request while it runs.
struct Exchange
{
    std::shared_ptr<SyncBodySink> sink;
    // True once the sink's begin has succeeded; from then on data goes to the sink and not to the
    // body.
    bool sinking = false;
    // An abort by the timer looks like any other cancelled reply, so the reason is remembered
    // here.
    bool timedOut = false;
    bool redirected = false;
    // Not empty once the sink has refused; later data is then ignored and this text becomes the
    // error.
    QString sinkError;
    QByteArray body;
    // Also counts bytes of an error body that were read but not kept.
    qint64 received = 0;
};

// Error bodies of a streamed request are kept up to this size.
constexpr qint64 kKeptErrorBody = 1 << 20;
// Bytes read from the reply at a time; also the reply's read buffer for streamed bodies.
constexpr qint64 kChunk = 256 * 1024;

} // namespace

QFuture<SyncHttpResponse> SyncHttpTransport::send(SyncRequest request)
{
    QUrl url;
    std::unique_ptr<RequestBodyDevice> body;
    QByteArray contentType;
    try {
        url = endpointUrl(request.path);
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
            if (hasControlChars(it.key()) || hasControlChars(it.value()))
                throw SyncException(QStringLiteral("请求头含有控制字符，已拒绝发送"));
        }
        // Without a body device the request is sent as a plain GET below. Other methods get a
        // device even when their body is empty.
        if (request.method != "GET") {
            if (request.uploadFile) {
                SyncMultipartBody multipart = buildMultipartUpload(*request.uploadFile, request.uploadSha256);
                body = std::move(multipart.body);
                contentType = multipart.contentType;
            } else {
                body = std::make_unique<RequestBodyDevice>();
                body->appendBytes(request.body);
            }
        }
    } catch (...) {
        return failedFuture<SyncHttpResponse>(std::current_exception());
    }

    auto promise = std::make_shared<QPromise<SyncHttpResponse>>();
    promise->start();
    QFuture<SyncHttpResponse> future = promise->future();

    QNetworkRequest req(url);
    // A redirect to another scheme, host or port is refused, so the request's headers stay with
    // the configured server.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Added to the default authorities, not put in their place.
    if (!m_extraCas.isEmpty())
        tls.addCaCertificates(m_extraCas);
    req.setSslConfiguration(tls);
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        req.setRawHeader(it.key().toLatin1(), it.value().toUtf8());

    QNetworkAccessManager *nam = manager();
    QNetworkReply *reply = nullptr;
    if (!body) {
        reply = nam->get(req);
    } else {
        // Set after the request's own headers, so the multipart type replaces a Content-Type given
        // there.
        if (!contentType.isEmpty())
            req.setRawHeader("Content-Type", contentType);
        body->open(QIODevice::ReadOnly);
        // With upload buffering off, Qt needs the length up front for a sequential device. Large
        // files are then read as they are sent and not first collected in memory.
        req.setHeader(QNetworkRequest::ContentLengthHeader, body->totalSize());
        req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        RequestBodyDevice *device = body.release();
        reply = nam->sendCustomRequest(req, request.method, device);
        // Qt reads from the device until the reply is done, so the reply owns it and deletes it
        // with itself.
        device->setParent(reply);
    }

    auto state = std::make_shared<Exchange>();
    state->sink = request.sink;
    if (state->sink)
        reply->setReadBufferSize(kChunk); // the network thread waits while we write

    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, state]() {
        // Set before the abort, because aborting makes the reply finish and the finish handler
        // reads the flag.
        state->timedOut = true;
        reply->abort();
    });
    timer->start(request.timeoutMs);
    // Each progress signal restarts the timer with the same interval, which turns the limit on the
    // whole request into a limit on silence. With 60,000 ms a transfer may take an hour as long as
    // data keeps moving.
    if (request.idleTimeout) {
        auto progressed = [timer]() { timer->start(); };
        connect(reply, &QNetworkReply::uploadProgress, timer, progressed);
        connect(reply, &QNetworkReply::downloadProgress, timer, progressed);
    }

    connect(reply, &QNetworkReply::redirected, reply, [state]() { state->redirected = true; });

    connect(reply, &QNetworkReply::readyRead, this, [reply, state]() {
        if (!state->sinkError.isEmpty())
            return;
        // The sink is opened at the first data of a 200 response. Bodies of other statuses go to
        // memory, so the caller can still read the server's error text.
        if (state->sink && !state->sinking
            && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
            if (!state->sink->begin(&state->sinkError)) {
                reply->abort();
                return;
            }
            state->sinking = true;
        }
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kChunk);
            if (chunk.isEmpty())
                break;
            state->received += chunk.size();
            if (state->sinking) {
                if (!state->sink->write(chunk, &state->sinkError)) {
                    reply->abort();
                    return;
                }
            } else if (!state->sink || state->body.size() < kKeptErrorBody) {
                // Without a sink the whole body is kept. With one, bytes past the limit are still
                // read off the reply and then dropped.
                state->body += chunk;
            }
        }
    });

    // Copied because the request is gone by the time the finish handler runs.
    const int timeoutMs = request.timeoutMs;
    const bool idle = request.idleTimeout;
    connect(reply, &QNetworkReply::finished, this, [this, reply, promise, state, url, timeoutMs, idle]() {
        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Qt maps HTTP error statuses to its own codes: a 404 arrives as 203 and a 500 as 401, and
        // both resolve as responses. A connection lost in mid-body also has a status, but its code
        // is outside these ranges, so it fails and no partial body is returned.
        const int err = reply->error();
        // Errors Qt reports for an HTTP error status still come with a whole response.
        const bool httpLevel = err == QNetworkReply::NoError || (err >= 201 && err <= 299)
            || err == QNetworkReply::ProtocolInvalidOperationError || (err >= 401 && err <= 499);
        // Sink errors and timeouts are tested first: both abort the reply, which would otherwise
        // be reported as a mere cancellation.
        if (!state->sinkError.isEmpty()) {
            promise->setException(std::make_exception_ptr(SyncException(state->sinkError)));
        } else if (state->timedOut) {
            const QString text = idle ? QStringLiteral("传输超时（%1 秒无数据）：%2") : QStringLiteral("请求超时（%1 秒）：%2");
            promise->setException(std::make_exception_ptr(SyncException(text.arg(secondsText(timeoutMs), safeUrl(url)))));
        } else if (statusAttr.isValid() && httpLevel) {
            SyncHttpResponse response;
            response.status = statusAttr.toInt();
            // Must come before readAll, which empties the buffer this counts.
            state->received += reply->bytesAvailable();
            if (state->sinking) {
                // Data can remain that no readyRead has delivered, and the sink must get it before
                // the promise resolves.
                const QByteArray rest = reply->readAll();
                QString error;
                if (!rest.isEmpty() && !state->sink->write(rest, &error)) {
                    promise->setException(std::make_exception_ptr(SyncException(error)));
                    promise->finish();
                    reply->deleteLater();
                    return;
                }
            } else {
                state->body += reply->readAll();
            }
            response.body = std::move(state->body);
            response.bodySize = state->received;
            response.headers = reply->rawHeaderPairs();
            promise->addResult(std::move(response));
        } else {
            // A body is sent once: Qt asks to send it again after a redirect, or when the server
            // closed the connection before it answered.
            QString detail = err == QNetworkReply::RemoteHostClosedError
                ? QStringLiteral("服务器未应答就关闭了连接（可能已重启或中断）")
                : err != QNetworkReply::ContentReSendError ? reply->errorString()
                : state->redirected ? QStringLiteral("服务器要求重定向，请求内容无法重发")
                                    : QStringLiteral("服务器未应答就关闭了连接（可能已重启或中断），请求未重发");
            const QString shown = safeUrl(url);
            // Qt's error text may quote the address with its user info, in different spellings, so
            // each form is replaced by the cleaned one.
            for (const QString &form : {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString(),
                                        QString::fromLatin1(url.toEncoded())}) {
                if (!form.isEmpty())
                    detail.replace(form, shown);
            }
            const QString text = QStringLiteral("网络请求失败（%1）：%2").arg(shown, detail);
            // The redactor masks secrets that are left in other places of the text; it is
            // optional.
            promise->setException(std::make_exception_ptr(SyncException(m_redact ? m_redact(text) : text)));
        }
        promise->finish();
        // Deferred because this runs in the reply's own signal. The timer and the body device go
        // with it as its children.
        reply->deleteLater();
    });
    return future;
}
