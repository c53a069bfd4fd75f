/*
 * Syncs two devices through one test peer and checks that attachment files arrive whole or stay
 * pending. A row's sync_state drives the transfers: 0 is settled, 11 waits for upload, 12 waits
 * for download. A test usually adds files on the first device and syncs it before the second,
 * which learns of them from the peer. Tests set sync_state by SQL to ask for a transfer again, and
 * queue faults on the peer to shape its next answers. Results are read from the files, the rows,
 * the log and the peer's recorded requests.
 */
#include "SyncRunFixture.h"

#include "core/ServiceRegistry.h"
#include "sync/SyncAttachmentTransfer.h"
#include "sync/SyncRowValues.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

// Makes repeatable content: the same seed and size give the same bytes, so a test can compare
// files without storing them. The size includes the eight leading bytes, and a size below 8 still
// returns those eight.
QByteArray imageBytes(int seed, int size = 200000)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.reserve(size);
    // Unsigned arithmetic wraps, and the odd multiplier gives different seeds different start
    // values; seed 0 starts at 1.
    quint32 x = quint32(seed) * 2654435761u + 1;
    while (bytes.size() < size) {
        x = x * 1103515245u + 12345u;
        // Takes the top eight bits of the state, because the low bits of such a generator repeat
        // after short periods.
        bytes.append(char(x >> 24));
    }
    return bytes;
}

// Adds two devices with file storage to the sync run fixture; both talk to the same peer, so what
// one uploads the other can fetch.
class AttachmentSync : public SyncRunTest
{
protected:
    void SetUp() override
    {
        SyncRunTest::SetUp();
        // Only the addresses are kept; the fixture method hands out references, and nothing here
        // deletes the devices.
        a = &deviceWithFiles();
        b = &deviceWithFiles();
    }

    qint64 stateOf(SyncDevice &d, const QString &link)
    {
        // The helper named count is used here to read a number: the query returns the sync_state
        // itself, not how many rows match.
        return d.count(QStringLiteral("SELECT sync_state FROM resources WHERE file_path = ?"), {link});
    }

    // Files under the device's storage root whose name ends with the suffix.
    static QStringList leftovers(SyncDevice &d, const QString &suffix)
    {
        QStringList out;
        // Hidden files and subdirectories are included, so a partial download is found wherever
        // under the root it was left.
        QDirIterator it(*d.storage->currentBaseValue(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f.endsWith(suffix))
                out.append(f);
        }
        return out;
    }

    SyncDevice *a = nullptr;
    SyncDevice *b = nullptr;
};

} // namespace

TEST_F(AttachmentSync, AnImageAddedOnOneDeviceArrivesOnTheOtherByteForByte)
{
    const QByteArray bytes = imageBytes(1);
    const QString link = a->addAttachment(bytes, QStringLiteral("png"));
    const QString id = a->createNote(QStringLiteral("图"), QStringLiteral("图\n![图.png](") + link + QStringLiteral(")\n"));
    ASSERT_TRUE(a->sync());
    EXPECT_TRUE(a->logHas(QStringLiteral("正在上传 1 个附件...")));
    EXPECT_EQ(stateOf(*a, link), 0);
    // The peer stores files under the resource id, while the tests know the link, so the id is
    // looked up in the row first.
    const QString resourceId = a->text(QStringLiteral("SELECT id FROM resources WHERE file_path = ?"), {link});
    EXPECT_EQ(peer.resourceFile(resourceId), bytes);
    // The row carries the version the upload gave.
    EXPECT_EQ(a->count(QStringLiteral("SELECT version FROM resources WHERE id = ?"), {resourceId}),
              SyncRowValues::integerOr0(*peer.row(QStringLiteral("resources"), resourceId), "version"));

    // This sync has to follow the first device's: until then the peer holds neither the row nor
    // the file.
    ASSERT_TRUE(b->sync());
    EXPECT_TRUE(b->logHas(QStringLiteral("正在下载 1 个附件...")));
    EXPECT_EQ(b->fileBytes(link), bytes);
    EXPECT_EQ(stateOf(*b, link), 0);
    EXPECT_EQ(b->note(id)->content, a->note(id)->content);
    EXPECT_TRUE(leftovers(*b, QStringLiteral(".downloading")).isEmpty());

    // Nothing moves on the next runs.
    peer.clearRequests();
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b->sync());
    // The requests were cleared after the first two runs, so an empty list proves that settled
    // rows cause no transfer in either direction.
    EXPECT_TRUE(peer.requests(SyncPeer::Endpoint::Upload).isEmpty());
    EXPECT_TRUE(peer.requests(SyncPeer::Endpoint::Download).isEmpty());
}

