/*
 * Drives complete sync runs of a SyncDevice against an in-process SyncPeer and compares the
 * device's database, the status and log of its service, and the requests the peer received. A run
 * asks for the server version, fetches and applies windows of versions, records how far it got,
 * then collects local changes and pushes them in batches under a lock. Tests steer it by seeding
 * rows on either side, by queueing faults in the order the requests will meet them, or by acting
 * when a certain log line appears. Many tests run twice to show that the second run continues from
 * the recorded state.
 */
#include "SyncRunFixture.h"
#include "SyncStoreFixture.h"

#include "sync/SyncRowValues.h"

#include "core/ServiceRegistry.h"

#include <QSignalSpy>

namespace {

// Returns the from and to versions in the order the peer received the requests. From is exclusive
// and to inclusive, so neighbouring windows share a border: (0, 20) is followed by (20, 100).
QList<QPair<qint64, qint64>> fetchWindows(const SyncPeer &peer)
{
    QList<QPair<qint64, qint64>> out;
    for (const SyncPeer::Request &r : peer.requests(SyncPeer::Endpoint::Fetch)) {
        const SyncJson body = SyncJson::parse(r.body.toStdString());
        out.append({body["from_version"].get<qint64>(), body["to_version"].get<qint64>()});
    }
    return out;
}

QString noteId(int i)
{
    // Zero-padded to 16 hex digits, so text order in SQL follows the number: noteId(26) is
    // 000000000010001a and sorts after noteId(21).
    return QStringLiteral("%1").arg(0x100000 + i, 16, 16, QLatin1Char(u'0'));
}

// Calls the action once, when the first log line starting with the prefix is appended.
void onLogLine(SyncDevice &d, const QString &prefix, std::function<void()> action)
{
    // On the heap because the slot outlives this function and its copies must share one flag.
    auto fired = std::make_shared<bool>(false);
    // The service is the context object, so the connection ends with it. The device is captured by
    // reference and has to outlive its service.
    QObject::connect(&d.service->log(), &SyncLog::changed, d.service.get(), [&d, prefix, action, fired]() {
        if (*fired || d.service->log().lines().isEmpty() || !d.service->log().lines().last().startsWith(prefix))
            return;
        *fired = true;
        // The flag is already set at this point: an action that writes a log line itself comes
        // back into this slot and must not run twice.
        action();
    });
}

} // namespace

TEST_F(SyncRunTest, RefusesWithoutAddressAndWhileARunIsUnderWay)
{
    SyncDevice &d = device();
    // Spaces alone count as no address; the run is refused before it writes a log line.
    d.service->setServerUrl(QStringLiteral("   "));
    EXPECT_FALSE(d.sync());
    EXPECT_EQ(d.service->status().get(), SyncStatus::error);
    EXPECT_EQ(d.service->statusText().get(), QStringLiteral("请先配置同步服务器地址"));
    EXPECT_TRUE(d.logLines().isEmpty());
    EXPECT_FALSE(d.service->running().get());

    d.service->setServerUrl(peer.baseUrl());
    QFuture<bool> first = d.service->runSync();
    // Created after the first run has started and before the second is asked for, so it would
    // catch a status text set by the refusal.
    QSignalSpy statusSpy(&d.service->statusText(), &ObservableSignal::changed);
    QFuture<bool> second = d.service->runSync(true);
    // The refusal is immediate, without a turn of the event loop.
    ASSERT_TRUE(second.isFinished());
    EXPECT_FALSE(second.result());
    EXPECT_EQ(statusSpy.count(), 0);
    EXPECT_TRUE(awaitFuture(first));
    EXPECT_EQ(syncStatusName(d.service->status().get()), QStringLiteral("SyncStatus.success"));
    // One delta request for two calls: the refused run sent nothing.
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::Delta).size(), 1);
}

