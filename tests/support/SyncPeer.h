#pragma once

#include "sync/SyncJson.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <map>
#include <optional>

class QTcpServer;
class QTcpSocket;

// A sync server on 127.0.0.1 for tests, on the test's own event loop. It keeps one global version
// counter, rows per table, a token push lock with a time-to-live and attachment files by id, and
// plays scripted faults per endpoint down to the byte level.
class SyncPeer : public QObject
{
    Q_OBJECT
public:
    enum class Endpoint { LockAcquire, LockRelease, Push, Fetch, Delta, Upload, Download, Unknown };

    // A scripted fault. Unless `applyFirst` is set, a fault that replaces the status or body or
    // closes the connection skips the normal handling (the server state stays unchanged).
    struct Fault
    {
        int status = 0;                     // replaces the status (0 keeps it)
        std::optional<QByteArray> body;     // replaces the body
        QList<QPair<QByteArray, QByteArray>> headers; // added to the response
        int delayMs = 0;                    // before the response is written
        bool closeWithoutResponse = false;  // closes the connection instead of answering
        int truncateTo = -1;                // writes only this many body bytes, then closes
        bool applyFirst = false;            // the request is handled (state changes) before the fault
        bool expireLockFirst = false;       // the push lock runs out just before the request
        int tricklePieces = 0;              // writes the body in this many pieces...
        int trickleGapMs = 0;               // ...this far apart
    };

    struct Request
    {
        QByteArray method;
        QByteArray target; // as received, percent-encoding included
        QByteArray path;   // target without the query
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        Endpoint endpoint = Endpoint::Unknown;
        QString resourceId; // decoded, for the attachment endpoints

        QByteArray header(QByteArrayView name) const;
        bool hasHeader(QByteArrayView name) const;
    };

    struct Upload
    {
        QString resourceId;
        QByteArray sha256Field;
        QByteArray fileName; // as written in the part header
        QByteArray contentType;
        QByteArray bytes;
    };

    explicit SyncPeer(QObject *parent = nullptr);
    ~SyncPeer() override;

    // Listens on 127.0.0.1 with a free port; plain HTTP, or HTTPS with certificate() as its own.
    bool start();
    bool startTls();
    static QSslCertificate certificate();
    // Stops listening; the port is then closed.
    void close();
    quint16 port() const;
    QString baseUrl() const;

    // Requests without this password in "X-Sync-Password" get 401 (an empty one checks nothing).
    void setPassword(const QString &password) { m_password = password; }
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    void setLockTtlMs(qint64 ms) { m_lockTtlMs = ms; }
    // Keeps connections open between requests (HTTP/1.1 keep-alive) instead of closing each.
    void setKeepAlive(bool on) { m_keepAlive = on; }
    // Off: requests and uploads are not kept for requests()/uploads() (large transfers).
    void setKeepHistory(bool on) { m_keepHistory = on; }
    // Connections accepted so far.
    int connectionCount() const { return m_connections; }

    // Queues a fault for the next `times` requests of the endpoint (-1: every request).
    void addFault(Endpoint endpoint, const Fault &fault, int times = 1);
    void clearFaults() { m_faults.clear(); }
    // Pushed rows with this result key get this status and the server's row instead.
    void forcePushStatus(const QString &key, const QString &status) { m_forced.insert(key, status); }

    qint64 version() const { return m_version; }
    // Stores a row under the next version and returns that version. Key: "id", or
    // "note_id|tag_id" for note_tags.
    qint64 putRow(const QString &table, SyncJson row);
    std::optional<SyncJson> row(const QString &table, const QString &key) const;
    QList<SyncJson> rows(const QString &table) const;
    void putResourceFile(const QString &id, const QByteArray &bytes) { m_files.insert(id, bytes); }
    std::optional<QByteArray> resourceFile(const QString &id) const;
    QList<Upload> uploads() const { return m_uploads; }

    // The lock as another client would take it; returns its token.
    QString grantLock();
    QString lockToken() const { return m_lockToken; }
    bool lockHeld() const;

    const QList<Request> &requests() const { return m_requests; }
    QList<Request> requests(Endpoint endpoint) const;
    void clearRequests() { m_requests.clear(); }

    static QByteArray sha256Hex(const QByteArray &bytes);

private:
    struct Response
    {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
    };
    struct Pending
    {
        QByteArray buffer;
        bool done = false; // no further request on this connection
    };
    struct FaultSlot
    {
        Fault fault;
        int remaining;
    };

    static Response json(int status, const SyncJson &body);
    bool listen(QTcpServer *server);
    void onConnection();
    void onData(QTcpSocket *socket);
    // Parses one whole request off the buffer and handles it; false when none is complete yet
    // or the connection takes no further request.
    bool takeRequest(QTcpSocket *socket, Pending &pending);
    void handle(QTcpSocket *socket, Request request, bool last);
    Response process(const Request &request);
    Response push(const Request &request);
    Response fetch(const Request &request);
    Response delta(const Request &request);
    Response acquire(const Request &request);
    Response release(const Request &request);
    Response upload(const Request &request);
    Response download(const Request &request);
    SyncJson pushRow(const QString &table, const SyncJson &row);
    bool tokenValid(const Request &request) const;
    std::optional<Fault> takeFault(Endpoint endpoint);
    void write(const QPointer<QTcpSocket> &socket, const Response &response, const Fault &fault, bool last);
    qint64 now() const;

    QTcpServer *m_server = nullptr;
    std::map<QTcpSocket *, Pending> m_pending;
    QString m_password;
    std::function<qint64()> m_clock;
    qint64 m_lockTtlMs = 60000;
    bool m_keepAlive = false;
    bool m_keepHistory = true;
    int m_connections = 0;
    QString m_lockToken;
    qint64 m_lockExpiresAt = 0;
    qint64 m_version = 0;
    QMap<QString, QMap<QString, SyncJson>> m_tables;
    // Version -> (table, key) of the row stored under it; a fetch walks only its range.
    std::map<qint64, QPair<QString, QString>> m_byVersion;
    QHash<QString, QByteArray> m_files;
    std::map<Endpoint, QList<FaultSlot>> m_faults;
    QHash<QString, QString> m_forced;
    QList<Request> m_requests;
    QList<Upload> m_uploads;
};
