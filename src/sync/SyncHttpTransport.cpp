#include "sync/SyncHttpTransport.h"

#include "core/Async.h"
#include "sync/RequestBodyDevice.h"
#include "sync/SyncException.h"
#include "sync/SyncMultipartBody.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

namespace {

bool hasControlChars(const QString &value)
{
    for (QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

QString secondsText(int ms)
{
    return QString::number(ms / 1000.0, 'g', 6);
}

} // namespace

SyncHttpTransport::SyncHttpTransport(Redactor redact, QObject *parent) : QObject(parent), m_redact(std::move(redact))
{
}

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
    if (!url.isValid() || url.host() != base.host())
        throw SyncException(QStringLiteral("服务器地址无效：仅支持 http:// 或 https:// 开头的地址"));
    return url;
}

QString SyncHttpTransport::safeUrl(const QUrl &url) const
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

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
    if (!body) {
        reply = manager->get(req);
    } else {
        if (!contentType.isEmpty())
            req.setRawHeader("Content-Type", contentType);
        body->open(QIODevice::ReadOnly);
        req.setHeader(QNetworkRequest::ContentLengthHeader, body->totalSize());
        req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        RequestBodyDevice *device = body.release();
        reply = manager->sendCustomRequest(req, request.method, device);
        device->setParent(reply);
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
            const QString text = QStringLiteral("网络请求失败（%1）：%2").arg(shown, detail);
            promise->setException(std::make_exception_ptr(SyncException(m_redact ? m_redact(text) : text)));
        }
        promise->finish();
        reply->deleteLater();
        manager->deleteLater();
    });
    return future;
}