TEST_F(SyncRunTest, FirstRunPushesLocalRowsAndReportsEachStep)
{
    SyncDevice &d = device();
    const QString id = d.createNote(QStringLiteral("第一篇"), QStringLiteral("第一篇\n正文"), {QStringLiteral("甲")});
    ASSERT_TRUE(d.sync());
    EXPECT_EQ(d.service->statusText().get(), QStringLiteral("同步完成"));
    EXPECT_EQ(d.home.reloads, 1);
    ASSERT_TRUE(peer.row(QStringLiteral("notes"), id).has_value());
    EXPECT_EQ((*peer.row(QStringLiteral("notes"), id))["content"], "第一篇\n正文");
    // Joins the states of all notes, so a plain "0" means exactly one note and that it is synced.
    EXPECT_EQ(d.text(QStringLiteral("SELECT group_concat(sync_state) FROM notes")), QStringLiteral("0"));
    EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE sync_state != 0")), 0);
    EXPECT_FALSE(peer.lockHeld());
    // The version read at the start is recorded; the run's own rows come back with the next fetch.
    EXPECT_EQ(d.count(QStringLiteral("SELECT last_server_version FROM sync_metadata")), 0);

    const QStringList lines = d.logLines();
    // Guards the fixed indexes below, which would otherwise read past the end of a short log.
    ASSERT_GE(lines.size(), 10);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("--- 增量同步开始 ")));
    EXPECT_EQ(lines[1], QStringLiteral("正在获取服务器版本 (last_version=0)..."));
    EXPECT_EQ(lines[2], QStringLiteral("服务器当前版本 0（0 条变更）"));
    EXPECT_EQ(lines[3], QStringLiteral("正在收集本地待上传改动..."));
    // The notebook is the default one, which is new to the server as well. The tag link is pushed
    // but not listed in this line.
    EXPECT_EQ(lines[4], QStringLiteral("开始分批上传本地改动（共 1 批，待传 笔记 1 · 标签 1 · 笔记本 1 · 删除 0）..."));
    EXPECT_EQ(lines[5], QStringLiteral("正在获取服务器 push 锁..."));
    EXPECT_EQ(lines[6], QStringLiteral("推送进度 1/1 · 已上传 notes=1 folders=1 tags=1 note_tags=1 resources=0 deletions=0"));
    // Four accepted rows: one note, one folder, one tag and one note_tag.
    EXPECT_EQ(lines[7], QStringLiteral("push 结果汇总: ok=4 conflict=0 other=0"));
    EXPECT_EQ(lines[8], QStringLiteral("同步完成"));
    EXPECT_TRUE(lines[9].startsWith(QStringLiteral("上次同步：")));
    EXPECT_TRUE(d.service->lastSyncTime().get().has_value());

    // Nothing left to push: no lock is asked for, and the own rows change nothing.
    peer.clearRequests();
    ASSERT_TRUE(d.sync());
    EXPECT_TRUE(d.logHas(QStringLiteral("没有需要上传的本地改动")));
    EXPECT_TRUE(peer.requests(SyncPeer::Endpoint::LockAcquire).isEmpty());
    // This run fetched the rows pushed by the first one and so caught up with the peer's version.
    EXPECT_EQ(d.count(QStringLiteral("SELECT last_server_version FROM sync_metadata")), peer.version());
    EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM notes WHERE sync_state != 0")), 0);
    EXPECT_EQ(d.text(QStringLiteral("SELECT content FROM notes WHERE id = ?"), {id}), QStringLiteral("第一篇\n正文"));
}

