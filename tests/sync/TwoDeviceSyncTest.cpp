/*
 * Lets two devices with separate databases sync through one peer and checks that they end up
 * agreeing. A sync fetches first and pushes afterwards, so the order of the sync() calls decides
 * which device meets a conflict and whether it appears in the fetch or in the push. A change
 * reaches the other device only after its owner has synced and the other one has synced next. The
 * tests therefore assert every intermediate sync before they compare contents.
 */
#include "SyncRunFixture.h"

namespace {

class TwoDevices : public SyncRunTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run before the first device is requested. The pointers only refer
        // to the devices and do not own them.
        SyncRunTest::SetUp();
        a = &device();
        b = &device();
    }

    // A missing note gives a marker text, so a failed comparison shows the cause instead of
    // reading an empty optional.
    QString content(SyncDevice &d, const QString &id)
    {
        const std::optional<Note> n = d.note(id);
        return n ? n->content : QStringLiteral("<missing>");
    }

    SyncDevice *a = nullptr;
    SyncDevice *b = nullptr;
};

} // namespace

TEST_F(TwoDevices, NotesNotebooksTagsAndLinksTravelBothWays)
{
    const QString notebook = a->createNotebook(QStringLiteral("工作"));
    const QString id = a->createNote(QStringLiteral("周报"), QStringLiteral("周报\n本周完成"),
                                     {QStringLiteral("甲"), QStringLiteral("乙")}, notebook);
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b->sync());

    const std::optional<Note> there = b->note(id);
    ASSERT_TRUE(there.has_value());
    EXPECT_EQ(there->title, QStringLiteral("周报"));
    EXPECT_EQ(there->content, QStringLiteral("周报\n本周完成"));
    EXPECT_EQ(there->notebookId, notebook);
    EXPECT_EQ(b->text(QStringLiteral("SELECT title FROM folders WHERE id = ?"), {notebook}), QStringLiteral("工作"));
    EXPECT_EQ(b->tagNames(id), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    // A note, a notebook and two tags arrived, yet the views reload once for the whole sync.
    EXPECT_EQ(b->home.reloads, 1);

    // And back: b edits text and tags.
    b->editNote(id, QStringLiteral("周报\n本周完成\n下周计划"), QStringList{QStringLiteral("甲"), QStringLiteral("丙")});
    ASSERT_TRUE(b->sync());
    ASSERT_TRUE(a->sync());
    EXPECT_EQ(content(*a, id), QStringLiteral("周报\n本周完成\n下周计划"));
    // The tags were given in the other order, so the comparison relies on the order in which
    // tagNames returns them.
    EXPECT_EQ(a->tagNames(id), (QStringList{QStringLiteral("丙"), QStringLiteral("甲")}));
    // Rows taken from the server must not count as local changes, or the device would push them
    // straight back.
    EXPECT_EQ(a->count(QStringLiteral("SELECT COUNT(*) FROM notes WHERE sync_state != 0")), 0);
}

// b still holds an unsent edit when its fetch brings a's newer text. Neither text may be lost, so
// b keeps both in one merged note and holds it back until the user has edited it.
TEST_F(TwoDevices, ConcurrentEditsBecomeAConflictInTheFetch)
{
    const QString id = a->createNote(QStringLiteral("共享"), QStringLiteral("标题\n原文"));
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b->sync());
    a->editNote(id, QStringLiteral("标题\nA 改的"));
    ASSERT_TRUE(a->sync());
    b->editNote(id, QStringLiteral("标题\nB 改的"));
    ASSERT_TRUE(b->sync());

    // The common first line appears once. The server's line follows with #-- and the local line
    // with #++, so the user can pick between them.
    EXPECT_EQ(content(*b, id), QStringLiteral("标题\n#--A 改的\n#++B 改的\n"));
    EXPECT_EQ(b->note(id)->title, QStringLiteral("【冲突】共享"));
    EXPECT_EQ(b->count(QStringLiteral("SELECT sync_state FROM notes WHERE id = ?"), {id}), 3);
    EXPECT_EQ(b->tagNames(id), QStringList{QStringLiteral("冲突")});
    EXPECT_EQ(b->service->statusText().get(), QStringLiteral("同步完成（1 处冲突待处理）"));
    EXPECT_TRUE(b->logHas(QStringLiteral("--- 冲突详情 (1) ---")));
    EXPECT_TRUE(b->logHas(QStringLiteral("[冲突][fetch] note uuid=") + id));
    EXPECT_TRUE(b->logHas(QStringLiteral("已合并冲突正文并打上「冲突」标签；请编辑这些笔记后再次同步。")));
    // The conflicted note is not pushed.
    EXPECT_EQ((*peer.row(QStringLiteral("notes"), id))["content"], "标题\nA 改的");

    // Resolved on b, it travels to a; the conflict tag stays local.
    b->editNote(id, QStringLiteral("标题\nA 和 B 合并"), QStringList{});
    ASSERT_TRUE(b->sync());
    ASSERT_TRUE(a->sync());
    EXPECT_EQ(content(*a, id), QStringLiteral("标题\nA 和 B 合并"));
    EXPECT_TRUE(a->tagNames(id).isEmpty());
}

