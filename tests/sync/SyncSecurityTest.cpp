/*
 * Sends real requests from a SyncClient to a loopback SyncPeer and checks what goes onto the wire
 * and what comes back as text: the password header, masking, redirects, certificates, id encoding,
 * address schemes and header values. The fixture tests share one peer, client and log, while the
 * TLS test builds its own. The peer records the requests it receives, so a test clears that record
 * before it counts. Faults queued on an endpoint shape its next answers, so they are added just
 * before the call they are meant for.
 */
#include "SyncClientFixture.h"

#include "sync/SyncProtocol.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

namespace {

// Qt may call a message handler from whichever thread logs, so access to g_messages goes through
// this mutex.
QMutex g_messagesMutex;
// Global because a Qt message handler is a plain function pointer and cannot carry an object with
// it.
QStringList g_messages;

// Keeps the text whatever its type and does not pass it on, so captured lines do not reach the
// usual output.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&g_messagesMutex);
    g_messages.append(message);
}

// Collects every debug, info and warning line while it lives.
class MessageCapture
{
public:
    // Clears the shared list before installing the handler, so lines of an earlier capture cannot
    // leak in. A nested capture would wipe the lines of the outer one, so keep one alive at a
    // time.
    MessageCapture()
    {
        QMutexLocker lock(&g_messagesMutex);
        g_messages.clear();
        m_previous = qInstallMessageHandler(captureMessage);
    }
    // Puts back the handler that was active before, which keeps later tests from writing into
    // g_messages.
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const
    {
        // The copy is taken under the lock because another thread may still be appending.
        QMutexLocker lock(&g_messagesMutex);
        return g_messages;
    }

private:
    QtMessageHandler m_previous;
};

// The non-ASCII characters make the percent-encoded form differ from the plain one, so the masking
// test can look for both.
const QString kPassword = QStringLiteral("S3cr3t-密码-pw");
// Differs from kPassword, so a leak of the address credentials shows up separately from a leak of
// the sync password.
const QString kUrlPassword = QStringLiteral("UrlPw9x");

// Every raw request of the client, each resolving or failing.
std::vector<std::pair<const char *, std::function<QFuture<SyncHttpResponse>(SyncClient &, const QString &)>>>
rawRequests()
{
    // The name labels a failed expectation. Acquire, fetch, delta and download ignore the token.
    // Release comes before push, so push carries a token already given back; the caller therefore
    // checks for nothing but 401. Upload is missing here because it needs a file on disk.
    return {
        {"lock acquire", [](SyncClient &c, const QString &) { return c.sendLockAcquire(); }},
        {"lock release", [](SyncClient &c, const QString &t) { return c.sendLockRelease(t); }},
        {"push", [](SyncClient &c, const QString &t) { return c.sendPush(R"({"folders":[]})", t); }},
        {"fetch", [](SyncClient &c, const QString &) { return c.sendFetch(0, 1); }},
        {"delta", [](SyncClient &c, const QString &) { return c.sendDelta(0); }},
        {"download", [](SyncClient &c, const QString &) { return c.sendResourceDownload(QStringLiteral("00000000000000c1")); }},
    };
}

} // namespace