// 1..420 overwrite one row, 421..3000 are distinct notes: windows of 20, 80, 320, 1280, then
// halved by the dense ones (640, 320, 160) and kept at 160.
TEST_F(SyncRunTest, FetchWindowsGrowOnSparseAndShrinkOnDenseVersions)
{
    // Each put raises the version by one but replaces the same row, so a window over this range
    // carries at most one note.
    for (int v = 1; v <= 420; ++v)
        peer.putRow(QStringLiteral("notes"), serverNote(noteId(0), QStringLiteral("v%1").arg(v), 0));
    // Adds notes 1 to 2580 at versions 421 to 3000, one new row for each version.
    for (int i = 1; peer.version() < 3000; ++i)
        peer.putRow(QStringLiteral("notes"), serverNote(noteId(i), QStringLiteral("n%1").arg(i), 0));
    SyncDevice &d = device();
    // With nothing local to push, the server version stays at 3000 for the whole run.
    d.markAllSynced();
    ASSERT_TRUE(d.sync());
    // The window 420 to 1700 brings 1280 rows, which starts the halving. The last window would
    // reach 3140 and is cut at the server version.
    const QList<QPair<qint64, qint64>> expected{{0, 20},       {20, 100},     {100, 420},    {420, 1700}, {1700, 2340},
                                                {2340, 2660}, {2660, 2820}, {2820, 2980}, {2980, 3000}};
    EXPECT_EQ(fetchWindows(peer), expected);
    // The 2580 distinct notes plus the one that was overwritten.
    EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM notes")), 2581);
    EXPECT_EQ(d.count(QStringLiteral("SELECT last_server_version FROM sync_metadata")), 3000);
    EXPECT_TRUE(d.logHas(QStringLiteral("开始分批拉取增量（版本 0 → 3000）...")));
    // The clock barely moves: after the first window's line only the last window's is written.
    int progressLines = 0;
    for (const QString &line : d.logLines())
        progressLines += line.startsWith(QStringLiteral("拉取进度 ")) ? 1 : 0;
    EXPECT_EQ(progressLines, 2);
    EXPECT_TRUE(d.logHasPrefix(QStringLiteral("拉取进度 20/3000 ")));
    // The overwritten note counts once: it arrives with the window that contains version 420, its
    // latest.
    EXPECT_TRUE(d.logHas(QStringLiteral("拉取进度 3000/3000 · 已应用 notes=2581 folders=0 tags=0 note_tags=0 resources=0")));
}

TEST_F(SyncRunTest, FetchWindowsLeaveTheUsualCheckpointIntervalBehind)
{
    // The windows checkpoint the WAL less often; after the run, finished or failed, the
    // connection is back to the usual interval.
    for (int i = 0; i < 300; ++i)
        peer.putRow(QStringLiteral("notes"), serverNote(noteId(i), QStringLiteral("n%1").arg(i), 0));
    SyncDevice &d = device();
    d.markAllSynced();
    ASSERT_TRUE(d.sync());
    // 1000 pages is SQLite's default interval.
    EXPECT_EQ(d.count(QStringLiteral("PRAGMA wal_autocheckpoint")), 1000);

    // The same ids with new text, which moves the server from version 300 to 600 and gives the
    // second run something to fetch.
    for (int i = 0; i < 300; ++i)
        peer.putRow(QStringLiteral("notes"), serverNote(noteId(i), QStringLiteral("m%1").arg(i), 0));
    SyncPeer::Fault unavailable;
    unavailable.status = 503;
    unavailable.body = QByteArray("busy");
    // Faults are used up in order, so the first fetch is answered normally and the second one
    // fails.
    peer.addFault(SyncPeer::Endpoint::Fetch, passThrough());
    peer.addFault(SyncPeer::Endpoint::Fetch, unavailable);
    EXPECT_FALSE(d.sync());
    // Above 300 means that a window was applied and recorded before the failure, so the run had
    // already entered the fetch phase.
    EXPECT_GT(d.count(QStringLiteral("SELECT last_server_version FROM sync_metadata")), 300);
    EXPECT_EQ(d.count(QStringLiteral("PRAGMA wal_autocheckpoint")), 1000);
}

