#include "SyncRunFixture.h"
#include "SyncStoreFixture.h"

#include "sync/SyncProtocol.h"

#include <ostream>

namespace {

// Arrays nested the given number of levels.
QByteArray nested(int levels)
{
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

const QString kUnreadable = QStringLiteral("服务器返回错误 (HTTP 200)");

struct HostileReply
{
    const char *name;
    SyncPeer::Endpoint endpoint;
    std::function<QByteArray(const QString &noteId)> body;
    QString failure;  // the run's failure text after "同步失败："
    bool beforeFetch; // the reply comes before the server's rows are fetched
};

void PrintTo(const HostileReply &reply, std::ostream *out)
{
    *out << reply.name;
}

// Replies nested far past what the protocol uses (a few levels) and past the depth at which
// copying or logging a parsed reply runs out of stack (about 58,000 levels; fewer under the
// sanitizers); 140,000 levels make a reply that is decoded on a worker.
std::vector<HostileReply> hostileReplies()
{
    return {
        {"PushResultsNestedDeep", SyncPeer::Endpoint::Push,
         [](const QString &id) -> QByteArray {
             return R"({"status":"ok","results":{")" + id.toUtf8() + R"(":{"status":"conflict","version":3,"server":{"x":)"
                    + nested(58000) + "}}}}";
         },
         kUnreadable, false},
        {"LargePushResultsNestedDeep", SyncPeer::Endpoint::Push,
         [](const QString &id) -> QByteArray {
             return R"({"status":"ok","results":{")" + id.toUtf8() + R"(":{"status":"weird","x":)" + nested(140000)
                    + "}}}";
         },
         kUnreadable, false},
        {"FetchRowsNestedDeep", SyncPeer::Endpoint::Fetch,
         [](const QString &) -> QByteArray { return R"({"status":"ok","notes":)" + nested(58000) + "}"; }, kUnreadable, true},
        {"LargeFetchNestedDeep", SyncPeer::Endpoint::Fetch,
         [](const QString &) -> QByteArray { return R"({"status":"ok","folders":[],"notes":[)" + nested(140000) + "]}"; },
         kUnreadable, true},
        {"DeltaNestedDeep", SyncPeer::Endpoint::Delta,
         [](const QString &) -> QByteArray { return R"({"status":"ok","current_server_version":9,"changes":)" + nested(58000) + "}"; },
         kUnreadable, true},
        {"ObjectsNestedDeep", SyncPeer::Endpoint::Delta,
         [](const QString &) -> QByteArray {
             QByteArray s = R"({"status":"ok","current_server_version":9,"changes":)";
             for (int i = 0; i < 58000; ++i)
                 s += R"({"a":)";
             return s + "1" + QByteArray(58001, '}');
         },
         kUnreadable, true},
        {"LockReplyNestedDeep", SyncPeer::Endpoint::LockAcquire,
         [](const QString &) -> QByteArray { return R"({"token":"t","x":)" + nested(58000) + "}"; },
         QStringLiteral("服务器响应不是有效的 JSON 对象 (HTTP 200)"), false},
    };
}

class SyncHostileReplyTest : public SyncRunTest, public ::testing::WithParamInterface<HostileReply>
{
};

// The run fails with the text for an unreadable reply, keeps its local state as it was, and the
// next run against a sound server completes.
TEST_P(SyncHostileReplyTest, RunFailsWithItsTextAndAppliesNothing)
{
    const HostileReply &c = GetParam();
    // A row from another device waits on the server; one local note waits to be pushed.
    peer.putRow(QStringLiteral("notes"), serverNote(ids::n2, QStringLiteral("服务器上的笔记"), 0));
    SyncDevice &d = device();
    const QString local = d.createNote(QStringLiteral("本地"), QStringLiteral("本地正文"));

    SyncPeer::Fault fault;
    fault.status = 200;
    fault.applyFirst = c.endpoint == SyncPeer::Endpoint::Push;  // the server stored the batch
    fault.body = c.body(local);
    peer.addFault(c.endpoint, fault);

    EXPECT_FALSE(d.sync());
    EXPECT_EQ(d.service->status().get(), SyncStatus::error);
    EXPECT_EQ(d.service->statusText().get(), QStringLiteral("同步失败：") + c.failure);
    EXPECT_EQ(d.count(QStringLiteral("SELECT sync_state FROM notes WHERE id = ?"), {local}), 1);
    EXPECT_EQ(d.count(QStringLiteral("SELECT version FROM notes WHERE id = ?"), {local}), 0);
    // The server's row is in only when the fetch came before the hostile reply.
    EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM notes WHERE id = ?"), {ids::n2}), c.beforeFetch ? 0 : 1);
    EXPECT_EQ(d.count(QStringLiteral("SELECT last_server_version FROM sync_metadata")), c.beforeFetch ? 0 : 1);
    EXPECT_FALSE(peer.lockHeld());
    if (c.failure == kUnreadable) {
        // The failed reply is logged cut to its first 4000 characters.
        EXPECT_TRUE(d.logHasPrefix(QString::fromUtf8(fault.body->left(4000)) + QStringLiteral("...(截断, 共 ")));
    }

    ASSERT_TRUE(d.sync());
    EXPECT_EQ(d.service->statusText().get(), QStringLiteral("同步完成"));
    EXPECT_EQ(d.count(QStringLiteral("SELECT sync_state FROM notes WHERE id = ?"), {local}), 0);
    EXPECT_EQ(d.text(QStringLiteral("SELECT content FROM notes WHERE id = ?"), {ids::n2}), QStringLiteral("服务器上的笔记"));
}

INSTANTIATE_TEST_SUITE_P(Replies, SyncHostileReplyTest, ::testing::ValuesIn(hostileReplies()),
                         [](const ::testing::TestParamInfo<HostileReply> &info) { return std::string(info.param.name); });

// The other readers of a reply (lock expiry, error texts) take a deep body as unreadable too,
// while a reply nested as deep as the cap allows is read.
TEST(SyncReplyDepth, DeepBodiesAreUnreadableEverywhere)
{
    const QByteArray deep = R"({"code":"lock_required","message":"m","x":)" + nested(58000) + "}";
    EXPECT_FALSE(decodeJsonObject(deep).has_value());
    EXPECT_FALSE(parseJsonObject(deep).has_value());
    EXPECT_FALSE(isLockExpired(SyncHttpResponse{409, deep, {}}));
    EXPECT_EQ(responseErrorText(SyncHttpResponse{500, deep, {}}), QStringLiteral("下载失败 (HTTP 500)"));

    const QByteArray atCap = R"({"code":"lock_required","x":)" + nested(kSyncJsonMaxDepth - 1) + "}";
    EXPECT_TRUE(decodeJsonObject(atCap).has_value());
    EXPECT_TRUE(isLockExpired(SyncHttpResponse{409, atCap, {}}));
    const QByteArray pastCap = R"({"code":"lock_required","x":)" + nested(kSyncJsonMaxDepth) + "}";
    EXPECT_FALSE(decodeJsonObject(pastCap).has_value());
    // Depth is what is open at once, not how many were opened.
    const QByteArray siblings = R"({"code":"lock_required","x":[)" + QByteArray(nested(20) + ",").repeated(10) + "{}]}";
    EXPECT_TRUE(isLockExpired(SyncHttpResponse{409, siblings, {}}));
    // Brackets inside texts are not nesting.
    const QByteArray inText = R"({"code":"lock_required","x":"\")" + QByteArray(100000, '[') + R"("})";
    EXPECT_TRUE(isLockExpired(SyncHttpResponse{409, inText, {}}));
}

} // namespace
