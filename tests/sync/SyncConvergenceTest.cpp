// Shapes of two devices that used to end apart from each other or from the server, each through
// the loopback peer; every test ends with all of them in agreement and nothing left pending.
#include "SyncAgreement.h"
#include "SyncStoreFixture.h"

namespace {

class Converging : public SyncRunTest
{
protected:
    void SetUp() override
    {
        SyncRunTest::SetUp();
        a = &device();
        b = &device();
    }

    // Every device syncs twice in turn; then they and the server must agree.
    void expectAgreement(int rounds = 2)
    {
        ASSERT_TRUE(syncInTurn(all(), rounds));
        const QString diff = disagreement(all(), peer);
        EXPECT_TRUE(diff.isEmpty()) << diff.toStdString();
    }

    std::vector<SyncDevice *> all()
    {
        std::vector<SyncDevice *> out;
        for (const auto &d : devices)
            out.push_back(d.get());
        return out;
    }

    QString tagId(SyncDevice &d, const QString &name)
    {
        return d.text(QStringLiteral("SELECT id FROM tags WHERE name = ?"), {name});
    }

    // Gives a tag another id, links included (as if newId had drawn it).
    void renumberTag(SyncDevice &d, const QString &from, const QString &to)
    {
        d.exec(QStringLiteral("UPDATE tags SET id = ? WHERE id = ?"), {to, from});
        d.exec(QStringLiteral("UPDATE note_tags SET tag_id = ? WHERE tag_id = ?"), {to, from});
    }

    SyncDevice *a = nullptr;
    SyncDevice *b = nullptr;
};

const QString kLow = QStringLiteral("0000000000000abc");
const QString kHigh = QStringLiteral("fffffffffffffabc");

} // namespace

