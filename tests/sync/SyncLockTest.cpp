/*
 * Runs the client's push lock calls against a scripted peer: acquiring with retries, pushing with
 * the token, releasing and stopping. For acquisition a table queues answers on the peer as faults,
 * the client works through them, and the result, the log and the number of requests are compared.
 * The other tests grant the lock on the peer directly or move its clock by hand, so expiry needs
 * no real waiting. Where the log is compared as a whole, an unexpected extra line fails the test
 * too.
 */
#include "SyncClientFixture.h"

#include "sync/SyncProtocol.h"

namespace {

// The code in the body decides, not the status alone: this answer is retried, while the 503 in the
// table ends the acquisition at once.
const QByteArray kBusy = R"({"status":"error","code":"lock_busy","message":"busy"})";
const QString kGiveUp = QStringLiteral("获取 push 锁失败：服务器持续被其他客户端占用，请稍后再试");

QString retryLine(int i)
{
    return QStringLiteral("push 锁被其他客户端占用，3 秒后重试 (%1/10)...").arg(i);
}

struct Step
{
    int status;      // 0: the peer grants the lock
    QByteArray body;
};

struct LockCase
{
    const char *name;
    // When these are used up the peer grants the lock, so an empty script succeeds on the first
    // try and nine busy answers succeed on the tenth.
    QList<Step> script;   // answers to the tries, in order
    QString error;        // empty: a token is expected
    QStringList logLines;
    int tries;
};

std::vector<LockCase> lockCases()
{
    // Ten tries have only nine waits between them: the tenth busy answer ends with kGiveUp and
    // adds no retry line.
    QStringList nine;
    for (int i = 1; i <= 9; ++i)
        nine << retryLine(i);
    QList<Step> tenBusy;
    for (int i = 0; i < 10; ++i)
        tenBusy << Step{409, kBusy};
    // A 200 answer is a grant only if its token is a non-empty string. Otherwise the acquisition
    // fails without a retry, with the server's message if it has one: token 7 with message "no"
    // gives "no", an empty token without a message gives the HTTP 200 text.
    return {
        {"granted at once", {}, {}, {}, 1},
        {"busy twice then granted", {{409, kBusy}, {409, kBusy}}, {},
         {retryLine(1), retryLine(2), QStringLiteral("已获取 push 锁（第 3 次尝试）")}, 3},
        {"nine busy then granted", QList<Step>(tenBusy.begin(), tenBusy.begin() + 9), {},
         nine + QStringList{QStringLiteral("已获取 push 锁（第 10 次尝试）")}, 10},
        {"ten busy", tenBusy, kGiveUp, nine, 10},
        {"200 without token", {{200, R"({"status":"ok"})"}}, QStringLiteral("下载失败 (HTTP 200)"), {}, 1},
        {"200 with empty token", {{200, R"({"token":""})"}}, QStringLiteral("下载失败 (HTTP 200)"), {}, 1},
        {"200 with a number token", {{200, R"({"token":7,"message":"no"})"}}, QStringLiteral("no"), {}, 1},
        {"200 not json", {{200, "granted"}}, QStringLiteral("服务器响应不是有效的 JSON 对象 (HTTP 200)"), {}, 1},
        {"500 with message", {{500, R"({"message":"锁服务故障"})"}}, QStringLiteral("锁服务故障"), {}, 1},
        {"busy then 503", {{409, kBusy}, {503, ""}}, QStringLiteral("下载失败 (HTTP 503)"), {retryLine(1)}, 2},
    };
}

class LockSequence : public SyncClientFixture, public ::testing::WithParamInterface<LockCase>
{
};

} // namespace

TEST_P(LockSequence, AcquisitionFollowsTheAnswers)
{
    const LockCase &c = GetParam();
    for (const Step &step : c.script) {
        SyncPeer::Fault f;
        if (step.status != 0) {
            f.status = step.status;
            f.body = step.body;
        }
        peer.addFault(SyncPeer::Endpoint::LockAcquire, f);
    }
    QFuture<QString> future = client.acquirePushLock();
    if (c.error.isEmpty()) {
        const QString token = awaitFuture(future);
        EXPECT_FALSE(token.isEmpty());
        // The token must be the one the peer now holds, since later pushes are checked against it.
        EXPECT_EQ(token, peer.lockToken());
    } else {
        EXPECT_EQ(awaitError<SyncException>(future), c.error);
    }
    EXPECT_EQ(log.lines(), c.logLines);
    const auto tries = peer.requests(SyncPeer::Endpoint::LockAcquire);
    // Ends the test on a wrong count, because the next lines index the first request.
    ASSERT_EQ(tries.size(), c.tries);
    EXPECT_EQ(tries[0].body, QByteArray(R"({"client_id":"zelvo_notes_client"})"));
    EXPECT_EQ(tries[0].header("Content-Type"), QByteArray("application/json"));
}

