#pragma once

#include "sync/SyncHttpResponse.h"
#include "sync/SyncHttpTransport.h"
#include "sync/SyncJson.h"
#include "sync/SyncRequest.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPromise>
#include <QSslCertificate>
#include <QString>

#include <memory>
#include <optional>

class QTimer;

// A parsed response object, shared rather than copied between coroutines.
using SyncJsonPtr = std::shared_ptr<SyncJson>;
class SyncBodySink;
class SyncLog;

// The client of the sync server: the requests under "/api/sync/" (built from the protocol's
// table, sent by the HTTP transport), the response check with its failure log, the push lock
// and the stop requests of a run.
class SyncClient : public QObject
{
    Q_OBJECT
public:
    explicit SyncClient(SyncLog *log, QObject *parent = nullptr);
    ~SyncClient() override;

    // The base address; trimmed, the request paths follow it directly.
    void setServerUrl(const QString &url) { m_transport.setServerUrl(url); }
    QString serverUrl() const { return m_transport.serverUrl(); }
    // The sync password in use; an empty one sends no password header.
    void setPassword(const QString &password) { m_password = password; }

    void setTimeouts(const SyncTimeouts &timeouts) { m_timeouts = timeouts; }
    SyncTimeouts timeouts() const { return m_timeouts; }
    // The wait between two lock tries (3 s unless changed).
    void setLockRetryDelayMs(int ms) { m_lockRetryDelayMs = ms; }
    // Certificates trusted besides the system's (a self-hosted server's own authority).
    void setExtraCaCertificates(const QList<QSslCertificate> &certificates)
    {
        m_transport.setExtraCaCertificates(certificates);
    }

    // The requests of one run share their connections.
    void beginSession() { m_transport.beginSession(); }
    void endSession() { m_transport.endSession(); }
    const SyncHttpTransport &transport() const { return m_transport; }

    // Stop handling: a request ends any lock wait at once; the next stop check raises.
    void requestStop();
    void clearStopRequest() { m_stopRequested = false; }
    bool isStopRequested() const { return m_stopRequested; }
    void throwIfStopRequested() const;

    // The given headers plus the password header when there is a password.
    QMap<QString, QString> requestHeaders(const QMap<QString, QString> &extra = {}) const;

    // Raw requests; each fails with SyncException when it cannot be sent, its connection fails
    // or its deadline passes, and resolves with the whole response otherwise.
    QFuture<SyncHttpResponse> sendLockAcquire();
    QFuture<SyncHttpResponse> sendLockRelease(const QString &token);
    QFuture<SyncHttpResponse> sendPush(const QByteArray &jsonBody, const QString &token);
    QFuture<SyncHttpResponse> sendFetch(qint64 fromVersion, qint64 toVersion);
    QFuture<SyncHttpResponse> sendDelta(qint64 lastVersion);
    // Multipart upload of a local file: field "sha256" and the file part "file".
    QFuture<SyncHttpResponse> sendResourceUpload(const QString &resourceId, const QString &localFile,
                                                 const QString &sha256Hex, const QString &token);
    // With a sink, the body of a 200 response streams into it instead of the response.
    QFuture<SyncHttpResponse> sendResourceDownload(const QString &resourceId,
                                                   std::shared_ptr<SyncBodySink> sink = nullptr);

    // Ten tries 3 s apart; resolves with the token.
    QFuture<QString> acquirePushLock();
    // Never fails: true when the server answered the release; errors are swallowed (an abandoned
    // lock expires).
    QFuture<bool> releasePushLock(QString token);
    // Encodes the payload (on a worker when large) and sends it; the response is not checked.
    QFuture<SyncHttpResponse> pushBatch(SyncJson payload, QString token);
    QFuture<SyncResponseBody> fetchChanges(qint64 fromVersion, qint64 toVersion);
    QFuture<SyncResponseBody> getDelta(qint64 lastVersion);
    // The same, the parsed page handed on by pointer: a future's result is copied when awaited.
    QFuture<SyncJsonPtr> fetchPage(qint64 fromVersion, qint64 toVersion);
    QFuture<SyncJsonPtr> deltaPage(qint64 lastVersion);

    // The response's JSON object when it is a success; otherwise logs the two failure lines and
    // fails with the server's message or the HTTP error text.
    QFuture<SyncJson> checkResponse(SyncHttpResponse response, QString op);
    QFuture<SyncJsonPtr> checkedResponse(SyncHttpResponse response, QString op);

    // The text with the password (and any password of the address) masked.
    QString redact(const QString &text) const;

private:
    QFuture<SyncHttpResponse> send(SyncEndpoint endpoint, const SyncRequestArgs &args,
                                   std::shared_ptr<SyncBodySink> sink = nullptr);
    QFuture<void> wait(int ms);
    // Throws unless the response is a 200 with a JSON object that is not an error.
    void finishCheck(const SyncHttpResponse &response, const QString &op, bool utf8, const SyncJson *map);
    void appendLog(const QString &line);

    SyncLog *m_log;
    SyncHttpTransport m_transport;
    QString m_password;
    SyncTimeouts m_timeouts;
    int m_lockRetryDelayMs = 3000;
    bool m_stopRequested = false;
    struct Wait
    {
        QTimer *timer;
        std::shared_ptr<QPromise<void>> promise;
    };
    QList<Wait> m_waits;
};