TEST_F(SyncRunTest, ServerAtOrBelowTheRecordedVersion)
{
    SyncDevice &d = device();
    d.markAllSynced();
    // The single row on the peer, so the server version is 1.
    peer.putRow(QStringLiteral("tags"), serverTag(ids::t1, QStringLiteral("甲"), 0));
    ASSERT_TRUE(d.sync());
    // Equal: nothing fetched, the version stays and the time is new.
    peer.clearRequests();
    const qint64 before = d.count(QStringLiteral("SELECT last_sync_at FROM sync_metadata"));
    ASSERT_TRUE(d.sync());
    EXPECT_TRUE(peer.requests(SyncPeer::Endpoint::Fetch).isEmpty());
    EXPECT_EQ(d.count(QStringLiteral("SELECT last_server_version FROM sync_metadata")), 1);
    // The test clock moves on at each read, so a newly written time is strictly later.
    EXPECT_GT(d.count(QStringLiteral("SELECT last_sync_at FROM sync_metadata")), before);

    // Below: the server was reset; the run fails and asks for a full sync instead of skipping.
    d.exec(QStringLiteral("UPDATE sync_metadata SET last_server_version = 50"));
    EXPECT_FALSE(d.sync());
    EXPECT_EQ(d.service->status().get(), SyncStatus::error);
    EXPECT_TRUE(d.service->statusText().get().startsWith(QStringLiteral("同步失败：服务器当前版本 1 低于本地已同步的版本 50")));
    EXPECT_TRUE(d.service->statusText().get().contains(QStringLiteral("全量同步")));
    EXPECT_EQ(d.count(QStringLiteral("SELECT last_server_version FROM sync_metadata")), 50);
    EXPECT_EQ(d.home.reloads, 2); // the failed run applied nothing
}

TEST_F(SyncRunTest, SecondOfThreeBatchesFailsAndTheNextRunPushesTheRest)
{
    SyncDevice &d = device();
    d.markAllSynced();
    // Inserts 450 unsynced tags directly, far quicker than through the edit calls. They go out in
    // batches of 200, 200 and 50.
    d.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 450) "
                          "INSERT INTO tags (id, name, sync_state, created_at, updated_at) "
                          "SELECT printf('%016x', 4096 + i), 'tag' || i, 1, 1000, 1000 FROM n"));
    // Lets the first batch through so that the 503 hits the second.
    peer.addFault(SyncPeer::Endpoint::Push, passThrough());
    SyncPeer::Fault unavailable;
    unavailable.status = 503;
    unavailable.body = QByteArray("busy");
    peer.addFault(SyncPeer::Endpoint::Push, unavailable);

    EXPECT_FALSE(d.sync());
    EXPECT_EQ(d.service->statusText().get(), QStringLiteral("同步失败：服务器暂不可用 (HTTP 503)，请稍后重试"));
    // Exactly the first batch is marked synced. The conflict tag is left out so that the count
    // covers the inserted tags alone.
    EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE sync_state = 0 AND id != ?"), {ids::conflictTag}),
              200);
    // A failed run must still give the lock back, or other clients would be kept from pushing.
    EXPECT_FALSE(peer.lockHeld());
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::LockRelease).size(), 1);
    const QStringList lines = d.logLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("同步失败：服务器暂不可用 (HTTP 503)，请稍后重试"));
    // No run has succeeded yet, so the closing line reports that instead of a time.
    EXPECT_EQ(lines.last(), QStringLiteral("尚未同步"));
    EXPECT_FALSE(d.service->lastSyncTime().get().has_value());

    ASSERT_TRUE(d.sync());
    // The 200 tags from the first run and the 250 from this one, without duplicates.
    EXPECT_EQ(peer.rows(QStringLiteral("tags")).size(), 450);
    EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE sync_state != 0 AND id != ?"), {ids::conflictTag}),
              0);
}

