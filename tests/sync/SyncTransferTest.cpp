/*
 * Runs the client's push, lock, upload and download calls against a local peer and checks both
 * what goes over the wire and what comes back. A write first needs a lock token, which then
 * travels in a header. The send calls resolve with the raw HTTP response, even for an error
 * status, and checkResponse turns that into JSON or a SyncException. Tests that are not about
 * locking take the token straight from the peer.
 */
#include "SyncClientFixture.h"

#include "sync/SyncProtocol.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// The five arrays are present even when empty, so a test fills just the tables it needs and the
// body keeps its full shape.
SyncJson emptyPayload()
{
    return {{"folders", SyncJson::array()}, {"notes", SyncJson::array()}, {"tags", SyncJson::array()},
            {"note_tags", SyncJson::array()}, {"resources", SyncJson::array()}};
}

// There is no content_hash here, which lets the push test show that the server fills it in. The
// default updated_at of 1000 is older than the 5000 used for a later change on the server.
SyncJson noteRow(const char *id, const std::string &content, qint64 version, qint64 updatedAt = 1000)
{
    return {{"id", id}, {"title", "t"}, {"content", content}, {"folder_id", "0000000000000001"},
            {"version", version}, {"created_at", 1}, {"updated_at", updatedAt}};
}

} // namespace

// One batch mixes accepted rows, a stale edit and a late deletion, because the server must judge
// each row alone: one refusal may not spoil the others.
TEST_F(SyncClientFixture, PushSendsThePayloadInOrderAndGetsPerRowResults)
{
    SyncJson payload = emptyPayload();
    payload["folders"].push_back({{"id", "00000000000000f1"}, {"title", "本"}, {"version", 0}});
    payload["notes"].push_back(noteRow("00000000000000a1", "新", 0));
    payload["notes"].push_back(noteRow("00000000000000a2", "旧", 1));
    // A deletion is sent as a note with empty text and is_deleted set. Its time of 1000 lies
    // before the server row's 5000, so the server refuses it and returns its own copy.
    payload["notes"].push_back({{"id", "00000000000000a3"}, {"title", ""}, {"content", ""}, {"is_deleted", true},
                                {"updated_at", 1000}});
    payload["tags"].push_back({{"id", "00000000000000b1"}, {"name", "签"}, {"version", 0}});
    // A link has no id, so its result is found under the note id and tag id joined by a bar.
    payload["note_tags"].push_back({{"note_id", "00000000000000a1"}, {"tag_id", "00000000000000b1"},
                                    {"action", "bind"}, {"version", 0}});
    payload["resources"].push_back({{"id", "00000000000000c1"}, {"filename", "attachment/1_2/x.png"},
                                    {"file_path", "attachment/1_2/x.png"}, {"file_size", 3}, {"mime_type", nullptr},
                                    {"version", 0}});
    // The server already has a newer a2 and an a3 changed after the local deletion.
    peer.putRow(QStringLiteral("notes"), noteRow("00000000000000a2", "服务器", 0));
    // Putting a2 a second time moves it to version 2, while the payload still builds on version 1;
    // that gap is the conflict expected below.
    peer.putRow(QStringLiteral("notes"), noteRow("00000000000000a2", "服务器2", 1));
    peer.putRow(QStringLiteral("notes"), noteRow("00000000000000a3", "还在", 0, 5000));

    const QString token = awaitFuture(client.acquirePushLock());
    const SyncHttpResponse response = awaitFuture(client.pushBatch(payload, token));
    // The body must equal the dump byte for byte, so neither the row order nor the encoding may
    // change on the way.
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::Push).at(0).body, QByteArray::fromStdString(payload.dump()));
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::Push).at(0).header("X-Push-Lock-Token"), token.toUtf8());
    const SyncJson map = awaitFuture(client.checkResponse(response, QStringLiteral("push")));
    const SyncJson &results = map["results"];
    EXPECT_EQ(results["00000000000000f1"]["status"], "ok");
    EXPECT_EQ(results["00000000000000a1"]["status"], "ok");
    EXPECT_EQ(results["00000000000000a2"]["status"], "conflict");
    EXPECT_EQ(results["00000000000000a2"]["version"], 2);
    EXPECT_EQ(results["00000000000000a2"]["server"]["content"], "服务器2");
    EXPECT_EQ(results["00000000000000a3"]["status"], "delete_rejected");
    EXPECT_EQ(results["00000000000000a3"]["server"]["content"], "还在");
    EXPECT_EQ(results["00000000000000a1|00000000000000b1"]["status"], "ok");
    EXPECT_EQ(results["00000000000000c1"]["status"], "ok");

    // Accepted rows got versions above what the server had; fetch returns them in order.
    const qint64 v = results["00000000000000a1"]["version"].get<qint64>();
    // The three rows put beforehand used up versions 1 to 3, so an accepted row has to lie above
    // 3.
    EXPECT_GT(v, 3);
    // The window starts after version 3. The refused a2 and a3 stay at or below it, which leaves
    // a1 as the single note.
    const SyncResponseBody window = awaitFuture(client.fetchChanges(3, peer.version()));
    ASSERT_EQ(window.data["notes"].size(), 1u);
    EXPECT_EQ(window.data["notes"][0]["content_hash"],
              SyncPeer::sha256Hex(QByteArray("新")).toStdString());
    EXPECT_EQ(window.data["folders"].size(), 1u);
    EXPECT_EQ(window.data["note_tags"].size(), 1u);
}