TEST_F(SyncClientFixture, PasswordHeaderOnEveryRequestOnlyWhenSet)
{
    peer.putResourceFile(QStringLiteral("00000000000000c1"), "x");
    // Peer and client get the same password in both passes, first a real one and then none, so a
    // 401 can only mean that the header was wrong or absent.
    for (const QString &password : {kPassword, QString()}) {
        peer.clearRequests();
        peer.setPassword(password);
        client.setPassword(password);
        const QString token = peer.grantLock();
        for (const auto &[name, request] : rawRequests()) {
            const SyncHttpResponse r = awaitFuture(request(client, token));
            EXPECT_NE(r.status, 401) << name;
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.bin"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("abc");
        f.close();
        // The table's release request used up the first token, so the upload gets a lock of its
        // own.
        const QString token2 = peer.grantLock();
        awaitFuture(client.sendResourceUpload(QStringLiteral("00000000000000c1"), file,
                                              QString::fromLatin1(SyncPeer::sha256Hex("abc")), token2));
        // Six requests from the table plus the upload make seven; grantLock acts on the peer
        // directly and adds none.
        ASSERT_EQ(peer.requests().size(), 7);
        for (const SyncPeer::Request &r : peer.requests()) {
            if (password.isEmpty())
                EXPECT_FALSE(r.hasHeader("X-Sync-Password")) << r.target.constData();
            else
                EXPECT_EQ(r.header("X-Sync-Password"), password.toUtf8()) << r.target.constData();
        }
    }
    // The last pass left the password empty, so the given headers must come back with nothing
    // added.
    EXPECT_EQ(client.requestHeaders({{QStringLiteral("A"), QStringLiteral("b")}}),
              (QMap<QString, QString>{{QStringLiteral("A"), QStringLiteral("b")}}));
}

TEST_F(SyncClientFixture, WrongPasswordIsRefusedWithTheServersText)
{
    peer.setPassword(QStringLiteral("right"));
    client.setPassword(QStringLiteral("wrong"));
    // The text comes from the peer's 401 answer, and the same text is expected from a delta and
    // from a lock request.
    EXPECT_EQ(awaitError<SyncException>(client.getDelta(0)), QStringLiteral("同步密码错误"));
    EXPECT_EQ(awaitError<SyncException>(client.acquirePushLock()), QStringLiteral("同步密码错误"));
    EXPECT_EQ(log.lines().at(0), QStringLiteral("delta 请求失败 HTTP 401，服务器完整响应如下："));
}

TEST_F(SyncClientFixture, PasswordNeverInALogLineDebugLineOrErrorText)
{
    peer.setPassword(kPassword);
    client.setPassword(kPassword);
    QStringList errors;
    {
        MessageCapture capture;
        // Generic because the calls return futures of different types. A failed ASSERT leaves the
        // lambda but not the test, which is why the number of collected errors is checked at the
        // end.
        auto expectError = [&](auto future) {
            const auto message = awaitError<SyncException>(std::move(future));
            ASSERT_TRUE(message.has_value());
            errors << *message;
        };
        // Holds the password twice, plain in the message and percent-encoded in a second field, so
        // both forms have to be masked.
        const QByteArray echo = QByteArray(R"({"status":"error","message":"bad password )") + kPassword.toUtf8()
            + R"(","echo":")" + QUrl::toPercentEncoding(kPassword) + "\"}";
        // The server echoes the password in its message and body.
        peer.addFault(SyncPeer::Endpoint::Fetch, fault(500, echo));
        expectError(client.fetchChanges(0, 1));
        peer.addFault(SyncPeer::Endpoint::LockAcquire, fault(500, echo));
        expectError(client.acquirePushLock());
        // A long echo is masked before the log line is cut.
        peer.addFault(SyncPeer::Endpoint::Delta,
                      fault(500, QByteArray(3995, 'a') + kPassword.toUtf8() + QByteArray(100, 'b')));
        expectError(client.getDelta(0));
        // Time-out, dropped connection, refused connection, redirect elsewhere.
        SyncPeer::Fault slow;
        // Twenty times the 100 ms limits set below, so the client gives up long before the peer
        // answers.
        slow.delayMs = 2000;
        peer.addFault(SyncPeer::Endpoint::Delta, slow);
        client.setTimeouts({100, 100});
        expectError(client.getDelta(0));
        // Back to default timeouts, otherwise the following steps could fail by time-out instead
        // of by their own cause.
        client.setTimeouts({});
        SyncPeer::Fault closed;
        closed.closeWithoutResponse = true;
        peer.addFault(SyncPeer::Endpoint::Fetch, closed);
        expectError(client.fetchChanges(0, 1));
        SyncPeer::Fault away;
        away.status = 307;
        // Host and port both differ from the peer's, so this target is another origin.
        away.headers = {{"Location", "http://127.0.0.2:9/api/sync/delta?last_version=0"}};
        peer.addFault(SyncPeer::Endpoint::Delta, away);
        expectError(client.getDelta(0));
        // Credentials in the address are kept out of texts as well.
        client.setServerUrl(QStringLiteral("http://user:%1@127.0.0.1:%2").arg(kUrlPassword).arg(peer.port()));
        peer.addFault(SyncPeer::Endpoint::Delta, closed, 2);
        expectError(client.getDelta(0));
        // Starting and closing a peer gives a port that nothing listens on any more, so the
        // connection is refused.
        SyncPeer gone;
        ASSERT_TRUE(gone.start());
        const quint16 port = gone.port();
        gone.close();
        client.setServerUrl(QStringLiteral("http://user:%1@127.0.0.1:%2").arg(kUrlPassword).arg(port));
        expectError(client.getDelta(0));
        client.setServerUrl(QStringLiteral("ftp://user:%1@127.0.0.1/").arg(kUrlPassword));
        expectError(client.getDelta(0));

        QStringList everything = capture.lines() + log.lines() + errors;
        // One error for each of the nine expectError calls; fewer would mean that a failure path
        // was skipped.
        ASSERT_GE(errors.size(), 9);
        // Shows that the echoed body did reach the log with just the password replaced. Without
        // this the checks below would also pass on a log that left the body out.
        EXPECT_TRUE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("bad password ******")));
        for (const QString &line : everything) {
            EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
            EXPECT_FALSE(line.contains(QString::fromLatin1(QUrl::toPercentEncoding(kPassword)))) << line.toStdString();
            EXPECT_FALSE(line.contains(kUrlPassword)) << line.toStdString();
        }
    }
    // The password did go to the server.
    EXPECT_EQ(peer.requests().first().header("X-Sync-Password"), kPassword.toUtf8());
}