// Each case puts an old file in place, makes the download fail in one way and syncs. The file must
// keep its old bytes, the row must stay at 12 and no partial file may remain, while the run as a
// whole still succeeds.
TEST_F(AttachmentSync, ABadDownloadKeepsTheOldFileAndTheRowPending)
{
    const QByteArray bytes = imageBytes(2);
    const QString link = a->addAttachment(bytes, QStringLiteral("png"));
    ASSERT_TRUE(a->sync());
    const QString id = a->text(QStringLiteral("SELECT id FROM resources WHERE file_path = ?"), {link});
    const QByteArray old("an older copy of the picture");

    // The answer looks successful, but its body is image 3 while its header carries the digest of
    // image 2.
    SyncPeer::Fault wrongDigest;
    wrongDigest.status = 200;
    wrongDigest.body = imageBytes(3);
    wrongDigest.headers = {{"X-Content-SHA256", SyncPeer::sha256Hex(bytes)}};
    SyncPeer::Fault truncated;
    truncated.applyFirst = true;
    truncated.truncateTo = 1000;
    SyncPeer::Fault missing;
    // The message in this error body is expected back as the reason in the device's log line.
    missing.status = 404;
    missing.body = QByteArray(R"({"status":"error","message":"附件不存在"})");
    struct Case
    {
        const char *name;
        SyncPeer::Fault fault;
        QString reason; // the end of the failure line
    };
    const Case cases[] = {
        {"wrong digest", wrongDigest, QStringLiteral("附件 ") + link + QStringLiteral(" 下载完整性校验失败，已放弃覆盖本地文件")},
        {"truncated body", truncated, QString()},
        {"server error", missing, QStringLiteral("附件不存在")},
    };
    for (const Case &c : cases) {
        // In the first round the second device has not fetched the row for this link yet; it
        // arrives with that round's sync and is then due for download. Later rounds find it still
        // at 12.
        b->exec(QStringLiteral("UPDATE resources SET sync_state = 12"));
        // Opening a file for writing does not create its directories, and no download has made
        // them on this device yet.
        QDir().mkpath(QFileInfo(b->fileOf(link)).absolutePath());
        QFile f(b->fileOf(link));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
        // Closed before the sync so that the old bytes are on disk when the download fails.
        f.close();
        peer.clearFaults();
        peer.addFault(SyncPeer::Endpoint::Download, c.fault);
        // The three failure lines share their beginning. Without clearing, the line of the first
        // case would also satisfy the second one, which names no reason.
        b->service->log().clear();

        ASSERT_TRUE(b->sync()) << c.name;
        EXPECT_EQ(b->fileBytes(link), old) << c.name;
        EXPECT_EQ(stateOf(*b, link), 12) << c.name;
        // For the truncated body the reason is empty, so only the text up to the dash is compared.
        const QString prefix = QStringLiteral("附件下载失败（稍后重试）：") + link + QStringLiteral(" - ") + c.reason;
        EXPECT_TRUE(b->logHasPrefix(prefix)) << c.name << " " << b->logLines().join(u'\n').toStdString();
        EXPECT_TRUE(leftovers(*b, QStringLiteral(".downloading")).isEmpty()) << c.name;
        EXPECT_EQ(b->service->status().get(), SyncStatus::success) << c.name;
    }

    // The next run fetches it whole.
    peer.clearFaults();
    // The row was left at 12 by the failed rounds, which is what makes this run ask for the file
    // again.
    ASSERT_TRUE(b->sync());
    EXPECT_EQ(b->fileBytes(link), bytes);
    EXPECT_EQ(stateOf(*b, link), 0);
    Q_UNUSED(id);
}