// The way a body is encoded depends on its estimated size, but the bytes sent must not. One
// payload lies on each side of the threshold.
TEST_F(SyncClientFixture, LargePushBodiesEncodeOnAWorkerAlike)
{
    const QString token = peer.grantLock();
    for (const qint64 size : {qint64(100), SyncProtocol::kWorkerThreshold}) {
        // Drops the previous pass's request, so that at(0) below is the push of this pass.
        peer.clearRequests();
        SyncJson payload = emptyPayload();
        // The multi-byte character at the end would expose an encoding that differs between the
        // two ways. Both passes push the same id with version 0; only the HTTP status is checked,
        // so the outcome for the row does not matter.
        payload["notes"].push_back(noteRow("00000000000000a1", std::string(size, 'n') + "尾", 0));
        // Guards the test itself: if the estimate or threshold changed so that both sizes fell on
        // one side, the comparison would prove nothing.
        ASSERT_EQ(estimatePushBodySize(payload) >= SyncProtocol::kWorkerThreshold, size > 100);
        const SyncHttpResponse r = awaitFuture(client.pushBatch(payload, token));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(peer.requests(SyncPeer::Endpoint::Push).at(0).body, QByteArray::fromStdString(payload.dump()));
    }
}

// After a lost response the client cannot know whether the server stored the batch. It must report
// a failure and leave the decision to its caller, since an automatic repeat could apply the write
// twice.
TEST_F(SyncClientFixture, LostPushResponseIsAFailureAndNotResent)
{
    const QString token = peer.grantLock();
    SyncPeer::Fault lost;
    // The peer stores the batch and then closes the connection, so the write has happened although
    // the client sees an error.
    lost.applyFirst = true;
    lost.closeWithoutResponse = true;
    peer.addFault(SyncPeer::Endpoint::Push, lost, -1);
    SyncJson payload = emptyPayload();
    payload["notes"].push_back(noteRow("00000000000000a1", "x", 0));
    const auto message = awaitError<SyncException>(client.pushBatch(payload, token));
    ASSERT_TRUE(message.has_value());
    // The server applied it once; the request went out once.
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::Push).size(), 1);
    ASSERT_TRUE(peer.row(QStringLiteral("notes"), QStringLiteral("00000000000000a1")).has_value());
    // One row applied once leaves the version at 1; a second application would have raised it.
    EXPECT_EQ(peer.version(), 1);

    // The same for the lock: a lost grant is not retried behind our back.
    peer.addFault(SyncPeer::Endpoint::LockAcquire, lost);
    peer.setLockTtlMs(1);
    EXPECT_TRUE(awaitError<SyncException>(client.acquirePushLock()).has_value());
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::LockAcquire).size(), 1);
}