// b's fetch sees nothing new (another device pushes right after it), so the server refuses b's
// push of the older version and hands back its copy.
TEST_F(TwoDevices, ConcurrentEditsBecomeAConflictInThePush)
{
    const QString id = a->createNote(QStringLiteral("共享"), QStringLiteral("原文"));
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b->sync());
    a->editNote(id, QStringLiteral("A 版"));
    ASSERT_TRUE(a->sync());
    b->editNote(id, QStringLiteral("B 版"));
    peer.addFault(SyncPeer::Endpoint::Fetch, emptyFetch(), -1);
    ASSERT_TRUE(b->sync());
    // Later syncs would otherwise keep receiving the empty fetch.
    peer.clearFaults();

    // The texts share no line, so the merge consists of the two marked lines alone. The result has
    // the same form as a conflict found in the fetch.
    EXPECT_EQ(content(*b, id), QStringLiteral("#--A 版\n#++B 版\n"));
    EXPECT_TRUE(b->logHas(QStringLiteral("[冲突][push] note uuid=") + id));
    EXPECT_TRUE(b->logHasPrefix(QStringLiteral("push 冲突 ") + id + QStringLiteral(": ")));
    EXPECT_EQ(b->service->statusText().get(), QStringLiteral("同步完成（1 处冲突待处理）"));
    // A refused push leaves the server's text in place; the merged text exists on b only.
    EXPECT_EQ((*peer.row(QStringLiteral("notes"), id))["content"], "A 版");
}

// The later action wins, not the device that syncs first. Both orders are played through, followed
// by a deletion that nothing overrides.
TEST_F(TwoDevices, AnEditLaterThanADeletionKeepsTheNoteWhicheverSyncsFirst)
{
    // The deleting device syncs second.
    const QString first = a->createNote(QStringLiteral("一"), QStringLiteral("一"));
    // The deleting device syncs first.
    const QString second = a->createNote(QStringLiteral("二"), QStringLiteral("二"));
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b->sync());

    a->deleteNote(first);
    // The edit has to follow the deletion, because the server weighs the two by their times.
    b->editNote(first, QStringLiteral("一 改过"));
    ASSERT_TRUE(b->sync());
    ASSERT_TRUE(a->sync());
    EXPECT_EQ(content(*a, first), QStringLiteral("一 改过"));
    // Once refused, the deletion must leave the queue. If it stayed, a would send it again and the
    // restored note would remain in dispute.
    EXPECT_EQ(a->count(QStringLiteral("SELECT COUNT(*) FROM sync_deletions")), 0);
    EXPECT_TRUE(a->logHasPrefix(QStringLiteral("push 异常 ") + first + QStringLiteral(": {\"status\":\"delete_rejected\"")));

    a->deleteNote(second);
    b->editNote(second, QStringLiteral("二 改过"));
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b->sync());
    // a's first sync delivered the deletion before b's edit had reached the server, so a needs
    // another one to get the note back.
    ASSERT_TRUE(a->sync());
    EXPECT_EQ(content(*b, second), QStringLiteral("二 改过"));
    EXPECT_EQ(content(*a, second), QStringLiteral("二 改过"));

    // A deletion with nothing later wins on both, and the deleting device's fetch of its own
    // earlier push does not bring the note back.
    b->deleteNote(first);
    ASSERT_TRUE(b->sync());
    EXPECT_FALSE(b->note(first).has_value());
    ASSERT_TRUE(a->sync());
    EXPECT_FALSE(a->note(first).has_value());
    ASSERT_TRUE(b->sync());
    EXPECT_FALSE(b->note(first).has_value());
}