// A rename or a move that meets the same content at a higher version on the server is still
// pushed when it is the later change, and gives way when the server's is later; also after
// the reset of a full sync, where every note meets its own content.
TEST_F(Converging, ARenameOrMoveMeetingEqualContentIsNotDropped)
{
    struct Case
    {
        const char *name;
        bool full;       // the device that syncs second runs a full sync
        bool laterOnB;   // b's rename and move are the later change
    };
    const Case cases[] = {{"later local rename", false, true},
                          {"later server rename", false, false},
                          {"full sync, later local", true, true},
                          {"full sync, server's only", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString notebook = a->createNotebook(QStringLiteral("旧处"));
        const QString id = a->createNote(QStringLiteral("原题"), QStringLiteral("正文"), {}, notebook);
        ASSERT_TRUE(syncInTurn(all(), 1));
        const QString elsewhere = b->createNotebook(QStringLiteral("新处"));
        ASSERT_TRUE(syncInTurn(all(), 1));

        const auto changeOnB = [&] {
            awaitFuture(b->db->renameNote(id, QStringLiteral("B 的题")));
            awaitFuture(b->db->moveNoteToNotebook(id, elsewhere));
        };
        if (c.laterOnB) {
            awaitFuture(a->db->renameNote(id, QStringLiteral("A 的题")));
            ASSERT_TRUE(a->sync());
            changeOnB();
            ASSERT_TRUE(b->sync(c.full));
        } else if (!c.full) {
            changeOnB();
            awaitFuture(a->db->renameNote(id, QStringLiteral("A 的题")));
            ASSERT_TRUE(a->sync());
            ASSERT_TRUE(b->sync());
        } else {
            changeOnB();
            ASSERT_TRUE(b->sync());
            ASSERT_TRUE(a->sync(true));
        }
        expectAgreement();
        const bool bWins = c.laterOnB || c.full;
        for (SyncDevice *d : {a, b}) {
            EXPECT_EQ(d->note(id)->title, bWins ? QStringLiteral("B 的题") : QStringLiteral("A 的题"));
            EXPECT_EQ(d->note(id)->notebookId, bWins ? elsewhere : notebook);
        }
    }
}

// Deleting a tag and then using its name again gives the name a new id; the deletion of the old
// id and the new tag may reach the other device in different fetch windows, in either id order.
TEST_F(Converging, ATagDeletedAndMadeAgainOverSeveralBatchesKeepsItsNewLinksOnly)
{
    for (const QString &newId : {kLow, kHigh}) {
        SCOPED_TRACE(newId.toStdString());
        const QString first = a->createNote(QStringLiteral("旧"), QStringLiteral("旧"), {QStringLiteral("标")});
        ASSERT_TRUE(syncInTurn(all(), 1));
        awaitFuture(a->db->deleteTag(tagId(*a, QStringLiteral("标"))));
        QStringList fresh;
        for (int i = 0; i < 250; ++i)
            fresh.append(a->createNote(QStringLiteral("新%1").arg(i), QStringLiteral("新 %1").arg(i),
                                       {QStringLiteral("标")}));
        renumberTag(*a, tagId(*a, QStringLiteral("标")), newId);
        ASSERT_TRUE(a->sync());
        ASSERT_TRUE(b->sync());
        EXPECT_TRUE(b->tagNames(first).isEmpty());
        EXPECT_EQ(b->tagNames(fresh.last()), QStringList{QStringLiteral("标")});
        EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE tag_id = ?"), {newId}), 250);
        expectAgreement();
        EXPECT_TRUE(a->tagNames(first).isEmpty());
        EXPECT_EQ(a->count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE tag_id = ?"), {newId}), 250);
        // The next case starts from nothing.
        for (SyncDevice *d : {a, b})
            awaitFuture(d->db->deleteTag(newId));
        ASSERT_TRUE(syncInTurn(all(), 1));
    }
}

// b deletes a notebook's notes and then the notebook; a applies notebooks before notes. With many
// notes the deletions are spread over several push batches and fetch windows.
TEST_F(Converging, ANotebookDeletedAfterItsNotesGoesOnTheOtherDeviceToo)
{
    for (const int size : {3, 230}) {
        SCOPED_TRACE(size);
        const QString notebook = a->createNotebook(QStringLiteral("要删的"));
        QStringList notes;
        for (int i = 0; i < size; ++i)
            notes.append(a->createNote(QStringLiteral("笔记%1").arg(i), QStringLiteral("内容 %1").arg(i), {}, notebook));
        ASSERT_TRUE(syncInTurn(all(), 1));
        for (const QString &id : notes)
            b->deleteNote(id);
        ASSERT_TRUE(awaitFuture(b->db->deleteNotebook(notebook)));
        expectAgreement();
        EXPECT_EQ(a->count(QStringLiteral("SELECT COUNT(*) FROM folders WHERE id = ?"), {notebook}), 0);
    }
}

// A note deleted on a and edited later on b comes back to a with its tags, in both orders.
TEST_F(Converging, ADeletionUndoneByALaterEditBringsBackTheTagLinks)
{
    for (const bool deletingFirst : {true, false}) {
        SCOPED_TRACE(deletingFirst ? "deleting device syncs first" : "editing device syncs first");
        const QString id = a->createNote(QStringLiteral("W"), QStringLiteral("原文"),
                                         {QStringLiteral("甲"), QStringLiteral("乙")});
        ASSERT_TRUE(syncInTurn(all(), 2));
        a->deleteNote(id);
        b->editNote(id, QStringLiteral("改过"), QStringList{QStringLiteral("甲"), QStringLiteral("丙")});
        if (deletingFirst) {
            ASSERT_TRUE(a->sync());
        }
        expectAgreement();
        EXPECT_EQ(a->tagNames(id), (QStringList{QStringLiteral("丙"), QStringLiteral("甲")}));
        EXPECT_EQ(a->note(id)->content, QStringLiteral("改过"));
    }
}

// A third device applies the deletion before a later rename on a brings the note back: the links
// come back with it, although the server never changed them. Also when a fetches the links again
// after it kept the note: its own earlier push of a link, or all of them in a full sync.
TEST_F(Converging, ANoteBackFromADeletionBringsItsLinksToADeviceThatAppliedTheDeletion)
{
    SyncDevice *c = &device();
    struct Case
    {
        const char *name;
        bool tagJustPushed; // a tagged the note in its last run, which fetched up to before its push
        bool full;          // a keeps the note in a full sync
    };
    const Case cases[] = {{"plain", false, false}, {"own link fetched back", true, false}, {"full sync", false, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QString id = a->createNote(QStringLiteral("W"), QStringLiteral("原文"), {QStringLiteral("甲")});
        ASSERT_TRUE(syncInTurn(all(), 2));
        if (k.tagJustPushed) {
            a->setTags(id, {QStringLiteral("甲"), QStringLiteral("乙")});
            ASSERT_TRUE(a->sync());
            ASSERT_TRUE(syncInTurn({b, c}, 1));
        }
        b->deleteNote(id);
        awaitFuture(a->db->renameNote(id, QStringLiteral("W 改名")));
        ASSERT_TRUE(b->sync());
        ASSERT_TRUE(c->sync());
        ASSERT_FALSE(c->note(id).has_value());
        ASSERT_TRUE(a->sync(k.full));
        expectAgreement();
        EXPECT_EQ(c->tagNames(id), k.tagJustPushed ? (QStringList{QStringLiteral("甲"), QStringLiteral("乙")})
                                                   : QStringList{QStringLiteral("甲")});
    }
}

// A full sync over an edit not yet pushed pushes it; it is no conflict with its own older text.
TEST_F(Converging, AFullSyncOverAnUnpushedEditPushesItWithoutAConflict)
{
    const QString id = a->createNote(QStringLiteral("笔记"), QStringLiteral("旧的"), {QStringLiteral("甲")});
    const QString unchanged = a->createNote(QStringLiteral("另一篇"), QStringLiteral("不变"));
    ASSERT_TRUE(syncInTurn(all(), 1));
    // b changes the other note meanwhile: a's untouched copy takes it without a conflict.
    b->editNote(unchanged, QStringLiteral("B 改了"));
    ASSERT_TRUE(b->sync());
    a->editNote(id, QStringLiteral("新的"));
    ASSERT_TRUE(a->sync(true));
    EXPECT_EQ(a->service->statusText().get(), QStringLiteral("同步完成"));
    EXPECT_EQ(a->count(QStringLiteral("SELECT COUNT(*) FROM notes WHERE sync_state = 3")), 0);
    EXPECT_EQ(a->note(unchanged)->content, QStringLiteral("B 改了"));
    expectAgreement();
    EXPECT_EQ(b->note(id)->content, QStringLiteral("新的"));
    EXPECT_EQ(b->tagNames(id), QStringList{QStringLiteral("甲")});
}

// A conflict merged, then a full sync: the note stays in conflict (no second merge of the merged
// text); saved with its conflict tag kept and synced, a full sync must not leave the link to the
// conflict tag pending, since it is never pushed.
TEST_F(Converging, AFullSyncAfterAConflictLeavesNothingPending)
{
    const QString id = a->createNote(QStringLiteral("共享"), QStringLiteral("原文"));
    ASSERT_TRUE(syncInTurn(all(), 1));
    a->editNote(id, QStringLiteral("A 版"));
    ASSERT_TRUE(a->sync());
    b->editNote(id, QStringLiteral("B 版"));
    ASSERT_TRUE(b->sync());
    ASSERT_EQ(b->count(QStringLiteral("SELECT sync_state FROM notes WHERE id = ?"), {id}), 3);
    const QString merged = b->note(id)->content;
    ASSERT_TRUE(b->sync(true));
    EXPECT_EQ(b->service->statusText().get(), QStringLiteral("同步完成"));
    EXPECT_EQ(b->count(QStringLiteral("SELECT sync_state FROM notes WHERE id = ?"), {id}), 3);
    EXPECT_EQ(b->note(id)->content, merged);
    EXPECT_TRUE(pendingOf(*b).isEmpty()) << pendingOf(*b).join(QLatin1Char('\n')).toStdString();

    // Saved as it is, conflict tag and all.
    b->editNote(id, merged);
    ASSERT_TRUE(b->sync());
    ASSERT_TRUE(b->sync(true));
    ASSERT_TRUE(b->sync());
    EXPECT_TRUE(pendingOf(*b).isEmpty()) << pendingOf(*b).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(b->service->statusText().get(), QStringLiteral("同步完成"));
    expectAgreement();
    EXPECT_EQ(a->note(id)->content, merged);
}

// Two devices make a tag of the same name; after the merge the server holds one, so deleting the
// tag, or removing it from a note, on one device takes it off everywhere, in both id orders.
TEST_F(Converging, ATagNameMadeOnTwoDevicesEndsAsOneTagOnTheServer)
{
    struct Case
    {
        const char *name;
        QString cId;
        bool deleteTag; // else removed from a's note
    };
    const Case cases[] = {{"c sorts first, tag deleted", kLow, true},
                          {"c sorts last, tag deleted", kHigh, true},
                          {"c sorts first, tag removed", kLow, false},
                          {"c sorts last, tag removed", kHigh, false}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("同名%1").arg(++round);
        const QString n1 = a->createNote(QStringLiteral("a 的"), QStringLiteral("a"), {name});
        ASSERT_TRUE(a->sync());
        const QString n3 = b->createNote(QStringLiteral("b 的"), QStringLiteral("b"), {name});
        renumberTag(*b, tagId(*b, name), c.cId);
        ASSERT_TRUE(b->sync());
        ASSERT_TRUE(a->sync());
        ASSERT_TRUE(b->sync());
        if (c.deleteTag) {
            awaitFuture(b->db->deleteTag(tagId(*b, name)));
        } else {
            b->setTags(n1, {});
        }
        expectAgreement();
        EXPECT_TRUE(a->tagNames(n1).isEmpty());
        EXPECT_EQ(a->tagNames(n3), c.deleteTag ? QStringList{} : QStringList{name});
        // A new device sees the same.
        SyncDevice &fresh = device();
        ASSERT_TRUE(fresh.sync());
        EXPECT_TRUE(fresh.tagNames(n1).isEmpty());
        EXPECT_EQ(fresh.count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE name = ?"), {name}), c.deleteTag ? 0 : 1);
        expectAgreement(1);
        devices.pop_back();
    }
}

// c makes notebook N and b files a note into it while c deletes N, which is empty there.
TEST_F(Converging, ANotebookDeletedWhileTheOtherDeviceFilesANoteInItComesBack)
{
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "note moved in" : "note made in it");
        const QString notebook = a->createNotebook(QStringLiteral("N"));
        const QString existing = b->createNote(QStringLiteral("已有"), QStringLiteral("已有"));
        ASSERT_TRUE(a->sync());
        ASSERT_TRUE(b->sync());
        ASSERT_TRUE(a->sync());
        QString id;
        if (moved) {
            awaitFuture(b->db->moveNoteToNotebook(existing, notebook));
            id = existing;
        } else {
            id = b->createNote(QStringLiteral("放进去"), QStringLiteral("内容"), {}, notebook);
        }
        ASSERT_TRUE(awaitFuture(a->db->deleteNotebook(notebook)));
        ASSERT_TRUE(b->sync());
        ASSERT_TRUE(a->sync());
        expectAgreement();
        EXPECT_EQ(a->note(id)->notebookId, notebook);
        EXPECT_EQ(a->count(QStringLiteral("SELECT COUNT(*) FROM folders WHERE id = ?"), {notebook}), 1);
    }
}

// A download that failed stays a download through a full sync until the file has arrived; runs
// that leave files behind say so.
TEST_F(SyncRunTest, AFailedDownloadArrivesAfterAFullSync)
{
    SyncDevice &a = deviceWithFiles();
    SyncDevice &b = deviceWithFiles();
    const QByteArray bytes("\x89PNG 图的字节", 16);
    const QString link = a.addAttachment(bytes, QStringLiteral("png"));
    a.createNote(QStringLiteral("带图"), QStringLiteral("![图](") + link + u')');
    ASSERT_TRUE(a.sync());

    SyncPeer::Fault broken;
    broken.status = 500;
    broken.body = QByteArray(R"({"status":"error","message":"boom"})");
    peer.addFault(SyncPeer::Endpoint::Download, broken, -1);
    ASSERT_TRUE(b.sync());
    EXPECT_EQ(b.service->statusText().get(), QStringLiteral("同步完成（1 个附件未能传输）"));
    EXPECT_EQ(b.logLines().last(), QStringLiteral("上次同步：") + SyncService::formatTime(*b.service->lastSyncTime().get()));
    ASSERT_TRUE(b.sync(true));
    EXPECT_EQ(b.service->statusText().get(), QStringLiteral("同步完成（1 个附件未能传输）"));
    EXPECT_EQ(b.count(QStringLiteral("SELECT sync_state FROM resources WHERE file_path = ?"), {link}), 12);

    peer.clearFaults();
    ASSERT_TRUE(b.sync(true));
    EXPECT_EQ(b.service->statusText().get(), QStringLiteral("同步完成"));
    EXPECT_EQ(b.fileBytes(link), bytes);
    EXPECT_FALSE(b.logHasPrefix(QStringLiteral("附件上传失败")));
    ASSERT_TRUE(b.sync());
    ASSERT_TRUE(a.sync());
    const QString diff = disagreement({&a, &b}, peer);
    EXPECT_TRUE(diff.isEmpty()) << diff.toStdString();
}

// The server closing the connection before it answers is said as such, not as a redirect.
TEST_F(SyncRunTest, AConnectionClosedByTheServerIsNamedAsSuch)
{
    SyncDevice &d = device();
    d.createNote(QStringLiteral("笔记"), QStringLiteral("正文"));
    for (const SyncPeer::Endpoint endpoint : {SyncPeer::Endpoint::Push, SyncPeer::Endpoint::Delta}) {
        SyncPeer::Fault closed;
        closed.closeWithoutResponse = true;
        peer.addFault(endpoint, closed, -1);
        EXPECT_FALSE(d.sync());
        const QString text = d.service->statusText().get();
        EXPECT_TRUE(text.contains(QStringLiteral("服务器未应答就关闭了连接"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("重定向"))) << text.toStdString();
        peer.clearFaults();
    }
}

// A run whose lock release never reached the server (as after a crash) leaves the lock held
// there; the device's next run gives its own lock back instead of waiting for it to expire.
TEST_F(SyncRunTest, ANextRunGivesBackItsOwnUnreleasedLock)
{
    SyncDevice &d = device();
    d.createNote(QStringLiteral("一"), QStringLiteral("一"));
    SyncPeer::Fault lost;
    lost.closeWithoutResponse = true;
    peer.addFault(SyncPeer::Endpoint::LockRelease, lost);
    ASSERT_TRUE(d.sync());
    ASSERT_TRUE(peer.lockHeld());

    d.createNote(QStringLiteral("二"), QStringLiteral("二"));
    ASSERT_TRUE(d.sync()) << d.service->statusText().get().toStdString();
    EXPECT_TRUE(d.logHas(QStringLiteral("正在释放本设备上次未释放的 push 锁...")));
    EXPECT_FALSE(d.logHasPrefix(QStringLiteral("push 锁被其他客户端占用")));
    EXPECT_FALSE(peer.lockHeld());
    EXPECT_TRUE(pendingOf(d).isEmpty()) << pendingOf(d).join(u'\n').toStdString();

    // Another client's lock is not this device's to give back.
    const QString other = peer.grantLock();
    d.createNote(QStringLiteral("三"), QStringLiteral("三"));
    EXPECT_FALSE(d.sync());
    EXPECT_EQ(peer.lockToken(), other);
    EXPECT_EQ(d.logLines().count(QStringLiteral("正在释放本设备上次未释放的 push 锁...")), 1);
}

// Pushed changes the server answered nothing for stay pending, and the outcome says so.
TEST_F(SyncRunTest, ChangesWithoutAPushResultAreNamedInTheOutcome)
{
    SyncDevice &d = device();
    const QString id = d.createNote(QStringLiteral("一"), QStringLiteral("一"), {QStringLiteral("甲")});
    ASSERT_TRUE(d.sync());
    d.deleteNote(id);
    d.createNote(QStringLiteral("二"), QStringLiteral("二"));
    SyncPeer::Fault silent;
    silent.applyFirst = true;
    silent.body = QByteArray(R"({"status":"ok","results":{}})");
    peer.addFault(SyncPeer::Endpoint::Push, silent);
    ASSERT_TRUE(d.sync());
    EXPECT_EQ(d.service->statusText().get(), QStringLiteral("同步完成（2 项改动未被服务器接受）"));
    ASSERT_TRUE(d.sync());
    EXPECT_EQ(d.service->statusText().get(), QStringLiteral("同步完成"));
    EXPECT_TRUE(pendingOf(d).isEmpty()) << pendingOf(d).join(u'\n').toStdString();
}

// A third device fetches the note filed into the notebook and the notebook's deletion in one
// window, notebooks first: the deletion still waits for the window's notes.
TEST_F(Converging, ANotebookDeletionFetchedWithANoteFiledIntoItWaitsForTheNote)
{
    SyncDevice *c = &device();
    const QString notebook = c->createNotebook(QStringLiteral("N"));
    ASSERT_TRUE(syncInTurn({c, b, a}, 1));
    const QString id = b->createNote(QStringLiteral("放进去"), QStringLiteral("内容"), {}, notebook);
    ASSERT_TRUE(awaitFuture(c->db->deleteNotebook(notebook)));
    ASSERT_TRUE(syncInTurn({b, c}, 1));
    ASSERT_TRUE(a->sync());
    EXPECT_TRUE(homelessNotesOf(*a).isEmpty()) << homelessNotesOf(*a).join(u'\n').toStdString();
    EXPECT_EQ(a->note(id)->notebookId, notebook);
    expectAgreement();
}