INSTANTIATE_TEST_SUITE_P(Table, LockSequence, ::testing::ValuesIn(lockCases()), [](const auto &info) {
    std::string n = info.param.name;
    // GoogleTest accepts only letters, digits and underscores here, so "busy then 503" becomes
    // "busy_then_503". Two case names that differ only in punctuation would collide.
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST_F(SyncClientFixture, LockHeldByAnotherClientIsRetriedUntilItExpires)
{
    qint64 now = 1000000;
    peer.setClock([&now]() { return now; });
    peer.setLockTtlMs(60000);
    // Granted at 1000000 for 60000 ms, this lock ends at 1060000. The second retry line moves the
    // clock to exactly that value and the third try must succeed, so a lock is already expired at
    // its end time.
    peer.grantLock();
    // The other client's lock runs out while we wait for the third try.
    QObject::connect(&log, &SyncLog::changed, &log, [&]() {
        if (log.lines().size() == 2)
            now += 60000;
    });
    const QString token = awaitFuture(client.acquirePushLock());
    EXPECT_EQ(token, peer.lockToken());
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::LockAcquire).size(), 3);
    EXPECT_EQ(log.lines().last(), QStringLiteral("已获取 push 锁（第 3 次尝试）"));
}

TEST_F(SyncClientFixture, ExpiredOrMissingTokenIsReportedAsExpiry)
{
    qint64 now = 5000000;
    peer.setClock([&now]() { return now; });
    peer.setLockTtlMs(30000);
    // With five empty lists there are no rows to reject, so the outcome of a push depends on the
    // token.
    const SyncJson payload{{"folders", SyncJson::array()}, {"notes", SyncJson::array()}, {"tags", SyncJson::array()},
                           {"note_tags", SyncJson::array()}, {"resources", SyncJson::array()}};

    const QString first = awaitFuture(client.acquirePushLock());
    SyncHttpResponse r = awaitFuture(client.pushBatch(payload, first));
    EXPECT_FALSE(isLockExpired(r));
    EXPECT_EQ(r.status, 200);

    // Missing or wrong token.
    EXPECT_TRUE(isLockExpired(awaitFuture(client.pushBatch(payload, QString()))));
    EXPECT_TRUE(isLockExpired(awaitFuture(client.pushBatch(payload, first + QStringLiteral("x")))));

    now += 30001;
    // An expired lock comes back as an ordinary response, not as an exception. The caller can
    // therefore test isLockExpired and acquire again; checkResponse is what turns the same
    // response into an error.
    r = awaitFuture(client.pushBatch(payload, first));
    EXPECT_TRUE(isLockExpired(r));
    // The check of an expiry response fails with the server's message.
    EXPECT_EQ(awaitError<SyncException>(client.checkResponse(r, QStringLiteral("push"))), QStringLiteral("需要 push 锁"));

    const QString second = awaitFuture(client.acquirePushLock());
    EXPECT_NE(second, first);
    r = awaitFuture(client.pushBatch(payload, second));
    EXPECT_FALSE(isLockExpired(r));
    const auto pushes = peer.requests(SyncPeer::Endpoint::Push);
    // A push carries the token in a header, while the release below sends it in the JSON body.
    EXPECT_EQ(pushes.last().header("X-Push-Lock-Token"), second.toUtf8());

    awaitFuture(client.releasePushLock(second));
    EXPECT_FALSE(peer.lockHeld());
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::LockRelease).last().body,
              QByteArray(R"({"token":")") + second.toUtf8() + "\"}");
}

// Releasing is best effort: a dropped connection, a 500 with broken JSON and an address that is
// not HTTP must all finish without an exception and without a log line.
TEST_F(SyncClientFixture, ReleaseSwallowsEveryFailure)
{
    SyncPeer::Fault closed;
    closed.closeWithoutResponse = true;
    peer.addFault(SyncPeer::Endpoint::LockRelease, closed);
    EXPECT_NO_THROW(awaitFuture(client.releasePushLock(QStringLiteral("t"))));
    peer.addFault(SyncPeer::Endpoint::LockRelease, fault(500, "{"));
    EXPECT_NO_THROW(awaitFuture(client.releasePushLock(QStringLiteral("t"))));
    client.setServerUrl(QStringLiteral("file:///tmp"));
    EXPECT_NO_THROW(awaitFuture(client.releasePushLock(QStringLiteral("t"))));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(SyncClientFixture, StopEndsTheLockWaitBeforeTheNextTry)
{
    peer.grantLock(); // held by someone else for the whole test
    // Ten minutes is far beyond the ten seconds allowed below, so the test passes only if a stop
    // interrupts the wait itself.
    client.setLockRetryDelayMs(600000);
    QFuture<QString> future = client.acquirePushLock();
    // The first retry line shows that the busy answer was handled, so the stop hits the wait and
    // not the request.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return log.lines().size() == 1; }, 10000));
    client.requestStop();
    EXPECT_TRUE(awaitError<SyncStoppedException>(future, 10000).has_value());
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::LockAcquire).size(), 1);
    EXPECT_EQ(log.lines(), QStringList{retryLine(1)});

    // A stop requested before the acquisition sends nothing.
    peer.clearRequests();
    EXPECT_TRUE(awaitError<SyncStoppedException>(client.acquirePushLock()).has_value());
    EXPECT_TRUE(peer.requests().isEmpty());
    // The stop request stays set after it has ended an acquisition. Without this call the client
    // would keep refusing new ones.
    client.clearStopRequest();
    EXPECT_FALSE(client.isStopRequested());
}
