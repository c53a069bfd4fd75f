#pragma once

#include "sync/SyncHttpResponse.h"
#include "sync/SyncRequest.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

// Sends sync requests over HTTP(S): the requests of one session share a network manager (its
// connections are reused), each request has its time-out (whole request, or time without
// progress for transfers), redirects go only to the same origin and certificates are always
// checked. Request bodies are sequential, so a dropped connection fails the request instead of
// sending it twice. UI thread; pending requests are children of the transport and go with it.
class SyncHttpTransport : public QObject
{
    Q_OBJECT
public:
    // Masks secrets in error texts.
    using Redactor = std::function<QString(const QString &)>;

    explicit SyncHttpTransport(Redactor redact, QObject *parent = nullptr);
    ~SyncHttpTransport() override;

    // A new network manager for the requests that follow (a sync run); endSession lets it go with
    // its connections once its requests are done. Requests outside a session share one too.
    void beginSession();
    void endSession();
    // Managers made so far (one per session).
    int managersCreated() const { return m_managersCreated; }

    // The base address, trimmed; request paths follow it directly.
    void setServerUrl(const QString &url) { m_base = url.trimmed(); }
    QString serverUrl() const { return m_base; }
    // Certificates trusted besides the system's (a self-hosted server's own authority).
    // The next request gets a new network manager: cached connections keep the trust they began with.
    void setExtraCaCertificates(const QList<QSslCertificate> &certificates);

    // Fails with SyncException when the request cannot be sent, its connection fails or its
    // deadline passes; resolves with the whole response otherwise (any HTTP status).
    QFuture<SyncHttpResponse> send(SyncRequest request);

    // The address of the path below the base; throws SyncException for an unusable base address.
    QUrl endpointUrl(const QString &path) const;

private:
    QString safeUrl(const QUrl &url) const;
    QNetworkAccessManager *manager();

    Redactor m_redact;
    QString m_base;
    QList<QSslCertificate> m_extraCas;
    QNetworkAccessManager *m_manager = nullptr;
    int m_managersCreated = 0;
};