// The server stored the batch but the answer never came: the next run's fetch brings the rows
// back with the same content, which must not read as a conflict.
TEST_F(SyncRunTest, LostPushResponseIsRepairedByTheNextFetchWithoutAConflict)
{
    SyncDevice &d = device();
    const QString id = d.createNote(QStringLiteral("丢失"), QStringLiteral("正文"), {QStringLiteral("甲")});
    SyncPeer::Fault lost;
    // The peer applies the batch first and then drops the connection, so the data is stored but
    // the client sees a failure.
    lost.applyFirst = true;
    lost.closeWithoutResponse = true;
    peer.addFault(SyncPeer::Endpoint::Push, lost);
    EXPECT_FALSE(d.sync());
    EXPECT_TRUE(peer.row(QStringLiteral("notes"), id).has_value());
    // Without an answer for the row the device cannot know that it arrived, so the note stays
    // marked for upload.
    EXPECT_EQ(d.count(QStringLiteral("SELECT sync_state FROM notes WHERE id = ?"), {id}), 1);

    ASSERT_TRUE(d.sync());
    EXPECT_EQ(d.service->statusText().get(), QStringLiteral("同步完成"));
    EXPECT_EQ(d.count(QStringLiteral("SELECT sync_state FROM notes WHERE id = ?"), {id}), 0);
    // The note also takes over the server's version; clearing the unsynced mark alone would not be
    // enough.
    EXPECT_EQ(d.count(QStringLiteral("SELECT version FROM notes WHERE id = ?"), {id}),
              SyncRowValues::integerOr0(*peer.row(QStringLiteral("notes"), id), "version"));
    EXPECT_EQ(d.text(QStringLiteral("SELECT title FROM notes WHERE id = ?"), {id}), QStringLiteral("丢失"));
    EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE tag_id = ?"), {ids::conflictTag}), 0);
    EXPECT_FALSE(d.logHasPrefix(QStringLiteral("--- 冲突详情")));
}

TEST_F(SyncRunTest, HashMismatchInTheSecondWindowFailsAndThatWindowIsFetchedAgain)
{
    for (int i = 1; i <= 40; ++i)
        peer.putRow(QStringLiteral("notes"), serverNote(noteId(i), QStringLiteral("n%1").arg(i), 0));
    // A well-formed answer with every list present, so the altered content is the one thing the
    // client can object to.
    SyncJson tampered{{"status", "ok"}, {"folders", SyncJson::array()}, {"tags", SyncJson::array()},
                      {"note_tags", SyncJson::array()}, {"resources", SyncJson::array()}, {"notes", SyncJson::array()}};
    // Notes 21 to 40 are what the second window, versions 20 to 40, would really return.
    for (int i = 21; i <= 40; ++i)
        tampered["notes"].push_back(*peer.row(QStringLiteral("notes"), noteId(i)));
    // Index 5 is note 26, since the list starts at 21. Its text changes while the rest of the row,
    // hash included, stays as it was.
    tampered["notes"][5]["content"] = "改过的正文";
    SyncPeer::Fault bad;
    bad.status = 200;
    bad.body = QByteArray::fromStdString(tampered.dump());
    peer.addFault(SyncPeer::Endpoint::Fetch, passThrough());
    peer.addFault(SyncPeer::Endpoint::Fetch, bad);

    SyncDevice &d = device();
    EXPECT_FALSE(d.sync());
    EXPECT_EQ(d.service->statusText().get(),
              QStringLiteral("同步失败：笔记 ") + noteId(26) + QStringLiteral(" 正文完整性校验失败（fetch 阶段），已中止本轮同步"));
    // The first window stays recorded; the failed one does not move the version.
    EXPECT_EQ(d.count(QStringLiteral("SELECT last_server_version FROM sync_metadata")), 20);
    // The window is applied as a whole or not at all: the 19 intact notes are missing too.
    EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM notes WHERE id >= ?"), {noteId(21)}), 0);
    EXPECT_EQ(d.home.reloads, 1); // a window was applied

    peer.clearRequests();
    ASSERT_TRUE(d.sync());
    // Starts again at 20, and with the faults used up the peer answers with the genuine rows.
    EXPECT_EQ(fetchWindows(peer).value(0), (QPair<qint64, qint64>(20, 40)));
    EXPECT_EQ(d.text(QStringLiteral("SELECT content FROM notes WHERE id = ?"), {noteId(26)}), QStringLiteral("n26"));
}

// One point at which a run is stopped, and the traffic and state expected afterwards. The counts
// cover the stopped run, not the one that follows it.
struct StopCase
{
    // Becomes part of the test name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    const char *linePrefix; // the stop is requested as this line is written
    bool clockSteps;        // progress lines for every window and batch
    int fetches;            // fetch requests made
    int pushes;             // push requests made
    int lockRequests;
    // The end of the last window applied before the stop, or 0 when there was none.
    qint64 recordedVersion;
    // True as soon as one window was applied, since the lists on screen may then be out of date.
    bool reloads;
};

