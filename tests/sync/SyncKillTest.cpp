// A client process killed (SIGKILL) while the server holds each kind of request, then clean runs
// of both devices: they and the server must agree on notes, notebooks, tags, links and attachment
// bytes. The child is this test program itself, running only the sync of SyncKillChild.
#include "SyncAgreement.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace {

const char kChildRoot[] = "ZELVO_KILL_CHILD_ROOT";
const char kChildServer[] = "ZELVO_KILL_CHILD_SERVER";

struct KillCase
{
    const char *name;
    SyncPeer::Endpoint endpoint;
};

class SyncKill : public SyncRunTest, public ::testing::WithParamInterface<KillCase>
{
};

// The attachment bytes of every attachment row of the device, by path.
QMap<QString, QByteArray> filesOf(SyncDevice &d)
{
    QMap<QString, QByteArray> out;
    const QStringList paths = awaitFutureInLoop(d.db->run([](SQLite::Database &db) {
        QStringList p;
        SQLite::Statement q(db, "SELECT file_path FROM resources ORDER BY file_path");
        while (q.executeStep())
            p.append(QString::fromStdString(q.getColumn(0).getString()));
        return p;
    }));
    for (const QString &path : paths)
        out.insert(path, d.fileBytes(path));
    return out;
}

} // namespace

// Runs one sync of the device stored in the given folder; only as the child of SyncKill.
TEST(SyncKillChild, RunsOneSync)
{
    const QString root = qEnvironmentVariable(kChildRoot);
    if (root.isEmpty())
        GTEST_SKIP() << "only as the child of SyncKill";
    SyncDevice d(qEnvironmentVariable(kChildServer), kSyncPassword, root);
    d.enableFiles();
    d.sync();
}

TEST_P(SyncKill, BothDevicesAgreeAfterTheClientWasKilled)
{
    const KillCase &c = GetParam();
    // A lock granted to the killed child runs out soon (its token never reached it).
    peer.setLockTtlMs(2000);
    SyncDevice &b = deviceWithFiles();
    const QString shared = b.createNote(QStringLiteral("共享"), QStringLiteral("共享"), {QStringLiteral("甲")});
    const QString fromB = b.addAttachment(QByteArray("B 的附件字节"), QStringLiteral("png"));
    b.createNote(QStringLiteral("B 的图"), QStringLiteral("![](") + fromB + u')', {QStringLiteral("乙")});
    ASSERT_TRUE(b.sync());

    QTemporaryDir folder;
    {
        SyncDevice a(peer.baseUrl(), kSyncPassword, folder.path());
        a.enableFiles();
        const QString fromA = a.addAttachment(QByteArray("A 的附件字节"), QStringLiteral("jpg"));
        const QString notebook = a.createNotebook(QStringLiteral("A 的本子"));
        a.createNote(QStringLiteral("A 的图"), QStringLiteral("![](") + fromA + u')', {QStringLiteral("甲")}, notebook);
        for (int i = 0; i < 30; ++i)
            a.createNote(QStringLiteral("A %1").arg(i), QStringLiteral("正文 %1").arg(i), {QStringLiteral("丙")});
    }
    b.editNote(shared, QStringLiteral("共享 B 改过"), QStringList{QStringLiteral("甲"), QStringLiteral("丙")});
    ASSERT_TRUE(b.sync());

    SyncPeer::Fault stall;
    stall.delayMs = 30000;
    stall.applyFirst = true; // the server has done the request; its answer never arrives
    peer.addFault(c.endpoint, stall);
    peer.clearRequests();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildRoot), folder.path());
    env.insert(QString::fromLatin1(kChildServer), peer.baseUrl());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SyncKillChild.RunsOneSync")});
    ASSERT_TRUE(child.waitForStarted());
    const bool reached = QTest::qWaitFor([&] { return !peer.requests(c.endpoint).isEmpty(); }, 30000);
    child.kill();
    child.waitForFinished();
    ASSERT_TRUE(reached) << "the child never sent that request";
    peer.clearFaults();
    if (c.endpoint == SyncPeer::Endpoint::LockAcquire) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !peer.lockHeld(); }, 10000));
    }

    SyncDevice &a = *devices.emplace_back(std::make_unique<SyncDevice>(peer.baseUrl(), kSyncPassword, folder.path()));
    a.enableFiles();
    ASSERT_TRUE(syncInTurn({&a, &b}, 2)) << a.service->statusText().get().toStdString();
    const QString diff = disagreement({&a, &b}, peer);
    EXPECT_TRUE(diff.isEmpty()) << diff.toStdString();
    const QMap<QString, QByteArray> files = filesOf(a);
    EXPECT_EQ(files.size(), 2);
    EXPECT_EQ(files, filesOf(b));
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
    EXPECT_EQ(a.service->statusText().get(), QStringLiteral("同步完成"));
}

INSTANTIATE_TEST_SUITE_P(EveryRequestKind, SyncKill,
                         ::testing::Values(KillCase{"Delta", SyncPeer::Endpoint::Delta},
                                           KillCase{"Fetch", SyncPeer::Endpoint::Fetch},
                                           KillCase{"LockAcquire", SyncPeer::Endpoint::LockAcquire},
                                           KillCase{"Push", SyncPeer::Endpoint::Push},
                                           KillCase{"Upload", SyncPeer::Endpoint::Upload},
                                           KillCase{"LockRelease", SyncPeer::Endpoint::LockRelease},
                                           KillCase{"Download", SyncPeer::Endpoint::Download}),
                         [](const ::testing::TestParamInfo<KillCase> &info) { return info.param.name; });
