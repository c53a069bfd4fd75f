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

// Sends sync requests over HTTP(S): every request gets a network manager of its own, a
// whole-request deadline, redirects only to the same origin and certificates always checked.
// Request bodies are sequential, so a dropped connection fails the request instead of sending it
// twice. UI thread; pending requests are children of the transport and go with it.
class SyncHttpTransport : public QObject
{
    Q_OBJECT
public:
    // Masks secrets in error texts.
    using Redactor = std::function<QString(const QString &)>;

    explicit SyncHttpTransport(Redactor redact, QObject *parent = nullptr);

    // The base address, trimmed; request paths follow it directly.
    void setServerUrl(const QString &url) { m_base = url.trimmed(); }
    QString serverUrl() const { return m_base; }
    // Certificates trusted besides the system's (a self-hosted server's own authority).
    void setExtraCaCertificates(const QList<QSslCertificate> &certificates) { m_extraCas = certificates; }

    // Fails with SyncException when the request cannot be sent, its connection fails or its
    // deadline passes; resolves with the whole response otherwise (any HTTP status).
    QFuture<SyncHttpResponse> send(SyncRequest request);

    // The address of the path below the base; throws SyncException for an unusable base address.
    QUrl endpointUrl(const QString &path) const;

private:
    QString safeUrl(const QUrl &url) const;

    Redactor m_redact;
    QString m_base;
    QList<QSslCertificate> m_extraCas;
};