// The peer's answer is replaced by the right bytes with chosen headers. One case sends the header
// name in lower case with an upper-case digest, the other sends no digest at all; both must end
// with the file stored and the row at 0.
TEST_F(AttachmentSync, DigestHeadersInAnyCaseOrNoneAreAccepted)
{
    const QByteArray bytes = imageBytes(4, 5000);
    const QString link = a->addAttachment(bytes, QStringLiteral("jpg"));
    ASSERT_TRUE(a->sync());
    struct Case
    {
        const char *name;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    const Case cases[] = {
        {"upper case", {{"x-content-sha256", SyncPeer::sha256Hex(bytes).toUpper()}}},
        {"no header", {}},
    };
    for (const Case &c : cases) {
        // Without removing the file, the second case would find the bytes left by the first and
        // pass even if nothing was downloaded.
        QFile::remove(b->fileOf(link));
        b->exec(QStringLiteral("UPDATE resources SET sync_state = 12"));
        SyncPeer::Fault replaced;
        replaced.status = 200;
        replaced.body = bytes;
        replaced.headers = c.headers;
        peer.addFault(SyncPeer::Endpoint::Download, replaced);
        ASSERT_TRUE(b->sync()) << c.name;
        // A new day directory is made as needed.
        EXPECT_EQ(b->fileBytes(link), bytes) << c.name;
        EXPECT_EQ(stateOf(*b, link), 0) << c.name;
    }
}

// The lock is lost at the first upload. The run must take a new lock, repeat that one file and go
// on to the second with the new token.
TEST_F(AttachmentSync, ALockThatExpiresDuringTheUploadsIsTakenAgainOnce)
{
    const QString first = a->addAttachment(imageBytes(5, 3000), QStringLiteral("png"));
    const QString second = a->addAttachment(imageBytes(6, 3000), QStringLiteral("gif"));
    SyncPeer::Fault expire;
    expire.expireLockFirst = true;
    peer.addFault(SyncPeer::Endpoint::Upload, expire);
    ASSERT_TRUE(a->sync());

    EXPECT_TRUE(a->logHas(QStringLiteral("push 锁已过期，正在重新获锁并重试附件 ") + first + QStringLiteral("...")));
    EXPECT_FALSE(a->logHasPrefix(QStringLiteral("push 锁已过期，正在重新获锁并重试附件 ") + second));
    // One lock is taken at the start and one after the expiry.
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::LockAcquire).size(), 2);
    // The refused upload, its repetition and the second file make three requests.
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::Upload).size(), 3);
    EXPECT_EQ(stateOf(*a, first), 0);
    EXPECT_EQ(stateOf(*a, second), 0);
    // The run released the new lock.
    EXPECT_FALSE(peer.lockHeld());
    // The release has to name the token that the last upload used; releasing the expired one would
    // leave the new lock held.
    const QByteArray release = peer.requests(SyncPeer::Endpoint::LockRelease).last().body;
    EXPECT_TRUE(release.contains(peer.requests(SyncPeer::Endpoint::Upload).last().header("X-Push-Lock-Token")));
}

// The rows are written straight into the database, because rows with such paths are skipped when
// they come from the server. This tests the check made by the transfer itself.
TEST_F(AttachmentSync, PathsThatLeaveTheAttachmentDirectoryAreSkipped)
{
    const QString base = *b->storage->currentBaseValue();
    struct Case
    {
        const char *name;
        QString path;
    };
    const Case cases[] = {
        {"parent steps", QStringLiteral("attachment/../../escaped.txt")},
        {"absolute", base + QStringLiteral("/escaped.txt")},
        {"outside attachment", QStringLiteral("database/diary.db")},
    };
    int n = 0;
    for (const Case &c : cases) {
        // The counter becomes the last digit, which gives the ids e1, e2 and e3 after fourteen
        // zeros.
        const QString id = QStringLiteral("00000000000000e%1").arg(++n);
        b->exec(QStringLiteral("INSERT INTO resources (id, filename, file_path, file_size, version, sync_state, "
                               "created_at, updated_at) VALUES (?, 'x', ?, 5, 1, 12, 1, 1)"),
                {id, c.path});
        // The peer does have a file for each id, so an accepted path would lead to a real write;
        // its five bytes match the row's file_size.
        peer.putResourceFile(id, "evil!");
    }
    ASSERT_TRUE(b->sync());
    EXPECT_TRUE(peer.requests(SyncPeer::Endpoint::Download).isEmpty());
    for (const Case &c : cases) {
        EXPECT_TRUE(b->logHasPrefix(QStringLiteral("附件下载失败（稍后重试）：") + c.path + QStringLiteral(" - 附件路径无效")))
            << c.name;
    }
    EXPECT_FALSE(QFile::exists(base + QStringLiteral("/escaped.txt")));
    // The parent steps lead from the attachment directory to one level above the storage root, so
    // that place is checked besides the root.
    EXPECT_FALSE(QFile::exists(QFileInfo(base).absolutePath() + QStringLiteral("/escaped.txt")));
    EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM resources WHERE sync_state = 12")), 3);

    // The same for uploads: nothing leaves the device.
    b->exec(QStringLiteral("UPDATE resources SET sync_state = 11"));
    ASSERT_TRUE(b->sync());
    EXPECT_TRUE(peer.requests(SyncPeer::Endpoint::Upload).isEmpty());
    EXPECT_TRUE(b->logHasPrefix(QStringLiteral("附件上传失败（稍后重试）：database/diary.db - 附件路径无效")));
}

