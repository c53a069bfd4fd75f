/*
 * Sends real client requests to a local peer that answers with prepared faults, and checks how the
 * client judges the answers. A rejected response ends in a SyncException with a text for the user
 * and leaves two log lines, one naming the request and one with the body. Good responses hand over
 * the decoded object and log nothing. Large bodies are decoded on a worker and must behave like
 * small ones. Connection failures and timeouts are covered at the end.
 */
#include "SyncClientFixture.h"

#include "sync/SyncProtocol.h"

namespace {

struct CheckCase
{
    const char *name;
    int status;
    QByteArray body;
    // The server's own message wins if it is a string, even on a 500. Without one, 413 and 502 to
    // 504 have special texts and the other statuses share the general one.
    QString message;  // of the SyncException
    QString bodyLine; // second failure line; empty: the body itself
};

// Status 200 is not enough for success: the body must be a JSON object whose status is not
// "error".
const QString kHttp200 = QStringLiteral("服务器返回错误 (HTTP 200)");
// Logged in place of a body that is empty or not valid UTF-8, so raw bytes don't reach the log.
const QString kEmpty = QStringLiteral("(空响应或二进制内容)");

std::vector<CheckCase> checkCases()
{
    // Overlong forms and encoded surrogates are rejected like broken sequences, so the UTF-8 check
    // has to be strict. A lenient decoder would let those rows through as good JSON.
    return {
        {"error status with message", 200, R"({"status":"error","message":"m"})", QStringLiteral("m"), {}},
        {"error status without message", 200, R"({"status":"error"})", kHttp200, {}},
        {"json list", 200, "[1,2]", kHttp200, {}},
        {"not json", 200, "<html>oops</html>", kHttp200, {}},
        {"empty body", 200, "", kHttp200, kEmpty},
        {"invalid utf-8", 200, QByteArray("{\"status\":\"ok\",\"x\":\"\xC3\x28\"}"), kHttp200, kEmpty},
        {"overlong utf-8", 200, QByteArray("{\"a\":\"\xC0\xAF\"}"), kHttp200, kEmpty},
        {"encoded surrogate", 200, QByteArray("{\"a\":\"\xED\xA0\x80\"}"), kHttp200, kEmpty},
        // Large bodies are checked on a worker, with the same outcome.
        {"large invalid utf-8", 200, "{\"pad\":\"" + QByteArray(64 * 1024, 'p') + "\xC3\x28\"}", kHttp200, kEmpty},
        {"large encoded surrogate", 200, "{\"pad\":\"" + QByteArray(64 * 1024, 'p') + "\xED\xA0\x80\"}", kHttp200,
         kEmpty},
        {"message not text", 500, R"({"message":42})", QStringLiteral("服务器返回错误 (HTTP 500)"), {}},
        {"server message on 500", 500, R"({"status":"error","message":"数据库不可用"})", QStringLiteral("数据库不可用"), {}},
        {"413 without body", 413, "",
         QStringLiteral("上传数据过大被服务器拒绝 (HTTP 413)：请减小单批上传量或调高服务器 MAX_CONTENT_LENGTH"), kEmpty},
        {"502", 502, "bad gateway", QStringLiteral("服务器暂不可用 (HTTP 502)，请稍后重试"), {}},
        {"503", 503, "", QStringLiteral("服务器暂不可用 (HTTP 503)，请稍后重试"), kEmpty},
        {"504", 504, "", QStringLiteral("服务器暂不可用 (HTTP 504)，请稍后重试"), kEmpty},
        {"404 plain", 404, "no such thing", QStringLiteral("服务器返回错误 (HTTP 404)"), {}},
        {"409 other code", 409, R"({"code":"busy","message":"稍后"})", QStringLiteral("稍后"), {}},
        {"409 without message", 409, R"({"code":"busy"})", QStringLiteral("服务器返回错误 (HTTP 409)"), {}},
        {"ok status on 400", 400, R"({"status":"ok"})", QStringLiteral("服务器返回错误 (HTTP 400)"), {}},
    };
}

class ResponseCheck : public SyncClientFixture, public ::testing::WithParamInterface<CheckCase>
{
};

} // namespace

TEST_P(ResponseCheck, FetchFailsWithTextAndLogsTwoLines)
{
    const CheckCase &c = GetParam();
    peer.addFault(SyncPeer::Endpoint::Fetch, fault(c.status, c.body));
    // The range excludes its lower end and includes its upper one, which the log line shows as
    // (0,20].
    const auto message = awaitError<SyncException>(client.fetchChanges(0, 20));
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, c.message);
    // Must stop the test on failure, since both lines are read by index below.
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines().at(0), QStringLiteral("fetch(0,20] 请求失败 HTTP %1，服务器完整响应如下：").arg(c.status));
    EXPECT_EQ(log.lines().at(1), c.bodyLine.isEmpty() ? QString::fromUtf8(c.body) : c.bodyLine);
}

