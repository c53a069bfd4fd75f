/*
 * Checks the helpers that need no connection: the size estimate and encoding of a push body, the
 * reading of error responses, and small text functions. The estimate is what selects where a body
 * is encoded, so it may be rough, but the encoded bytes must be the same either way.
 */
#include "support/AwaitFuture.h"
#include "sync/SyncProtocol.h"

#include <gtest/gtest.h>

TEST(SyncProtocol, PushBodyEstimateCountsValuesOnly)
{
    struct Case
    {
        const char *name;
        SyncJson payload;
        qint64 expected;
    };
    // Text counts in UTF-16 units, so "abcd" and two Chinese characters give 6 and an emoji gives
    // 2. A number, null, boolean or nested object counts 16 without being looked into: "ab", "c"
    // and 3 give 2 + 1 + 16 = 19.
    const Case cases[] = {
        {"empty", SyncJson::object(), 0},
        {"texts by characters, keys not counted", {{"notes", {{{"id", "abcd"}, {"long_key_name", "中文"}}}}}, 6},
        {"outside the basic plane counts two", {{"notes", {{{"c", "😀"}}}}}, 2},
        {"other values count 16", {{"notes", {{{"v", 1}, {"n", nullptr}, {"b", true}, {"o", {{"x", "y"}}}}}}}, 64},
        {"non-object items and non-list values skipped", {{"notes", {1, "text", {{"a", "b"}}}}, {"x", "yyyy"}}, 1},
        {"all lists", {{"folders", {{{"t", "ab"}}}}, {"tags", {{{"n", "c"}}, {{"n", 3}}}}}, 19},
    };
    for (const Case &c : cases)
        EXPECT_EQ(estimatePushBodySize(c.payload), c.expected) << c.name;
}

TEST(SyncProtocol, EncodedBodyKeepsKeyOrderOnBothSidesOfTheThreshold)
{
    // The estimate is passed in by hand, so one small payload takes both paths.
    for (const qint64 estimate : {qint64(0), SyncProtocol::kWorkerThreshold}) {
        SyncJson payload;
        payload["folders"] = SyncJson::array();
        payload["notes"] = SyncJson::array({{{"id", "z"}, {"title", "标题"}, {"content", "a\"b"}}});
        payload["tags"] = SyncJson::array();
        payload["note_tags"] = SyncJson::array();
        payload["resources"] = SyncJson::array();
        // The keys come out in the order of insertion, not sorted, and the Chinese title stays as
        // UTF-8 instead of being escaped.
        EXPECT_EQ(awaitFuture(encodeJsonBody(payload, estimate)),
                  QByteArray(R"({"folders":[],"notes":[{"id":"z","title":"标题","content":"a\"b"}],)"
                             R"("tags":[],"note_tags":[],"resources":[]})"));
    }
}

TEST(SyncProtocol, LockExpiryAndErrorTexts)
{
    struct Case
    {
        int status;
        QByteArray body;
        bool expired;
        QString errorText;
    };
    // Expiry needs status 409 and the code lock_required in a readable JSON object. The same code
    // with status 200, as bare text, or beside an invalid UTF-8 byte does not count, and then the
    // error text falls back to the status.
    const Case cases[] = {
        {409, R"({"code":"lock_required","message":"过期"})", true, QStringLiteral("过期")},
        {409, R"({"code":"lock_busy"})", false, QStringLiteral("下载失败 (HTTP 409)")},
        {409, "lock_required", false, QStringLiteral("下载失败 (HTTP 409)")},
        {200, R"({"code":"lock_required"})", false, QStringLiteral("下载失败 (HTTP 200)")},
        {409, QByteArray("{\"code\":\"lock_required\",\"m\":\"\xff\"}"), false, QStringLiteral("下载失败 (HTTP 409)")},
        {404, R"(["message"])", false, QStringLiteral("下载失败 (HTTP 404)")},
    };
    for (const Case &c : cases) {
        SyncHttpResponse r;
        r.status = c.status;
        r.body = c.body;
        EXPECT_EQ(isLockExpired(r), c.expired) << c.body.constData();
        EXPECT_EQ(responseErrorText(r), c.errorText) << c.body.constData();
    }
}

TEST(SyncProtocol, TextHelpers)
{
    EXPECT_EQ(truncateForLog(QString(4000, QLatin1Char('a'))), QString(4000, QLatin1Char('a')));
    // The cut keeps 4000 characters and names the full length, so the result is longer than the
    // limit.
    EXPECT_EQ(truncateForLog(QString(4001, QLatin1Char('a'))),
              QString(4000, QLatin1Char('a')) + QStringLiteral("...(截断, 共 4001 字符)"));
    EXPECT_EQ(normalizeServerUrl(QStringLiteral("  http://h:1/base// ")), QStringLiteral("http://h:1/base"));
    // Blanks and trailing slashes both go, which leaves nothing here: a lone slash counts as no
    // server address.
    EXPECT_EQ(normalizeServerUrl(QStringLiteral(" / ")), QString());
    EXPECT_EQ(httpErrorText(418), QStringLiteral("服务器返回错误 (HTTP 418)"));
}