TEST_F(SyncClientFixture, RedirectsOnlyWithinTheSameOrigin)
{
    client.setPassword(kPassword);
    SyncPeer other;
    ASSERT_TRUE(other.start());
    SyncPeer::Fault away;
    away.status = 307;
    away.headers = {{"Location", (other.baseUrl() + QStringLiteral("/api/sync/delta?last_version=0")).toUtf8()}};
    peer.addFault(SyncPeer::Endpoint::Delta, away);
    EXPECT_TRUE(awaitError<SyncException>(client.getDelta(0)).has_value());
    // The other peer differs by its port. It must see no request at all, since a followed redirect
    // could hand it the password header.
    EXPECT_TRUE(other.requests().isEmpty());

    SyncPeer::Fault here;
    here.status = 302;
    // A relative Location resolves against the peer's own address and so stays within the origin.
    here.headers = {{"Location", "/api/sync/delta?last_version=7"}};
    peer.addFault(SyncPeer::Endpoint::Delta, here);
    peer.clearRequests();
    const SyncResponseBody body = awaitFuture(client.getDelta(0));
    EXPECT_EQ(body.data["current_server_version"], 0);
    const auto deltas = peer.requests(SyncPeer::Endpoint::Delta);
    // The original request and the redirected one.
    ASSERT_EQ(deltas.size(), 2);
    EXPECT_EQ(deltas[1].target, QByteArray("/api/sync/delta?last_version=7"));
}

TEST(SyncClientTls, CertificatesAreAlwaysChecked)
{
    SyncLog log;
    SyncPeer peer;
    ASSERT_TRUE(peer.startTls());
    SyncClient client(&log);
    client.setServerUrl(peer.baseUrl());
    client.setPassword(kPassword);
    // A certificate nobody vouches for is refused before any request is sent.
    const auto message = awaitError<SyncException>(client.getDelta(0));
    ASSERT_TRUE(message.has_value());
    // The handshake fails before any HTTP data is sent, so the password header has not left the
    // client either.
    EXPECT_TRUE(peer.requests().isEmpty());
    EXPECT_FALSE(message->contains(kPassword));
    // Trusted, the same server answers.
    client.setExtraCaCertificates({SyncPeer::certificate()});
    EXPECT_EQ(awaitFuture(client.getDelta(0)).data["status"], "ok");
    ASSERT_EQ(peer.requests().size(), 1);
    EXPECT_EQ(peer.requests().at(0).header("X-Sync-Password"), kPassword.toUtf8());
}