class SyncStopTest : public SyncRunTest, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P(SyncStopTest, StopsAtTheNextCheckAndKeepsWhatWasDone)
{
    const StopCase &c = GetParam();
    // Versions 1 to 120 give three windows: 0 to 20, 20 to 100 and 100 to 120.
    for (int i = 1; i <= 120; ++i)
        peer.putRow(QStringLiteral("notes"), serverNote(noteId(i), QStringLiteral("n%1").arg(i), 0));
    SyncDevice &d = device();
    d.markAllSynced();
    // 450 tags make three push batches, which leaves room to stop between them.
    d.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 450) "
                          "INSERT INTO tags (id, name, sync_state, created_at, updated_at) "
                          "SELECT printf('%016x', 4096 + i), 'tag' || i, 1, 1000, 1000 FROM n"));
    // Progress lines are held back by time. Moving the clock one second with each log line lets
    // the middle ones appear, which some cases need as their trigger.
    if (c.clockSteps)
        QObject::connect(&d.service->log(), &SyncLog::changed, d.service.get(), [this]() { clock.advance(1000); });
    // The stop is requested while the line is being logged, so it is in place before the run
    // reaches its next check.
    onLogLine(d, QString::fromUtf8(c.linePrefix), [&d]() { d.service->requestStop(); });

    EXPECT_FALSE(d.sync());
    // A stop ends as idle, apart from both success and error, although the run's result is false.
    EXPECT_EQ(d.service->status().get(), SyncStatus::idle);
    EXPECT_EQ(d.service->statusText().get(), QStringLiteral("同步已停止"));
    EXPECT_FALSE(d.service->running().get());
    EXPECT_EQ(d.logLines().last(), QStringLiteral("同步已手动停止（已完成的部分保留，下次同步继续）"));
    EXPECT_TRUE(d.logHas(QStringLiteral("收到停止请求，正在中止同步...")));
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::Fetch).size(), c.fetches);
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::Push).size(), c.pushes);
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::LockAcquire).size(), c.lockRequests);
    // Holds for the case stopped between two batches as well, where the lock had been taken.
    EXPECT_FALSE(peer.lockHeld());
    EXPECT_EQ(d.count(QStringLiteral("SELECT last_server_version FROM sync_metadata")), c.recordedVersion);
    EXPECT_EQ(d.home.reloads, c.reloads ? 1 : 0);

    // The next run goes on from what was recorded.
    peer.clearRequests();
    ASSERT_TRUE(d.sync());
    // A case that already recorded 120 may have nothing to fetch, and value(0) would then be a
    // default pair of zeros.
    if (c.recordedVersion < 120) {
        EXPECT_EQ(fetchWindows(peer).value(0).first, c.recordedVersion);
    }
    // Whatever number of batches went out before the stop, the tags are complete on the peer after
    // the second run.
    EXPECT_EQ(peer.rows(QStringLiteral("tags")).size(), 450);
}

