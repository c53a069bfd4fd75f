#include "sync/SyncRequest.h"

#include "store/Ids.h"
#include "sync/SyncException.h"
#include "sync/SyncProtocol.h"

#include <QUrl>

namespace {

enum class Body { none, json, multipart };
enum class Deadline { request, transfer };

// One row per request of the protocol.
struct EndpointRow
{
    SyncEndpoint endpoint;
    const char *method;
    const char *path; // resource requests append the id, delta its query
    Body body;
    bool lockToken;
    Deadline deadline;
};

constexpr EndpointRow kEndpoints[] = {
    {SyncEndpoint::lockAcquire, "POST", "/api/sync/lock/acquire", Body::json, false, Deadline::request},
    {SyncEndpoint::lockRelease, "POST", "/api/sync/lock/release", Body::json, false, Deadline::request},
    {SyncEndpoint::push, "POST", "/api/sync/push", Body::json, true, Deadline::request},
    {SyncEndpoint::fetch, "POST", "/api/sync/fetch", Body::json, false, Deadline::request},
    {SyncEndpoint::delta, "GET", "/api/sync/delta?last_version=", Body::none, false, Deadline::request},
    {SyncEndpoint::resourceUpload, "POST", "/api/sync/resource/upload/", Body::multipart, true, Deadline::transfer},
    {SyncEndpoint::resourceDownload, "GET", "/api/sync/resource/download/", Body::none, false, Deadline::transfer},
};

const EndpointRow &rowOf(SyncEndpoint endpoint)
{
    for (const EndpointRow &row : kEndpoints) {
        if (row.endpoint == endpoint)
            return row;
    }
    Q_UNREACHABLE();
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

QMap<QString, QString> syncRequestHeaders(const QString &password, const QMap<QString, QString> &extra)
{
    QMap<QString, QString> headers = extra;
    if (!password.isEmpty())
        headers.insert(QString::fromLatin1(SyncProtocol::kPasswordHeader), password);
    return headers;
}

SyncRequest buildSyncRequest(SyncEndpoint endpoint, const SyncRequestArgs &args, const QString &password,
                             const SyncTimeouts &timeouts)
{
    const EndpointRow &row = rowOf(endpoint);
    SyncRequest r;
    r.method = row.method;
    r.path = QString::fromLatin1(row.path);
    if (endpoint == SyncEndpoint::delta)
        r.path += QString::number(args.lastVersion);
    else if (endpoint == SyncEndpoint::resourceUpload || endpoint == SyncEndpoint::resourceDownload)
        r.path += idSegment(args.resourceId);

    QMap<QString, QString> extra;
    if (row.body == Body::json)
        extra.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    if (row.lockToken)
        extra.insert(QString::fromLatin1(SyncProtocol::kLockTokenHeader), args.lockToken);
    r.headers = syncRequestHeaders(password, extra);

    if (row.body == Body::json)
        r.body = args.jsonBody;
    else if (row.body == Body::multipart) {
        r.uploadFile = args.localFile;
        r.uploadSha256 = args.sha256;
    }
    r.timeoutMs = row.deadline == Deadline::transfer ? timeouts.transferMs : timeouts.requestMs;
    return r;
}
