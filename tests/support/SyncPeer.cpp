#include "SyncPeer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// A self-signed certificate for 127.0.0.1 and localhost, valid 2020-2120; tests only.
const char kCertificatePem[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIDGDCCAgCgAwIBAgIBATANBgkqhkiG9w0BAQsFADAUMRIwEAYDVQQDDAkxMjcu\n"
    "MC4wLjEwIBcNMjAwMTAxMDAwMDAwWhgPMjEyMDAxMDEwMDAwMDBaMBQxEjAQBgNV\n"
    "BAMMCTEyNy4wLjAuMTCCASIwDQYJKoZIhvcNAQEBBQADggEPADCCAQoCggEBAOQf\n"
    "GtOu8cW/0rfPK9Nsaf38oFPXlfKJ+toLF9OKdRPd8CpvxSvK6jrDrXK284Bo7846\n"
    "TjbByw/p44WUAFTMiAxw5/avWVX0EQZ3R5VD4E+S6arzTTO8nJCvyty9y4xSvLFr\n"
    "l1CmzOOY387vXsZYJXKz9zC1yFlxijSIsvab5P9cyERHIp/pDU6mU3FzBEnPA4FC\n"
    "4XZmvcXliu5Y2eVbKviBm+TwszS+LDnHwBaWwomLlp4Z3Njy6dZW7CQDPk/gLUjp\n"
    "45dR/L/Vg+Rn2QL0I2XWQaYSa6jKOSZ86m6KwL8+brG0tMyolVAX8zdI5XF8V+8e\n"
    "Z0pSDEG7Z6YpLYP7hZ0CAwEAAaNzMHEwGgYDVR0RBBMwEYcEfwAAAYIJbG9jYWxo\n"
    "b3N0MA8GA1UdEwEB/wQFMAMBAf8wDgYDVR0PAQH/BAQDAgKkMBMGA1UdJQQMMAoG\n"
    "CCsGAQUFBwMBMB0GA1UdDgQWBBSY+96zxozjdWeaejQCzHjkGSTVBDANBgkqhkiG\n"
    "9w0BAQsFAAOCAQEAVx7iG6xgb/0/WCapE1nK7KuH80a5vFpQVlhMLFDmtsstotbz\n"
    "kZAzZeFiOcvTjv1rXDgnRjHCr7SVitbDa7NWucwuI9JXn3yoxVcwgy9XC2990Zuv\n"
    "6vvCZ/5fWjxkpXLEx9TiZftopoWBJUJ6wZK2smOxPs9o2loBo3qGXrKy/AO79C5j\n"
    "5GuzNH88CaY+Jt0dQgbNiUmrdCcdZ2NwdvdM9Vc/ErY3tbaeuIfnQQm+cfYrB4h+\n"
    "jclQ91gnyFX9cPqzfmPDZTn2cgy3dk/9J8yeAUkpZCzH4IS3eT6B0GIJoPixAJrN\n"
    "DDbeZhH3v9RZHPl//m/P+v8TSGwsAK9qOCSUug==\n"
    "-----END CERTIFICATE-----\n";

const char kKeyPem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIEvwIBADANBgkqhkiG9w0BAQEFAASCBKkwggSlAgEAAoIBAQDkHxrTrvHFv9K3\n"
    "zyvTbGn9/KBT15XyifraCxfTinUT3fAqb8Uryuo6w61ytvOAaO/OOk42wcsP6eOF\n"
    "lABUzIgMcOf2r1lV9BEGd0eVQ+BPkumq800zvJyQr8rcvcuMUryxa5dQpszjmN/O\n"
    "717GWCVys/cwtchZcYo0iLL2m+T/XMhERyKf6Q1OplNxcwRJzwOBQuF2Zr3F5Yru\n"
    "WNnlWyr4gZvk8LM0viw5x8AWlsKJi5aeGdzY8unWVuwkAz5P4C1I6eOXUfy/1YPk\n"
    "Z9kC9CNl1kGmEmuoyjkmfOpuisC/Pm6xtLTMqJVQF/M3SOVxfFfvHmdKUgxBu2em\n"
    "KS2D+4WdAgMBAAECggEABPciW9oyfAXtXb/eKddxxSwDB2ApbOKQ+b8FET8xxjFu\n"
    "AVZ2eboMeCP7OgR+b1yZX6lIO4vjUiDaqXUrvqzHB1JL0kRF0weheT0Oa1LTZpgB\n"
    "iw2JsCcaV1HkPgLJk+/XGJuJayF+UzPoJzZxnyqbAhClwEMsrbm5cuRI1PJWvTIq\n"
    "yl6FMyg1jg8/MW/JL2tIK2cbrvvygoE2RtCVQtcapaBh0u5VclnGcQ8tLDFy1F7/\n"
    "3IlRsKCWTTzCW0XEfTOQDuXFTvnA6xPaRHJu1+LnpdU+8t6ejytAV0twBs0J0SOe\n"
    "bnHAz4TD99+vPnXTIcZ3oKjL+fK7viJPFsMqVW069wKBgQD0zzjnwC7o+YaGcsZT\n"
    "lp+rKclPiUZd9uGEvt7ksSlCy1CQQpEEcLM9rC/9B54VQFOk0DGXnka9zbMH4cQX\n"
    "4d90f8IaxDgjJluFp4atgFAmqKVJ6eJk9+aY3TA/XoKNdCvsWBc7Ht38x6pNH3Op\n"
    "j4yuOH70mcIjDC4jATmq0N8bbwKBgQDujJlMm9FYDv2ocRWQF1RjQXDwwSKeW/Eh\n"
    "Xm4wh30aYk58Xmt1kxmYWigBn68vEW/k92uBRKwvS6hcfc4iCdrPIrycGEWRTq7I\n"
    "QZlsauhECCKPcq+5j6IfERQUodTxfT4x8Mb5ftlQXWuQWjiMcTek2F/8BcSjVU6Y\n"
    "tWZ5tcqZswKBgQC/HrgyVVtKDuPzOs+Smlj06556NZV17jOJyumAaL7pooi21wEY\n"
    "ElQcpbyhMb08ogeq985/q9VWgKxwTtUkP/aPoN4Mv3uEFYIGCg+ejDoGtEq2NZ3F\n"
    "bbPdS3FLR6FshXF1BiC8yxBLNCXEJ/XIPoV5zilvFEr3yZ6LPX2j2YUUiQKBgQDI\n"
    "Ynr0C4ATRKR3tmayn6ZXqkVBODvoYrtvmG9ffLDuVN4xQu9p2KOLg1BP7N+v3ins\n"
    "YJqCADnTkO5go51gon6XuUpOpWTq5vmTZueGV1e8rki5z1Elwy4ggqwnmLnUEa0J\n"
    "LoU2WAQcqh0NKXyPHRvs8YXPotjHi4V2agsm+jqyWQKBgQCtmCCdeS56LKJdi9xn\n"
    "A80+32qQSfDKRhfnaojq+zj1VBysQoyLL2j/vJJ8zptBgJDaNPvofi5IIb8tyzgC\n"
    "oNpOyYnIUMVUw+QpVRd0NYDgTZhf9b48tEgwHu9Y/keR2kvep381gxM+XVVKvxAK\n"
    "CDJFeYDWYZDIvnFppQmywhSuHQ==\n"
    "-----END PRIVATE KEY-----\n";

const char *const kTables[] = {"folders", "notes", "tags", "note_tags", "resources"};

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

QByteArray dumpJson(const SyncJson &value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, SyncJson::error_handler_t::replace));
}

