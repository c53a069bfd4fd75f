#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

// Whole-request deadlines of the sync requests.
struct SyncTimeouts
{
    int requestMs = 30000;   // lock, push, fetch, delta
    int transferMs = 120000; // attachment upload and download
};

// The requests of the sync protocol.
enum class SyncEndpoint { lockAcquire, lockRelease, push, fetch, delta, resourceUpload, resourceDownload };

// What a request carries beyond its endpoint; each endpoint reads only its own fields.
struct SyncRequestArgs
{
    QByteArray jsonBody;   // lock acquire and release, push, fetch
    QString lockToken;     // push, upload
    qint64 lastVersion = 0; // delta
    QString resourceId;    // upload, download
    QString localFile;     // upload: the file sent as the part "file"
    QString sha256;        // upload: the form field "sha256"
};

// One HTTP request to the sync server, ready for the transport.
struct SyncRequest
{
    QByteArray method;
    QString path; // percent-encoded, after the base address
    QMap<QString, QString> headers;
    QByteArray body;
    int timeoutMs = 30000;
    // A multipart upload of a local file with its digest.
    std::optional<QString> uploadFile;
    QString uploadSha256;
};

// The request of the endpoint: method, path, headers (the password header when there is a
// password), body and deadline as the protocol's table gives them. Throws SyncException for a
// resource id that cannot be one path segment.
SyncRequest buildSyncRequest(SyncEndpoint endpoint, const SyncRequestArgs &args, const QString &password,
                             const SyncTimeouts &timeouts);

// The given headers plus "X-Sync-Password" when the password is not empty.
QMap<QString, QString> syncRequestHeaders(const QString &password, const QMap<QString, QString> &extra = {});