// The trigger decides the counts. The lock line is written before the request, so that case
// expects no lock request, while the line for batch 1 of 3 follows one lock and one push. The 100/
// and 1/3 lines depend on the moving clock; the 120/120 line is the last window's and appears
// without it.
INSTANTIATE_TEST_SUITE_P(
    StopChecks, SyncStopTest,
    ::testing::Values(StopCase{"BeforeTheFirstWindow", "开始分批拉取增量", false, 0, 0, 0, 0, false},
                      StopCase{"BeforeTheThirdWindow", "拉取进度 100/", true, 2, 0, 0, 100, true},
                      StopCase{"BeforeCollecting", "拉取进度 120/120", false, 3, 0, 0, 120, true},
                      StopCase{"BeforeTheLockTry", "正在获取服务器 push 锁", false, 3, 0, 0, 120, true},
                      StopCase{"BeforeTheSecondBatch", "推送进度 1/3", true, 3, 1, 1, 120, true},
                      StopCase{"BeforeTheUploads", "push 结果汇总", false, 3, 3, 1, 120, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SyncRunTest, ChangesTheServerDidNotAcceptAreCountedInTheOutcome)
{
    SyncDevice &d = device();
    // Marks the default notebook as synced, so the push holds the new note, its two tags and the
    // two links: five rows.
    d.markAllSynced();
    const QString a = d.createNote(QStringLiteral("甲"), QStringLiteral("a"), {QStringLiteral("一"), QStringLiteral("二")});
    const QString tagId = d.text(QStringLiteral("SELECT id FROM tags WHERE name = '一'"));
    peer.forcePushStatus(tagId, QStringLiteral("rejected"));
    // A link has no id of its own; the peer names it by note id and tag id joined with a bar.
    peer.forcePushStatus(a + u'|' + tagId, QStringLiteral("invalid"));
    ASSERT_TRUE(d.sync());
    // Refused rows do not fail the run. They are counted in the status text instead: five rows,
    // three accepted, two not.
    EXPECT_EQ(d.service->status().get(), SyncStatus::success);
    EXPECT_EQ(d.service->statusText().get(), QStringLiteral("同步完成（2 项改动未被服务器接受）"));
    EXPECT_TRUE(d.logHas(QStringLiteral("push 结果汇总: ok=3 conflict=0 other=2")));
    EXPECT_TRUE(d.logHasPrefix(QStringLiteral("push 异常 ") + tagId + QStringLiteral(": {\"status\":\"rejected\"")));
    EXPECT_TRUE(d.logHas(QStringLiteral("同步完成（2 项改动未被服务器接受）")));
}

TEST_F(SyncRunTest, FullRunClearsTheLogMarksEverythingAndFetchesFromZero)
{
    SyncDevice &d = device();
    d.createNote(QStringLiteral("甲"), QStringLiteral("a"));
    ASSERT_TRUE(d.sync());
    // A local deletion still waiting to be pushed, which the full run is expected to discard.
    d.exec(QStringLiteral("INSERT INTO sync_deletions (item_type, item_uuid, deleted_at) VALUES ('note', ?, 5)"),
           {noteId(9)});
    peer.clearRequests();
    ASSERT_TRUE(awaitFuture(d.service->startFullSync()));
    // The new heading comes first, so the lines of the earlier run are gone.
    EXPECT_TRUE(d.logLines().first().startsWith(QStringLiteral("--- 全量同步开始 ")));
    EXPECT_EQ(d.logLines().at(1), QStringLiteral("正在重置本地同步状态（标记全部未同步、清零版本号）..."));
    EXPECT_EQ(d.logLines().at(2), QStringLiteral("正在获取服务器版本 (last_version=0)..."));
    // The earlier run's recorded version no longer matters: the reset makes this run fetch from 0
    // again.
    EXPECT_EQ(fetchWindows(peer).value(0).first, 0);
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::Push).size(), 1); // every row again, the tombstone dropped
    EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM sync_deletions")), 0);
    EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM notes WHERE sync_state != 0")), 0);
}

// Whatever a server answers, the password is masked before it reaches the log or the status.
TEST_F(SyncRunTest, PasswordEchoedByTheServerIsMaskedEverywhere)
{
    SyncDevice &d = device();
    SyncPeer::Fault echo;
    echo.status = 401;
    // The password sits inside the message, the part of the answer that is shown to the user.
    echo.body = QByteArray::fromStdString(
        SyncJson{{"status", "error"}, {"message", "密码 " + kSyncPassword.toStdString() + " 不对"}}.dump());
    peer.addFault(SyncPeer::Endpoint::Delta, echo);
    EXPECT_FALSE(d.sync());
    EXPECT_EQ(d.service->statusText().get(), QStringLiteral("同步失败：密码 ****** 不对"));
    bool masked = false;
    for (const QString &line : d.logLines())
        masked = masked || line.contains(QStringLiteral("******"));
    // At least one log line must carry the mask, which shows that the text was logged and masked
    // rather than left out.
    EXPECT_TRUE(masked);
}