// A link can be removed and bound again under the same pair of ids, so an old removal must not
// cancel a newer binding. The second half places the new binding in the narrow gap during a push.
TEST_F(TwoDevices, TagRemovedAndAddedAgainSurvivesEvenWhileThePushIsUnderWay)
{
    const QString id = a->createNote(QStringLiteral("笔记"), QStringLiteral("正文"), {QStringLiteral("甲")});
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b->sync());

    a->setTags(id, {});
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b->sync());
    EXPECT_TRUE(b->tagNames(id).isEmpty());
    a->setTags(id, {QStringLiteral("甲")});
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b->sync());
    EXPECT_EQ(b->tagNames(id), QStringList{QStringLiteral("甲")});

    // Removed, collected for the push, and added again before the push result is applied.
    a->setTags(id, {});
    // The flag is shared because the lambda keeps its own copy of the pointer while the test body
    // reads the result.
    auto readded = std::make_shared<bool>(false);
    QObject::connect(&a->service->log(), &SyncLog::changed, a->service.get(), [this, id, readded]() {
        // The log line marks the moment when the removal has been collected but its result is
        // still to come. The connection stays active in later syncs, so the flag keeps the tag
        // from being added a second time.
        if (!*readded && a->logLines().last().startsWith(QStringLiteral("开始分批上传本地改动"))) {
            *readded = true;
            a->db->setNoteTags(id, {QStringLiteral("甲")}); // queued before the result's job
        }
    });
    ASSERT_TRUE(a->sync());
    // If the log text changed, the hook would never fire and the remaining checks would say
    // nothing about the race.
    ASSERT_TRUE(*readded);
    // The result belongs to the removal that was sent, so applying it may not delete the link made
    // since then.
    EXPECT_EQ(a->tagNames(id), QStringList{QStringLiteral("甲")});
    // The new binding came too late for the previous push; this sync carries it to the server.
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(b->sync());
    EXPECT_EQ(b->tagNames(id), QStringList{QStringLiteral("甲")});
    EXPECT_EQ(a->tagNames(id), QStringList{QStringLiteral("甲")});
}

// Each device creates the tag on its own before they have met, so one name starts out as two rows.
// The devices must settle on one row and move the links over to it.
TEST_F(TwoDevices, TagsOfTheSameNameBecomeOneOnBothDevices)
{
    const QString na = a->createNote(QStringLiteral("A 的"), QStringLiteral("a"), {QStringLiteral("工作")});
    const QString nb = b->createNote(QStringLiteral("B 的"), QStringLiteral("b"), {QStringLiteral("工作")});
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(a->sync());
        ASSERT_TRUE(b->sync());
    }
    // b synced last in the loop, so a needs one more turn to receive what b pushed there.
    ASSERT_TRUE(a->sync());
    for (SyncDevice *d : {a, b}) {
        EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE name = '工作'")), 1);
        EXPECT_EQ(d->tagNames(na), QStringList{QStringLiteral("工作")});
        EXPECT_EQ(d->tagNames(nb), QStringList{QStringLiteral("工作")});
        // Counts links whose tag no longer exists. One left behind would mean that a tag was
        // merged away without moving its links.
        EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM note_tags nt WHERE NOT EXISTS "
                                          "(SELECT 1 FROM tags t WHERE t.id = nt.tag_id)")),
                  0);
    }
}