INSTANTIATE_TEST_SUITE_P(Table, ResponseCheck, ::testing::ValuesIn(checkCases()),
                         [](const auto &info) {
                             std::string n = info.param.name;
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST_F(SyncClientFixture, LongFailedResponseIsCutInTheLog)
{
    const QByteArray body(10000, 'e');
    peer.addFault(SyncPeer::Endpoint::Delta, fault(500, body));
    EXPECT_TRUE(awaitError<SyncException>(client.getDelta(0)).has_value());
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines().at(0), QStringLiteral("delta 请求失败 HTTP 500，服务器完整响应如下："));
    // Only the log is shortened: 4000 of the 10000 characters remain, followed by the full length.
    EXPECT_EQ(log.lines().at(1), QString(4000, QLatin1Char('e')) + QStringLiteral("...(截断, 共 10000 字符)"));
}

TEST_F(SyncClientFixture, SuccessfulFetchAndDeltaGiveTheServerObject)
{
    // Each stored row takes the next server version: the note gets 1 and the tag 2.
    peer.putRow(QStringLiteral("notes"), {{"id", "00000000000000a1"}, {"title", "甲"}, {"content", "x"}});
    peer.putRow(QStringLiteral("tags"), {{"id", "00000000000000b1"}, {"name", "乙"}});
    const SyncResponseBody delta = awaitFuture(client.getDelta(0));
    EXPECT_EQ(delta.data["current_server_version"], 2);
    EXPECT_EQ(delta.data["changes"].size(), 2u);
    // From version 1 to 2 leaves out the note at version 1 and returns only the tag at version 2.
    // A client can thus pass the last version it has seen without getting that row again.
    const SyncResponseBody window = awaitFuture(client.fetchChanges(1, 2));
    EXPECT_EQ(window.data["notes"].size(), 0u);
    ASSERT_EQ(window.data["tags"].size(), 1u);
    EXPECT_EQ(window.data["tags"][0]["name"], "乙");
    EXPECT_TRUE(log.isEmpty());

    const auto requests = peer.requests(SyncPeer::Endpoint::Fetch);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].body, QByteArray(R"({"from_version":1,"to_version":2})"));
    EXPECT_EQ(requests[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::Delta).at(0).target, QByteArray("/api/sync/delta?last_version=0"));
}

TEST_F(SyncClientFixture, LargeResponsesDecodeOnAWorkerAlike)
{
    // Bodies on both sides of the worker threshold decode to the same rows.
    for (const int contentLength : {1000, int(SyncProtocol::kWorkerThreshold)}) {
        // A new peer starts its versions afresh, so the row has version 1 in both passes and the
        // range (0,1] finds it.
        SyncPeer fresh;
        ASSERT_TRUE(fresh.start());
        client.setServerUrl(fresh.baseUrl());
        // The multi-byte character at the end would show a body that was cut or decoded wrongly.
        // In the second pass the text alone already exceeds the threshold.
        const std::string content = std::string(contentLength, 'c') + "末";
        fresh.putRow(QStringLiteral("notes"), {{"id", "00000000000000a1"}, {"content", content}});
        const SyncResponseBody window = awaitFuture(client.fetchChanges(0, 1));
        ASSERT_EQ(window.data["notes"].size(), 1u) << contentLength;
        EXPECT_EQ(window.data["notes"][0]["content"], content) << contentLength;
    }
    // A large failed response is decoded on a worker too and still gives its message.
    peer.addFault(SyncPeer::Endpoint::Fetch,
                  fault(500, QByteArray(R"({"message":"大","pad":")") + QByteArray(300000, 'p') + "\"}"));
    // The peers of the loop are gone by now, so the client has to be pointed back at the fixture's
    // peer, which holds the fault.
    client.setServerUrl(peer.baseUrl());
    EXPECT_EQ(awaitError<SyncException>(client.fetchChanges(0, 1)), QStringLiteral("大"));
}

TEST_F(SyncClientFixture, NetworkFaultsFailTheRequest)
{
    struct Case
    {
        const char *name;
        SyncPeer::Fault fault;
    };
    SyncPeer::Fault closed;
    closed.closeWithoutResponse = true;
    SyncPeer::Fault truncated;
    truncated.truncateTo = 5;
    const Case cases[] = {{"closed connection", closed}, {"truncated body", truncated}};
    for (const Case &c : cases) {
        // Added with -1, the fault is not limited to one answer; clearFaults below removes it
        // before the next case adds its own.
        peer.addFault(SyncPeer::Endpoint::Delta, c.fault, -1);
        const auto message = awaitError<SyncException>(client.getDelta(0));
        ASSERT_TRUE(message.has_value()) << c.name;
        EXPECT_TRUE(message->startsWith(QStringLiteral("网络请求失败"))) << c.name << " " << message->toStdString();
        peer.clearFaults();
    }
    // Nothing listens on a closed port.
    SyncPeer gone;
    ASSERT_TRUE(gone.start());
    const QString url = gone.baseUrl();
    // Starting and closing a peer yields an address whose port was just free, without guessing a
    // number. Only the failure is checked, as its wording may depend on the system.
    gone.close();
    client.setServerUrl(url);
    EXPECT_TRUE(awaitError<SyncException>(client.getDelta(0)).has_value());
}

TEST_F(SyncClientFixture, DeadlineCoversTheWholeRequest)
{
    SyncPeer::Fault slow;
    slow.delayMs = 3000;
    peer.addFault(SyncPeer::Endpoint::Delta, slow);
    // Both limits are in milliseconds and far below the peer's delay of 3000. The message shows
    // 150 as 0.15 seconds.
    client.setTimeouts({150, 150});
    const auto message = awaitError<SyncException>(client.getDelta(0));
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->startsWith(QStringLiteral("请求超时（0.15 秒）"))) << message->toStdString();

    // The transfer deadline applies to attachment downloads.
    peer.putResourceFile(QStringLiteral("00000000000000c1"), "bytes");
    peer.addFault(SyncPeer::Endpoint::Download, slow);
    // The first limit would allow the delay of 3000 ms, so a failure here proves that the download
    // obeys the second one, 150 ms.
    client.setTimeouts({10000, 150});
    EXPECT_TRUE(awaitError<SyncException>(client.sendResourceDownload(QStringLiteral("00000000000000c1"))).has_value());
}