// One of two files is gone from disk before the sync. Its row stays at 11 for a later run, the
// other file still goes up, and the run counts as a success.
TEST_F(AttachmentSync, AMissingLocalFileIsLoggedAndStaysPending)
{
    const QString link = a->addAttachment(imageBytes(7, 100), QStringLiteral("png"));
    const QString kept = a->addAttachment(imageBytes(8, 100), QStringLiteral("png"));
    ASSERT_TRUE(QFile::remove(a->fileOf(link)));
    ASSERT_TRUE(a->sync());
    EXPECT_TRUE(a->logHas(QStringLiteral("附件上传失败（稍后重试）：") + link + QStringLiteral(" - 本地附件文件不存在: ")
                          + link));
    EXPECT_EQ(stateOf(*a, link), 11);
    EXPECT_EQ(stateOf(*a, kept), 0);
    EXPECT_EQ(a->service->status().get(), SyncStatus::success);
}

TEST_F(AttachmentSync, ARunReusesItsConnections)
{
    peer.setKeepAlive(true);
    for (int i = 0; i < 3; ++i)
        a->addAttachment(imageBytes(10 + i, 4000), QStringLiteral("png"));
    // Taken before the run, so the check below measures what this one run creates.
    const int managers = a->service->client().transport().managersCreated();
    ASSERT_TRUE(a->sync());
    // Delta, lock, push, three uploads, release: one connection.
    EXPECT_GE(peer.requests().size(), 7);
    EXPECT_EQ(peer.connectionCount(), 1);
    EXPECT_EQ(a->service->client().transport().managersCreated(), managers + 1);
    ASSERT_TRUE(b->sync());
    // The second device opens one connection of its own, for its whole run.
    EXPECT_EQ(peer.connectionCount(), 2);
}

// The time-out limits silence, not the length of the transfer.
TEST_F(AttachmentSync, TransfersTimeOutOnlyWhenNothingMoves)
{
    const QByteArray bytes = imageBytes(20, 60000);
    const QString link = a->addAttachment(bytes, QStringLiteral("png"));
    ASSERT_TRUE(a->sync());
    // The second value is the one tested here: 400 ms without data, which the log line reports as
    // 0.4 seconds.
    b->service->client().setTimeouts({10000, 400});

    // Six pieces 150 ms apart: longer than the time-out in all, never idle that long.
    SyncPeer::Fault slow;
    slow.applyFirst = true;
    slow.tricklePieces = 6;
    // Five gaps between six pieces add up to 750 ms, well over 400, but each gap is only 150.
    slow.trickleGapMs = 150;
    peer.addFault(SyncPeer::Endpoint::Download, slow);
    ASSERT_TRUE(b->sync());
    EXPECT_EQ(b->fileBytes(link), bytes);

    // A stall longer than the time-out ends the transfer.
    b->exec(QStringLiteral("UPDATE resources SET sync_state = 12"));
    SyncPeer::Fault stalled;
    stalled.applyFirst = true;
    // No data for 1500 ms exceeds the 400 ms limit, so the transfer is given up and the row stays
    // at 12.
    stalled.delayMs = 1500;
    peer.addFault(SyncPeer::Endpoint::Download, stalled);
    ASSERT_TRUE(b->sync());
    EXPECT_TRUE(b->logHasPrefix(QStringLiteral("附件下载失败（稍后重试）：") + link + QStringLiteral(" - 传输超时（0.4 秒无数据）")))
        << b->logLines().join(u'\n').toStdString();
    EXPECT_EQ(stateOf(*b, link), 12);
}