// An empty server looks as if the notes had never existed. An ordinary sync must stop without
// touching either side, and only a full sync may upload them again.
TEST_F(TwoDevices, AResetServerNeedsAFullSyncThatBringsEverythingBack)
{
    const QString id = a->createNote(QStringLiteral("重要"), QStringLiteral("不能丢"), {QStringLiteral("甲")});
    ASSERT_TRUE(a->sync());
    ASSERT_TRUE(a->sync());
    // The check needs a remembered version that the new server has not reached; with 0 the reset
    // could not be noticed.
    ASSERT_GT(a->count(QStringLiteral("SELECT last_server_version FROM sync_metadata")), 0);

    SyncPeer fresh;
    ASSERT_TRUE(fresh.start());
    fresh.setPassword(kSyncPassword);
    a->service->setServerUrl(fresh.baseUrl());
    b->service->setServerUrl(fresh.baseUrl());

    EXPECT_FALSE(a->sync());
    EXPECT_TRUE(a->service->statusText().get().contains(QStringLiteral("全量同步")));
    // The refused sync must also have sent nothing, or the new server would hold part of the data.
    EXPECT_TRUE(fresh.rows(QStringLiteral("notes")).isEmpty());

    // A full sync sends the note although it had already been pushed to the earlier server.
    ASSERT_TRUE(awaitFuture(a->service->startFullSync()));
    ASSERT_TRUE(fresh.row(QStringLiteral("notes"), id).has_value());
    // b has never synced and remembers no version, so an ordinary sync is enough for it.
    ASSERT_TRUE(b->sync());
    EXPECT_EQ(content(*b, id), QStringLiteral("不能丢"));
    EXPECT_EQ(b->tagNames(id), QStringList{QStringLiteral("甲")});
}

// The server keeps the tag and attachment links of a note whose deletion it refuses, so the
// note comes back with them on the deleting device, whichever device syncs first.
TEST_F(TwoDevices, ANoteWhoseDeletionLosesComesBackWithItsLinks)
{
    const QString path = QStringLiteral("attachment/3_5/0123456789abcdef.png");
    // The attachment is registered before the notes are created, because their link to it comes
    // from the path in the note text.
    awaitFuture(a->db->upsertResource(path, 3, QStringLiteral("图.png")));
    const QString body = QStringLiteral("正文\n![图](") + path + u')';
    const QString first = a->createNote(QStringLiteral("一"), body, {QStringLiteral("甲"), QStringLiteral("乙")});
    const QString second = a->createNote(QStringLiteral("二"), body, {QStringLiteral("甲")});
    // Twice, so that neither device fetches its own links again later.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(a->sync());
        ASSERT_TRUE(b->sync());
    }
    const QString links = QStringLiteral("SELECT COUNT(*) FROM note_resources WHERE note_id = ?");
    // The link must exist beforehand; otherwise the final count of 1 would not show that it came
    // back.
    ASSERT_EQ(a->count(links, {first}), 1);

    struct Case
    {
        QString id;
        bool deletingDeviceFirst;
        QStringList tags;
    };
    // The first note has two tags and the second has one, so losing or mixing up links between the
    // cases would show.
    for (const Case &c : {Case{first, false, {QStringLiteral("甲"), QStringLiteral("乙")}},
                          Case{second, true, {QStringLiteral("甲")}}}) {
        // Adds the sync order to any failure message, since both cases run through the same
        // assertions.
        SCOPED_TRACE(c.deletingDeviceFirst ? "deleting device syncs first" : "editing device syncs first");
        a->deleteNote(c.id);
        b->editNote(c.id, body + QStringLiteral("\n改过"));
        if (c.deletingDeviceFirst) {
            ASSERT_TRUE(a->sync());
            ASSERT_TRUE(b->sync());
        } else {
            ASSERT_TRUE(b->sync());
        }
        ASSERT_TRUE(a->sync());
        // The extra sync checks that the restored state holds: another fetch and push must not
        // drop the links or repeat the deletion.
        ASSERT_TRUE(a->sync());
        EXPECT_EQ(content(*a, c.id), body + QStringLiteral("\n改过"));
        EXPECT_EQ(a->tagNames(c.id), c.tags);
        EXPECT_EQ(a->count(links, {c.id}), 1);
        // The editing device never lost the note, so its own tags must come through the exchange
        // unchanged.
        EXPECT_EQ(b->tagNames(c.id), c.tags);
        EXPECT_EQ(a->count(QStringLiteral("SELECT COUNT(*) FROM sync_deletions")), 0);
    }
}