qint64 intOf(const SyncJson &value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number())
        return static_cast<qint64>(value.get<double>());
    return 0;
}

QString textOf(const SyncJson &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

bool isDeleted(const SyncJson &row)
{
    const auto it = row.find("is_deleted");
    if (it == row.end())
        return false;
    return (it->is_boolean() && it->get<bool>()) || (it->is_number() && intOf(*it) == 1);
}

QString keyOf(const QString &table, const SyncJson &row)
{
    if (table == QLatin1String("note_tags"))
        return textOf(row, "note_id") + QLatin1Char('|') + textOf(row, "tag_id");
    return textOf(row, "id");
}

qint64 numberField(const SyncJson &row, const char *key)
{
    const auto it = row.find(key);
    return it == row.end() ? 0 : intOf(*it);
}


SyncJson errorBody(const char *message, const char *code = nullptr)
{
    SyncJson body{{"status", "error"}, {"message", message}};
    if (code)
        body["code"] = code;
    return body;
}

} // namespace


QByteArray SyncPeer::Request::header(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool SyncPeer::Request::hasHeader(QByteArrayView name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [name](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

SyncPeer::SyncPeer(QObject *parent) : QObject(parent) {}

SyncPeer::~SyncPeer() = default;

QSslCertificate SyncPeer::certificate()
{
    return QSslCertificate(QByteArray(kCertificatePem), QSsl::Pem);
}

bool SyncPeer::start()
{
    return listen(new QTcpServer(this));
}

bool SyncPeer::startTls()
{
    auto *server = new QSslServer(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate());
    config.setPrivateKey(QSslKey(QByteArray(kKeyPem), QSsl::Rsa, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(config);
    return listen(server);
}

bool SyncPeer::listen(QTcpServer *server)
{
    m_server = server;
    connect(server, &QTcpServer::pendingConnectionAvailable, this, &SyncPeer::onConnection);
    return server->listen(QHostAddress::LocalHost, 0);
}

void SyncPeer::close()
{
    if (m_server)
        m_server->close();
}

quint16 SyncPeer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString SyncPeer::baseUrl() const
{
    const bool tls = qobject_cast<QSslServer *>(m_server) != nullptr;
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port());
}

qint64 SyncPeer::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

QByteArray SyncPeer::sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

void SyncPeer::addFault(Endpoint endpoint, const Fault &fault, int times)
{
    m_faults[endpoint].append({fault, times});
}

std::optional<SyncPeer::Fault> SyncPeer::takeFault(Endpoint endpoint)
{
    auto it = m_faults.find(endpoint);
    if (it == m_faults.end() || it->second.isEmpty())
        return std::nullopt;
    FaultSlot &slot = it->second.first();
    const Fault fault = slot.fault;
    if (slot.remaining > 0 && --slot.remaining == 0)
        it->second.removeFirst();
    return fault;
}

qint64 SyncPeer::putRow(const QString &table, SyncJson row)
{
    row["version"] = ++m_version;
    if (!row.contains("is_deleted"))
        row["is_deleted"] = false;
    if (table == QLatin1String("notes") && row.contains("content") && row["content"].is_string())
        row["content_hash"] = sha256Hex(QByteArray::fromStdString(row["content"].get<std::string>())).toStdString();
    const QString key = keyOf(table, row);
    QMap<QString, SyncJson> &rows = m_tables[table];
    if (const auto previous = rows.constFind(key); previous != rows.constEnd())
        m_byVersion.erase(numberField(*previous, "version"));
    rows.insert(key, row);
    m_byVersion[m_version] = {table, key};
    return m_version;
}

std::optional<SyncJson> SyncPeer::row(const QString &table, const QString &key) const
{
    const auto t = m_tables.constFind(table);
    if (t == m_tables.constEnd())
        return std::nullopt;
    const auto r = t->constFind(key);
    if (r == t->constEnd())
        return std::nullopt;
    return *r;
}

QList<SyncJson> SyncPeer::rows(const QString &table) const
{
    return m_tables.value(table).values();
}

std::optional<QByteArray> SyncPeer::resourceFile(const QString &id) const
{
    const auto it = m_files.constFind(id);
    if (it == m_files.constEnd())
        return std::nullopt;
    return *it;
}

QString SyncPeer::grantLock()
{
    m_lockToken = QString::number(QRandomGenerator::system()->generate64(), 16);
    m_lockExpiresAt = now() + m_lockTtlMs;
    return m_lockToken;
}

bool SyncPeer::lockHeld() const
{
    return !m_lockToken.isEmpty() && now() < m_lockExpiresAt;
}

QList<SyncPeer::Request> SyncPeer::requests(Endpoint endpoint) const
{
    QList<Request> out;
    for (const Request &r : m_requests) {
        if (r.endpoint == endpoint)
            out.append(r);
    }
    return out;
}

void SyncPeer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        ++m_connections;
        m_pending[socket] = Pending{};
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onData(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket]() { m_pending.erase(socket); });
    }
}

void SyncPeer::onData(QTcpSocket *socket)
{
    auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    it->second.buffer += socket->readAll();
    // With keep-alive one read may end one request and start the next.
    while (true) {
        it = m_pending.find(socket);
        if (it == m_pending.end() || it->second.done)
            return;
        if (!takeRequest(socket, it->second))
            return;
    }
}

bool SyncPeer::takeRequest(QTcpSocket *socket, Pending &pending)
{
    const qsizetype headerEnd = pending.buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = pending.buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    if (pending.buffer.size() < headerEnd + 4 + length)
        return false;
    request.body = pending.buffer.mid(headerEnd + 4, length);
    pending.buffer.remove(0, headerEnd + 4 + length);
    pending.done = !m_keepAlive || request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;

    const qsizetype q = request.target.indexOf('?');
    request.path = q < 0 ? request.target : request.target.left(q);
    if (q >= 0)
        request.query = QUrlQuery(QString::fromUtf8(request.target.mid(q + 1)));
    const QByteArray uploadPrefix = "/api/sync/resource/upload/";
    const QByteArray downloadPrefix = "/api/sync/resource/download/";
    const QByteArray &p = request.path;
    const bool post = request.method == "POST";
    const bool get = request.method == "GET";
    if (post && p == "/api/sync/lock/acquire")
        request.endpoint = Endpoint::LockAcquire;
    else if (post && p == "/api/sync/lock/release")
        request.endpoint = Endpoint::LockRelease;
    else if (post && p == "/api/sync/push")
        request.endpoint = Endpoint::Push;
    else if (post && p == "/api/sync/fetch")
        request.endpoint = Endpoint::Fetch;
    else if (get && p == "/api/sync/delta")
        request.endpoint = Endpoint::Delta;
    else if (post && p.startsWith(uploadPrefix) && !p.mid(uploadPrefix.size()).contains('/'))
        request.endpoint = Endpoint::Upload;
    else if (get && p.startsWith(downloadPrefix) && !p.mid(downloadPrefix.size()).contains('/'))
        request.endpoint = Endpoint::Download;
    if (request.endpoint == Endpoint::Upload)
        request.resourceId = QUrl::fromPercentEncoding(p.mid(uploadPrefix.size()));
    if (request.endpoint == Endpoint::Download)
        request.resourceId = QUrl::fromPercentEncoding(p.mid(downloadPrefix.size()));
    const bool last = pending.done;
    handle(socket, std::move(request), last);
    return !last;
}

void SyncPeer::handle(QTcpSocket *socket, Request request, bool last)
{
    if (m_keepHistory)
        m_requests.append(request);
    const std::optional<Fault> fault = takeFault(request.endpoint);
    if (fault && fault->expireLockFirst)
        m_lockExpiresAt = 0;
    const bool skip = fault && !fault->applyFirst
        && (fault->status != 0 || fault->body.has_value() || fault->closeWithoutResponse);
    Response response;
    if (!skip)
        response = process(request);
    Fault applied;
    if (fault) {
        applied = *fault;
        if (fault->status != 0)
            response.status = fault->status;
        if (fault->body) {
            response.body = *fault->body;
            response.headers.removeIf([](const auto &h) { return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
        }
        response.headers += fault->headers;
    }
    const QPointer<QTcpSocket> target(socket);
    if (applied.delayMs > 0)
        QTimer::singleShot(applied.delayMs, this,
                           [this, target, response, applied, last]() { write(target, response, applied, last); });
    else
        write(target, response, applied, last);
}

void SyncPeer::write(const QPointer<QTcpSocket> &socket, const Response &response, const Fault &fault, bool last)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (fault.closeWithoutResponse) {
        socket->disconnectFromHost();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto &h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    const bool close = last || fault.truncateTo >= 0;
    out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    if (fault.tricklePieces > 1) {
        socket->write(out);
        const qsizetype piece = (response.body.size() + fault.tricklePieces - 1) / fault.tricklePieces;
        for (int i = 0; i < fault.tricklePieces; ++i) {
            const QByteArray part = response.body.mid(i * piece, piece);
            QTimer::singleShot((i + 1) * fault.trickleGapMs, this, [socket, part, close, last = i + 1 == fault.tricklePieces]() {
                if (!socket || socket->state() != QAbstractSocket::ConnectedState)
                    return;
                socket->write(part);
                if (last && close)
                    socket->disconnectFromHost();
            });
        }
        return;
    }
    if (fault.truncateTo >= 0)
        out += response.body.left(fault.truncateTo);
    else
        out += response.body;
    socket->write(out);
    if (close)
        socket->disconnectFromHost();
}

SyncPeer::Response SyncPeer::process(const Request &request)
{
    if (!m_password.isEmpty() && QString::fromUtf8(request.header("X-Sync-Password")) != m_password)
        return json(401, errorBody("同步密码错误"));
    switch (request.endpoint) {
    case Endpoint::LockAcquire: return acquire(request);
    case Endpoint::LockRelease: return release(request);
    case Endpoint::Push: return push(request);
    case Endpoint::Fetch: return fetch(request);
    case Endpoint::Delta: return delta(request);
    case Endpoint::Upload: return upload(request);
    case Endpoint::Download: return download(request);
    case Endpoint::Unknown: break;
    }
    return json(404, errorBody("not found"));
}

SyncPeer::Response SyncPeer::json(int status, const SyncJson &body)
{
    Response r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    r.body = dumpJson(body);
    return r;
}

bool SyncPeer::tokenValid(const Request &request) const
{
    return lockHeld() && QString::fromUtf8(request.header("X-Push-Lock-Token")) == m_lockToken;
}

SyncPeer::Response SyncPeer::acquire(const Request &)
{
    if (lockHeld())
        return json(409, errorBody("push 锁已被其他客户端持有", "lock_busy"));
    const QString token = grantLock();
    return json(200, {{"status", "ok"}, {"token", token.toStdString()}, {"expires_at", m_lockExpiresAt}});
}

SyncPeer::Response SyncPeer::release(const Request &request)
{
    const SyncJson body = SyncJson::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
    if (body.is_object() && textOf(body, "token") == m_lockToken && !m_lockToken.isEmpty()) {
        m_lockToken.clear();
        m_lockExpiresAt = 0;
    }
    return json(200, {{"status", "ok"}});
}

SyncPeer::Response SyncPeer::push(const Request &request)
{
    if (!tokenValid(request))
        return json(409, errorBody("需要 push 锁", "lock_required"));
    const SyncJson payload = SyncJson::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
    if (!payload.is_object())
        return json(400, errorBody("请求体不是 JSON 对象"));
    SyncJson results = SyncJson::object();
    for (const char *table : kTables) {
        const auto list = payload.find(table);
        if (list == payload.end() || !list->is_array())
            continue;
        for (const SyncJson &row : *list) {
            if (!row.is_object())
                continue;
            results[keyOf(QString::fromLatin1(table), row).toStdString()] = pushRow(QString::fromLatin1(table), row);
        }
    }
    return json(200, {{"status", "ok"}, {"results", results}});
}

SyncJson SyncPeer::pushRow(const QString &table, const SyncJson &row)
{
    const QString key = keyOf(table, row);
    const std::optional<SyncJson> existing = this->row(table, key);
    auto withServer = [&](const char *status) {
        SyncJson entry{{"status", status}, {"version", existing ? numberField(*existing, "version") : 0}};
        if (existing)
            entry["server"] = *existing;
        return entry;
    };
    const auto forced = m_forced.constFind(key);
    if (forced != m_forced.constEnd())
        return withServer(forced->toUtf8().constData());

    SyncJson stored = row;
    stored.erase("action");
    if (table == QLatin1String("note_tags")) {
        stored["is_deleted"] = textOf(row, "action") == QLatin1String("unbind");
        return {{"status", "ok"}, {"version", putRow(table, stored)}};
    }
    if (isDeleted(row)) {
        // A deletion loses against a server row changed after it.
        if (existing && !isDeleted(*existing)
            && numberField(*existing, "updated_at") > numberField(row, "updated_at"))
            return withServer("delete_rejected");
        if (existing) {
            SyncJson tomb = *existing;
            tomb["is_deleted"] = true;
            tomb["updated_at"] = row.contains("updated_at") ? row["updated_at"] : SyncJson(now());
            stored = tomb;
        }
        stored["is_deleted"] = true;
        return {{"status", "ok"}, {"version", putRow(table, stored)}};
    }
    if (existing && !isDeleted(*existing) && numberField(*existing, "version") > numberField(row, "version"))
        return withServer("conflict");
    stored["is_deleted"] = false;
    return {{"status", "ok"}, {"version", putRow(table, stored)}};
}

SyncPeer::Response SyncPeer::fetch(const Request &request)
{
    const SyncJson body = SyncJson::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
    if (!body.is_object() || !body.contains("from_version") || !body.contains("to_version")
        || !body["from_version"].is_number_integer() || !body["to_version"].is_number_integer())
        return json(400, errorBody("from_version 和 to_version 必须是整数"));
    const qint64 from = body["from_version"].get<qint64>();
    const qint64 to = body["to_version"].get<qint64>();
    SyncJson out{{"status", "ok"}};
    for (const char *table : {"folders", "tags", "notes", "note_tags", "resources"})
        out[table] = SyncJson::array();
    // Rows in version order, each table's list in the order of the versions.
    for (auto it = m_byVersion.upper_bound(from); it != m_byVersion.end() && it->first <= to; ++it) {
        const auto rows = m_tables.constFind(it->second.first);
        if (rows == m_tables.constEnd())
            continue;
        const auto r = rows->constFind(it->second.second);
        if (r != rows->constEnd())
            out[it->second.first.toStdString()].push_back(*r);
    }
    return json(200, out);
}

SyncPeer::Response SyncPeer::delta(const Request &request)
{
    bool ok = false;
    const qint64 last = request.query.queryItemValue(QStringLiteral("last_version")).toLongLong(&ok);
    if (!ok)
        return json(400, errorBody("last_version 必须是整数"));
    SyncJson changes = SyncJson::array();
    for (auto t = m_tables.constBegin(); t != m_tables.constEnd(); ++t) {
        for (auto r = t->constBegin(); r != t->constEnd(); ++r) {
            const qint64 v = numberField(*r, "version");
            if (v > last)
                changes.push_back({{"table", t.key().toStdString()}, {"key", r.key().toStdString()}, {"version", v}});
        }
    }
    return json(200, {{"status", "ok"}, {"current_server_version", m_version}, {"changes", changes}, {"timestamp", now()}});
}

SyncPeer::Response SyncPeer::upload(const Request &request)
{
    if (!tokenValid(request))
        return json(409, errorBody("需要 push 锁", "lock_required"));
    const QByteArray contentType = request.header("Content-Type");
    const qsizetype b = contentType.indexOf("boundary=");
    if (b < 0)
        return json(400, errorBody("缺少 multipart 边界"));
    QByteArray boundary = contentType.mid(b + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    Upload up;
    up.resourceId = request.resourceId;
    bool haveFile = false;
    qsizetype pos = request.body.indexOf(delimiter);
    while (pos >= 0) {
        qsizetype start = pos + delimiter.size();
        if (request.body.mid(start, 2) == "--")
            break;
        start += 2; // CRLF after the delimiter
        const qsizetype next = request.body.indexOf(QByteArray("\r\n" + delimiter), start);
        if (next < 0)
            break;
        const QByteArray part = request.body.mid(start, next - start);
        const qsizetype split = part.indexOf("\r\n\r\n");
        if (split >= 0) {
            QByteArray disposition;
            QByteArray type;
            for (const QByteArray &line : part.left(split).split('\n')) {
                const QByteArray l = line.trimmed();
                if (l.toLower().startsWith("content-disposition:"))
                    disposition = l.mid(20).trimmed();
                else if (l.toLower().startsWith("content-type:"))
                    type = l.mid(13).trimmed();
            }
            const QByteArray content = part.mid(split + 4);
            auto param = [&](const QByteArray &name) -> std::optional<QByteArray> {
                const QByteArray marker = name + "=\"";
                const qsizetype i = disposition.indexOf(QByteArray("; " + marker));
                if (i < 0)
                    return std::nullopt;
                const qsizetype s = i + 2 + marker.size();
                return disposition.mid(s, disposition.indexOf('"', s) - s);
            };
            const auto name = param("name");
            if (name && *name == "sha256") {
                up.sha256Field = content;
            } else if (name && *name == "file") {
                haveFile = true;
                up.fileName = param("filename").value_or(QByteArray());
                up.contentType = type;
                up.bytes = content;
            }
        }
        pos = next + 2;
    }
    if (m_keepHistory)
        m_uploads.append(up);
    if (!haveFile)
        return json(400, errorBody("缺少文件"));
    if (sha256Hex(up.bytes) != up.sha256Field)
        return json(400, errorBody("sha256 校验失败"));
    m_files.insert(up.resourceId, up.bytes);
    auto existing = row(QStringLiteral("resources"), up.resourceId);
    if (!existing)
        return json(200, {{"status", "ok"}});
    existing->erase("version");
    const qint64 v = putRow(QStringLiteral("resources"), *existing);
    return json(200, {{"status", "ok"}, {"version", v}});
}

SyncPeer::Response SyncPeer::download(const Request &request)
{
    const auto it = m_files.constFind(request.resourceId);
    if (it == m_files.constEnd())
        return json(404, errorBody("附件不存在"));
    Response r;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    r.headers.append(qMakePair(QByteArray("X-Content-SHA256"), sha256Hex(*it)));
    r.body = *it;
    return r;
}