// The service as start-up registers it moves attachment files.
TEST_F(SyncRunTest, TheRegisteredServiceTransfersAttachmentFiles)
{
    // Builds the services by hand in the order they need each other: configuration, storage, the
    // database on top of storage, and sync last.
    QTemporaryDir dir;
    ServiceRegistry registry;
    ConfigService &config =
        registry.put(std::make_unique<ConfigService>(dir.path(), std::make_shared<MemoryCredentials>()));
    config.load();
    StorageService::Ports ports;
    ports.permissions = std::make_shared<FakeStoragePermissions>();
    ports.picker = std::make_shared<FakeDirectoryPicker>();
    StorageService &storage = registry.put(createStorageService(registry, ports));
    DatabaseService &db = registry.put(std::make_unique<DatabaseService>(storage));
    awaitFuture(db.init());
    SyncService &sync = registerSyncService(registry);
    sync.setServerUrl(peer.baseUrl());
    sync.setPassword(kSyncPassword);

    const QByteArray bytes = imageBytes(30, 7000);
    const QString link = storage.storeAttachmentBytes(bytes, QStringLiteral("png"), QDateTime::currentDateTime());
    // The stored file alone is not enough; this row is what tells the sync run that there is
    // something to upload.
    awaitFuture(db.upsertResource(link, bytes.size(), QStringLiteral("a.png")));
    ASSERT_TRUE(awaitFuture(sync.runSync(), 60000));
    ASSERT_EQ(peer.uploads().size(), 1);
    EXPECT_EQ(peer.uploads().at(0).bytes, bytes);
}

// The first download is held back for 400 ms, and the stop is requested about 150 ms after the
// download line appears in the log, thus while that file is still under way. It is finished, and
// the other two are not requested.
TEST_F(AttachmentSync, AStopBetweenFilesKeepsWhatArrived)
{
    QStringList links;
    for (int i = 0; i < 3; ++i)
        links.append(a->addAttachment(imageBytes(40 + i, 2000), QStringLiteral("png")));
    ASSERT_TRUE(a->sync());
    SyncPeer::Fault slow;
    slow.applyFirst = true;
    slow.delayMs = 400;
    peer.addFault(SyncPeer::Endpoint::Download, slow);
    // Stopped while the first file is on its way.
    QObject::connect(&b->service->log(), &SyncLog::changed, b->service.get(), [this] {
        if (b->logHas(QStringLiteral("正在下载 3 个附件...")) && !b->service->isStopRequested())
            QTimer::singleShot(150, b->service.get(), [this] { b->service->requestStop(); });
    });
    // A stopped run reports false, although what it completed stays in place.
    EXPECT_FALSE(b->sync());
    EXPECT_TRUE(b->logHas(QStringLiteral("同步已手动停止（已完成的部分保留，下次同步继续）")));
    EXPECT_EQ(peer.requests(SyncPeer::Endpoint::Download).size(), 1);
    int synced = 0;
    for (const QString &link : links) {
        if (stateOf(*b, link) == 0) {
            ++synced;
            EXPECT_FALSE(b->fileBytes(link).isEmpty());
        }
    }
    EXPECT_EQ(synced, 1);
    // The next run brings the rest.
    QObject::disconnect(&b->service->log(), nullptr, b->service.get(), nullptr);
    // With the handler still connected, the download line in the log could stop this run too.
    ASSERT_TRUE(b->sync());
    for (const QString &link : links)
        EXPECT_EQ(stateOf(*b, link), 0);
}

// The row gets an id the peer does not know. The upload must still settle it at 0, and the missing
// version must leave the 5 alone instead of being stored as 0.
TEST_F(AttachmentSync, AnUploadAnsweredWithoutVersionKeepsTheRowsVersion)
{
    const QString link = a->addAttachment(imageBytes(50, 500), QStringLiteral("png"));
    // A row the server has no metadata for: its upload answer carries no version.
    a->exec(QStringLiteral("UPDATE resources SET id = '00000000000000d1', version = 5, sync_state = 11"));
    ASSERT_TRUE(a->sync());
    EXPECT_EQ(stateOf(*a, link), 0);
    EXPECT_EQ(a->count(QStringLiteral("SELECT version FROM resources WHERE file_path = ?"), {link}), 5);
    EXPECT_EQ(peer.resourceFile(QStringLiteral("00000000000000d1")), a->fileBytes(link));
}