TEST_F(SyncClientFixture, UploadStreamsTheFileAsMultipart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("8e2f0a11c3d4b5a6.png"));
    QByteArray bytes;
    // Steps of 7 run through all 256 byte values before repeating, since 7 and 256 share no
    // factor. The file therefore holds zeros, carriage returns and line feeds that a text-minded
    // writer would damage.
    for (int i = 0; i < 300000; ++i)
        bytes.append(char(i * 7));
    bytes.append("\r\n--zelvo-\r\n"); // boundary-like bytes inside the file
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing flushes the buffered bytes; the upload opens the file by its path and must find it
    // complete.
    f.close();
    const QString sha = QString::fromLatin1(SyncPeer::sha256Hex(bytes));
    // The row takes version 1, and storing the file raises it to 2, the version expected in the
    // answer.
    peer.putRow(QStringLiteral("resources"), {{"id", "00000000000000c1"}, {"file_path", "attachment/1_2/x.png"}});
    const QString token = peer.grantLock();

    SyncHttpResponse r = awaitFuture(client.sendResourceUpload(QStringLiteral("00000000000000c1"), path, sha, token));
    const SyncJson result = awaitFuture(client.checkResponse(r, QStringLiteral("upload")));
    EXPECT_EQ(result["version"], 2);
    ASSERT_EQ(peer.uploads().size(), 1);
    const SyncPeer::Upload up = peer.uploads().at(0);
    EXPECT_EQ(up.bytes, bytes);
    EXPECT_EQ(up.sha256Field, sha.toLatin1());
    EXPECT_EQ(up.fileName, QByteArray("8e2f0a11c3d4b5a6.png"));
    EXPECT_EQ(up.contentType, QByteArray("application/octet-stream"));
    EXPECT_EQ(peer.requests().last().header("X-Push-Lock-Token"), token.toUtf8());
    EXPECT_FALSE(peer.requests().last().hasHeader("X-Sync-Password"));

    // Without a row on the server the answer has no version.
    r = awaitFuture(client.sendResourceUpload(QStringLiteral("00000000000000c2"), path, sha, token));
    EXPECT_FALSE(awaitFuture(client.checkResponse(r, QStringLiteral("upload"))).contains("version"));

    // A wrong digest is refused by the server; a missing file never leaves.
    r = awaitFuture(client.sendResourceUpload(QStringLiteral("00000000000000c1"), path, QString(64, QLatin1Char('0')), token));
    // The upload future itself succeeds with a 400 response. The exception and the log entry come
    // from checkResponse.
    EXPECT_EQ(awaitError<SyncException>(client.checkResponse(r, QStringLiteral("upload"))), QStringLiteral("sha256 校验失败"));
    EXPECT_EQ(log.lines().at(0), QStringLiteral("upload 请求失败 HTTP 400，服务器完整响应如下："));
    // An unchanged request count proves that the unreadable file was noticed before anything was
    // sent. The message names the file without its directory.
    const int before = int(peer.requests().size());
    EXPECT_EQ(awaitError<SyncException>(client.sendResourceUpload(QStringLiteral("00000000000000c1"),
                                                                  dir.filePath(QStringLiteral("gone.png")), sha, token)),
              QStringLiteral("无法读取本地附件文件: gone.png"));
    EXPECT_EQ(peer.requests().size(), before);

    // Quotes and line breaks in a file name cannot break the part header.
    const QString odd = dir.filePath(QStringLiteral("a\"b\nc.png"));
    QFile o(odd);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write("z");
    o.close();
    r = awaitFuture(client.sendResourceUpload(QStringLiteral("00000000000000c3"), odd,
                                              QString::fromLatin1(SyncPeer::sha256Hex("z")), token));
    EXPECT_EQ(r.status, 200);
    // The quote, byte 22 in hex, becomes %22 and the line feed, byte 0A, becomes %0A; the rest of
    // the name is left alone.
    EXPECT_EQ(peer.uploads().last().fileName, QByteArray("a%22b%0Ac.png"));
}

TEST_F(SyncClientFixture, DownloadGivesBytesAndDigestHeader)
{
    // The length is given because the first byte is zero and would end the string at once. Nine
    // covers the eight bytes written plus the literal's closing zero.
    const QByteArray bytes("\x00\x01\xff data", 9);
    peer.putResourceFile(QStringLiteral("00000000000000c1"), bytes);
    const SyncHttpResponse r = awaitFuture(client.sendResourceDownload(QStringLiteral("00000000000000c1")));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, bytes);
    // Header names are matched without regard to case, so both spellings find the same digest.
    EXPECT_EQ(r.header("x-content-sha256"), SyncPeer::sha256Hex(bytes));
    EXPECT_EQ(r.header("X-CONTENT-SHA256"), SyncPeer::sha256Hex(bytes));

    const SyncHttpResponse missing = awaitFuture(client.sendResourceDownload(QStringLiteral("00000000000000c9")));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(responseErrorText(missing), QStringLiteral("附件不存在"));
    // These two bytes are not valid UTF-8, so no message can be read from the body and the text
    // falls back to the status code.
    peer.addFault(SyncPeer::Endpoint::Download, fault(500, "\xff\xfe"));
    EXPECT_EQ(responseErrorText(awaitFuture(client.sendResourceDownload(QStringLiteral("00000000000000c1")))),
              QStringLiteral("下载失败 (HTTP 500)"));
    // responseErrorText only extracts a message. The log is written by checkResponse, which this
    // test does not call.
    EXPECT_TRUE(log.isEmpty());
}