TEST_F(SyncClientFixture, ResourceIdsStayOnePathSegment)
{
    struct Case
    {
        QString id;
        QByteArray target; // empty: refused before sending
    };
    // An encoded slash keeps "../lock/acquire" inside the download path instead of reaching the
    // lock endpoint. "." and ".." contain nothing to encode and would be resolved as dot segments,
    // and an empty id leaves no segment, so these three are refused.
    const Case cases[] = {
        {QStringLiteral("00000000000000c1"), "/api/sync/resource/download/00000000000000c1"},
        {QStringLiteral("../lock/acquire"), "/api/sync/resource/download/..%2Flock%2Facquire"},
        {QStringLiteral("a b?c#d"), "/api/sync/resource/download/a%20b%3Fc%23d"},
        {QStringLiteral("00000000000000C1"), "/api/sync/resource/download/00000000000000C1"},
        {QStringLiteral("附件"), "/api/sync/resource/download/%E9%99%84%E4%BB%B6"},
        {QStringLiteral(".."), {}},
        {QStringLiteral("."), {}},
        {QString(), {}},
    };
    for (const Case &c : cases) {
        peer.clearRequests();
        // Stored for the refused ids too, so their error cannot come from a missing file.
        peer.putResourceFile(c.id, "data");
        QFuture<SyncHttpResponse> future = client.sendResourceDownload(c.id);
        if (c.target.isEmpty()) {
            EXPECT_EQ(awaitError<SyncException>(future), QStringLiteral("附件 id 无效")) << c.id.toStdString();
            EXPECT_TRUE(peer.requests().isEmpty());
            continue;
        }
        const SyncHttpResponse r = awaitFuture(future);
        EXPECT_EQ(r.status, 200) << c.id.toStdString();
        ASSERT_EQ(peer.requests().size(), 1);
        EXPECT_EQ(peer.requests()[0].target, c.target);
        EXPECT_EQ(peer.requests()[0].endpoint, SyncPeer::Endpoint::Download);
        // The peer decodes the segment back to the exact id, so encoding loses nothing, not even
        // letter case.
        EXPECT_EQ(peer.requests()[0].resourceId, c.id);
    }
    // Uploads encode the same way.
    peer.clearRequests();
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("x")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    awaitFuture(client.sendResourceUpload(QStringLiteral("../push"), f.fileName(), QString(), QString()));
    EXPECT_EQ(peer.requests().at(0).target, QByteArray("/api/sync/resource/upload/..%2Fpush"));
}

TEST_F(SyncClientFixture, OnlyHttpAddressesAreUsed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("api/sync")));
    QFile local(dir.filePath(QStringLiteral("api/sync/delta")));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    // A valid delta answer at the path the client would build from a file address: a client that
    // opened local files would succeed here instead of failing.
    local.write(R"({"status":"ok","current_server_version":99})");
    local.close();
    const QString invalid = QStringLiteral("服务器地址无效：仅支持 http:// 或 https:// 开头的地址");
    struct Case
    {
        QString base;
        QString error;
    };
    // The rejected forms are a foreign scheme, no scheme, no host and a query in the base address.
    // A blank address has its own text because it counts as not configured.
    const Case cases[] = {
        {QUrl::fromLocalFile(dir.path()).toString(), invalid},
        {QStringLiteral("ftp://127.0.0.1"), invalid},
        {QStringLiteral("qrc:/x"), invalid},
        {QStringLiteral("127.0.0.1:8080"), invalid},
        {QStringLiteral("http://"), invalid},
        {QStringLiteral("http://127.0.0.1:1/?a=b"), invalid},
        {QStringLiteral("   "), QStringLiteral("请先配置同步服务器地址")},
    };
    for (const Case &c : cases) {
        client.setServerUrl(c.base);
        EXPECT_EQ(awaitError<SyncException>(client.getDelta(0)), c.error) << c.base.toStdString();
    }
    // Upper-case schemes and a path prefix are fine.
    client.setServerUrl(QStringLiteral("HTTP://127.0.0.1:%1").arg(peer.port()));
    EXPECT_EQ(awaitFuture(client.getDelta(0)).data["status"], "ok");
}

TEST_F(SyncClientFixture, HeaderValuesWithLineBreaksAreNotSent)
{
    // With CR and LF inside, the value would end its header line and start a second header.
    client.setPassword(QStringLiteral("pw\r\nX-Evil: 1"));
    EXPECT_EQ(awaitError<SyncException>(client.getDelta(0)), QStringLiteral("请求头含有控制字符，已拒绝发送"));
    // Clears the bad password so that the lock token, here with a lone LF, is the one value left
    // to refuse.
    client.setPassword(QString());
    EXPECT_EQ(awaitError<SyncException>(client.sendPush("{}", QStringLiteral("t\nX: y"))),
              QStringLiteral("请求头含有控制字符，已拒绝发送"));
    EXPECT_TRUE(peer.requests().isEmpty());
}