TEST_F(SyncRunTest, LastSyncTimeIsReadBackIntoAnEmptyLog)
{
    SyncDevice &d = device();
    // No time is stored yet, so loading adds no line.
    awaitFuture(d.service->loadLastSyncTime());
    EXPECT_TRUE(d.logLines().isEmpty());
    // Built from local date and time, so the expected text holds in whatever time zone the test
    // runs.
    d.exec(QStringLiteral("UPDATE sync_metadata SET last_sync_at = ?"),
           {QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)).toMSecsSinceEpoch()});
    awaitFuture(d.service->loadLastSyncTime());
    EXPECT_EQ(d.logLines(), QStringList{QStringLiteral("上次同步：2024-03-05 08:09:10")});
    EXPECT_EQ(d.service->lastSyncTime().get(), QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)));
}

TEST_F(SyncRunTest, RegisteredServiceLoadsTheStoredAddressAndPassword)
{
    SyncDevice &d = device(); // its cfg.json now holds the address and the password in the store
    EXPECT_EQ(d.config->readSyncServerUrlSetting(), peer.baseUrl());
    EXPECT_EQ(d.config->readSyncPasswordSetting(), kSyncPassword);
    // The plain config entry is empty: the password is kept in the credential store and not under
    // this key.
    EXPECT_EQ(d.config->getString({QStringLiteral("sync"), QStringLiteral("password")}), QString());

    ServiceRegistry registry;
    // Shares the device's credentials object, which is how the new ConfigService can find the
    // password.
    registry.put(std::make_unique<ConfigService>(d.dir.filePath(QStringLiteral("cfg")), d.credentials));
    // Loaded before the sync service is registered, because the service takes its address and
    // password from the config.
    registry.find<ConfigService>().load();
    auto db = std::make_unique<DatabaseService>(d.location);
    // The database is ready before the service that depends on it is created.
    awaitFuture(db->init());
    registry.put(std::move(db));
    SyncService &service = registerSyncService(registry);
    EXPECT_EQ(&registry.find<SyncService>(), &service);
    EXPECT_EQ(service.serverUrl().get(), peer.baseUrl());
    EXPECT_EQ(service.password().get(), kSyncPassword);
    EXPECT_EQ(service.status().get(), SyncStatus::idle);
    // Neither address nor password was set on this service by hand, so a successful run proves
    // that both were loaded.
    EXPECT_TRUE(awaitFuture(service.runSync()));
    for (const QString &line : service.log().lines())
        EXPECT_FALSE(line.contains(kSyncPassword));
}

// A service that goes away in the middle of a run ends the run: nothing of it resumes, no
// further request goes out, and the run's future ends cancelled.
TEST_F(SyncRunTest, AServiceDestroyedDuringARunEndsIt)
{
    SyncDevice &d = device();
    // Something to push, otherwise the run would end without asking for the lock.
    d.createNote(QStringLiteral("笔记"), QStringLiteral("正文"));
    // A separate service, so it can be destroyed while the device's database and config, which it
    // refers to, live on.
    auto service = std::make_unique<SyncService>(*d.db, *d.config);
    service->setServerUrl(peer.baseUrl());
    service->setPassword(kSyncPassword);
    // Ten minutes, far beyond the waits below, so that the run is certain to be between two tries
    // when the service goes away.
    service->client().setLockRetryDelayMs(600000);
    peer.grantLock(); // held by another client: the run waits between two tries

    QFuture<bool> run = service->runSync();
    // Waits until the first try has been refused and logged. The condition reads the service, so
    // it has to be finished before the reset.
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() { return peer.requests(SyncPeer::Endpoint::LockAcquire).size() == 1 && service->log().lines().size() > 0
                       && service->log().lines().last().startsWith(QStringLiteral("push 锁被其他客户端占用")); },
        20000));
    service.reset();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return run.isFinished(); }, 20000));
    // Cancelled rather than finished with false: callers can tell that the run did not reach an
    // outcome.
    EXPECT_TRUE(run.isCanceled());
    // Gives events still queued a chance to run, so that a continuation left behind would show up
    // in the counts below.
    QCoreApplication::processEvents();
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::LockAcquire).size(), 1);
    EXPECT_TRUE(peer.requests(SyncPeer::Endpoint::Push).isEmpty());
}
