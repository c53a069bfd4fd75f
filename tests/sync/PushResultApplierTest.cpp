/*
 * Feeds made-up server answers for a pushed batch into the result applier and checks what the
 * local database then holds. Most tests follow one path: insert rows in a pending state, collect
 * them into a batch, hand the batch and a JSON object of answers keyed by row id to the applier,
 * then read version and state back by SQL. The batch is a snapshot, so a change made between
 * collecting and applying stands for an edit during the push. Rows and the fixture's conflict and
 * notice lists are the state shared between steps. The last test covers the tally of answers and
 * needs no database.
 */
#include "SyncStoreFixture.h"

#include "store/NoteRepository.h"
#include "store/TagRepository.h"
#include "sync/PushResultApplier.h"
#include "sync/SyncChangeCollector.h"
#include "sync/SyncException.h"

namespace {

// Common steps for the push tests. State 0 means in step with the server, 1 a row the server has
// not seen and 2 a changed row; attachments use 10 to 12 instead.
class PushResultTest : public SyncStoreFixture
{
protected:
    // Folders already present would otherwise enter each collected batch beside the rows a test
    // inserts.
    void SetUp() override { t.exec(QStringLiteral("UPDATE folders SET sync_state = 0")); }

    // Reads the pending rows at the moment of the call. A test of an edit in flight must keep the
    // returned batch and change the database before apply().
    PushBatch collect() { return SyncChangeCollector::buildBatchPayload(SyncChangeCollector(db()).collectLocalChanges()); }

    // Builds a new applier for each call, so nothing passes from one call to the next except the
    // database, the merged tag ids and the fixture's two lists.
    int apply(const PushBatch &batch, const SyncJson &results)
    {
        return PushResultApplier(db(), &t.mergedTagIds(), conflicts, notices).applyPushResults(batch, results);
    }

    static SyncJson ok(qint64 version) { return {{"status", "ok"}, {"version", version}}; }
    // Used for "conflict" and "delete_rejected", where the applier needs the server's row to
    // decide what the local one becomes.
    static SyncJson withServer(const char *status, qint64 version, SyncJson server)
    {
        return {{"status", status}, {"version", version}, {"server", std::move(server)}};
    }
    // Lets one SELECT join several columns with '/' and check them together. A NULL in any joined
    // column makes the whole result NULL, which arrives here as an empty string.
    QString text(const QString &sql, const QVariantList &args = {}) { return value(sql, args).toString(); }
};

} // namespace

TEST_F(PushResultTest, ConfirmedRowsAreSyncedUnlessEditedSinceCollection)
{
    t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("一"), 1, QStringLiteral("a"), 1000, 1000);
    t.insertNote(ids::n2, ids::defaultNotebook, QStringLiteral("二"), 2, QStringLiteral("b"), 1000, 1000);
    t.insertNotebook(ids::f1, QStringLiteral("本"), 1);
    t.insertTag(ids::t1, QStringLiteral("签"), 2);
    // Holds n2 as it was at time 1000 with content b. Collecting after the edit would put b2 in
    // the batch, and the answer would then rightly confirm it.
    const PushBatch batch = collect();
    // n2 is edited while the batch is on its way.
    t.exec(QStringLiteral("UPDATE notes SET content = 'b2', updated_at = 1001 WHERE id = ?"), {ids::n2});
    apply(batch, {{s(ids::n1), ok(11)}, {s(ids::n2), ok(12)}, {s(ids::f1), ok(13)}, {s(ids::t1), ok(14)}});
    EXPECT_EQ(text(QStringLiteral("SELECT version || '/' || sync_state FROM notes WHERE id = ?"), {ids::n1}), "11/0");
    // The answer covers the collected content, not b2, so the new version 12 is stored while state
    // 2 stays and the edit goes out with the next push.
    EXPECT_EQ(text(QStringLiteral("SELECT version || '/' || sync_state FROM notes WHERE id = ?"), {ids::n2}), "12/2");
    EXPECT_EQ(text(QStringLiteral("SELECT version || '/' || sync_state FROM folders WHERE id = ?"), {ids::f1}), "13/0");
    EXPECT_EQ(text(QStringLiteral("SELECT version || '/' || sync_state FROM tags WHERE id = ?"), {ids::t1}), "14/0");
}

TEST_F(PushResultTest, RejectedNotebookTakesANewerServerCopyOrStaysPending)
{
    // Both notebooks are refused, and the time stamps decide. The server's copies are stamped
    // 2000: f1 is older and takes its copy, f2 is moved to 3000 and keeps its own title.
    t.insertNotebook(ids::f1, QStringLiteral("本地"), 2);
    t.insertNotebook(ids::f2, QStringLiteral("本地二"), 2);
    t.exec(QStringLiteral("UPDATE folders SET updated_at = 3000 WHERE id = ?"), {ids::f2});
    SyncJson newer = serverFolder(ids::f1, QStringLiteral("服务器笔记本"), 8, 2000);
    newer["parent_id"] = s(ids::f2);
    apply(collect(), {{s(ids::f1), withServer("conflict", 8, newer)},
                      {s(ids::f2), withServer("conflict", 9, serverFolder(ids::f2, QStringLiteral("旧"), 9, 2000))}});
    // The whole row has to follow the server, including the derived title_pinyin: 服务器笔记本 gives
    // fwqbjb, the first letter of each syllable. Left alone, it would still describe the old
    // title.
    EXPECT_EQ(text(QStringLiteral("SELECT title || '/' || title_pinyin || '/' || parent_id || '/' || sync_state || '/' "
                                  "|| version || '/' || updated_at FROM folders WHERE id = ?"),
                   {ids::f1}),
              QStringLiteral("服务器笔记本/fwqbjb/00000000000000f2/0/8/2000"));
    // Title and state 2 survive, but version 9 is taken over from the answer all the same.
    EXPECT_EQ(text(QStringLiteral("SELECT title || '/' || sync_state || '/' || version FROM folders WHERE id = ?"),
                   {ids::f2}),
              QStringLiteral("本地二/2/9"));
}

// A server copy of the same time as the local one is no newer: the local edit stays to be pushed.
TEST_F(PushResultTest, RejectedNotebookOrTagOfTheSameTimeStaysChanged)
{
    t.insertNotebook(ids::f1, QStringLiteral("本地"), 2);
    t.insertTag(ids::t1, QStringLiteral("本地签"), 2);
    // The local rows carry time 1000 too, so neither copy wins. Versions 8 and 9 are stored
    // without touching the names or the pending state.
    apply(collect(), {{s(ids::f1), withServer("conflict", 8, serverFolder(ids::f1, QStringLiteral("服务器"), 8, 1000))},
                      {s(ids::t1), withServer("conflict", 9, serverTag(ids::t1, QStringLiteral("服务器签"), 9, 1000))}});
    EXPECT_EQ(text(QStringLiteral("SELECT title || '/' || sync_state || '/' || version FROM folders WHERE id = ?"),
                   {ids::f1}),
              QStringLiteral("本地/2/8"));
    EXPECT_EQ(text(QStringLiteral("SELECT name || '/' || sync_state || '/' || version FROM tags WHERE id = ?"), {ids::t1}),
              QStringLiteral("本地签/2/9"));
}

// The server's name for a tag may be one another local tag holds; the unique name index must
// not fail the whole batch.
TEST_F(PushResultTest, RejectedTagRenamedToALocalNameMergesInsteadOfFailing)
{
    t.insertTag(ids::t2, QStringLiteral("旧名"), 1);
    t.insertTag(ids::t1, QStringLiteral("新名"), 0);
    t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("一"), 0);
    t.insertNoteTag(ids::n1, ids::t2, 0);
    // Time 9000 makes the server's copy win, which would rename t2 to 新名 while t1 already holds
    // that name. The two become one tag, and the link from n1 to t2 must move to t1 rather than
    // vanish.
    apply(collect(), {{s(ids::t2), withServer("conflict", 5, serverTag(ids::t2, QStringLiteral("新名"), 5, 9000))}});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE name = '新名'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE note_id = ? AND tag_id = ?"), {ids::n1, ids::t1}),
              1);
}

// A link held for a note deletion follows its tag when the server's name merges that tag into
// another: the refused deletion brings the link back under the kept tag.
TEST_F(PushResultTest, HeldLinkOfAMergedTagComesBackUnderTheKeptTag)
{
    t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("一"), 0, QStringLiteral("正文"), 1000, 1000);
    t.insertTag(ids::t1, QStringLiteral("甲"), 0);
    t.insertTag(ids::t2, QStringLiteral("乙"), 2);
    t.insertNoteTag(ids::n1, ids::t2, 0, 3);
    // Removes the note and sets its synced link to t2 aside as a held row in sync_deletions, next
    // to the note's own tombstone.
    NoteRepository(db()).deleteNote(ids::n1);
    // One batch carries both answers: t2 takes the name 甲 and is merged into t1, and the deletion
    // of n1 is refused. If the held row still named t2, bringing it back would make a link to a
    // tag that is gone.
    apply(collect(), {{s(ids::t2), withServer("conflict", 5, serverTag(ids::t2, QStringLiteral("甲"), 5, 9000))},
                      {s(ids::n1), withServer("delete_rejected", 6, serverNote(ids::n1, QStringLiteral("正文"), 6, 9000))}});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE id = ?"), {ids::t2}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE note_id = ? AND tag_id = ?"), {ids::n1, ids::t1}),
              1);
    // No held link is left; the server still holds the merged-away tag, whose deletion is pushed.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_deletions")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_deletions WHERE item_type = 'tag' AND item_uuid = ?"),
                    {ids::t2}),
              1);
}

TEST_F(PushResultTest, NoteConflictInPushIsMergedAndABadServerCopyFailsTheBatch)
{
    t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("我的"), 2, QStringLiteral("x\nmine"));
    const PushBatch batch = collect();
    EXPECT_EQ(apply(batch, {{s(ids::n1), withServer("conflict", 6, serverNote(ids::n1, QStringLiteral("x\ntheirs"), 6))}}),
              1);
    // The merge keeps the shared line x once, then marks the server's line with #-- and the local
    // one with #++, so neither side's text is lost.
    EXPECT_EQ(text(QStringLiteral("SELECT content FROM notes WHERE id = ?"), {ids::n1}),
              QStringLiteral("x\n#--theirs\n#++mine\n"));
    ASSERT_EQ(conflicts.size(), 1);
    EXPECT_EQ(conflicts[0].phase, QStringLiteral("push"));

    // The copy is built around y and then has its content alone changed to z, so its fields no
    // longer agree. The applier must throw instead of storing it or passing over the entry.
    SyncJson bad = serverNote(ids::n1, QStringLiteral("y"), 7);
    bad["content"] = "z";
    EXPECT_THROW(apply(batch, {{s(ids::n1), withServer("conflict", 7, bad)}}), SyncIntegrityException);
}

TEST_F(PushResultTest, BindingsAreConfirmedOrDroppedWhenTheServerDeletedThem)
{
    t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("一"), 0);
    t.insertTag(ids::t1, QStringLiteral("甲"), 0);
    t.insertTag(ids::t2, QStringLiteral("乙"), 0);
    t.insertTag(ids::t3, QStringLiteral("丙"), 0);
    t.insertNoteTag(ids::n1, ids::t1, 1);
    t.insertNoteTag(ids::n1, ids::t2, 1);
    t.insertNoteTag(ids::n1, ids::t3, 1);
    // Links have no id of their own, so their answers are keyed by note id, a bar and tag id. The
    // true passed for t2 marks the server's link as deleted, and the local one is dropped. For t3
    // the server holds a live link, which is what the push wanted, so the conflict ends as synced
    // with version 6.
    apply(collect(), {{s(ids::n1 + u'|' + ids::t1), ok(4)},
                      {s(ids::n1 + u'|' + ids::t2), withServer("conflict", 5, serverLink(ids::n1, ids::t2, 5, true))},
                      {s(ids::n1 + u'|' + ids::t3), withServer("conflict", 6, serverLink(ids::n1, ids::t3, 6, false))}});
    EXPECT_EQ(text(QStringLiteral("SELECT version || '/' || sync_state FROM note_tags WHERE tag_id = ?"), {ids::t1}), "4/0");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE tag_id = ?"), {ids::t2}), 0);
    EXPECT_EQ(text(QStringLiteral("SELECT version || '/' || sync_state FROM note_tags WHERE tag_id = ?"), {ids::t3}), "6/0");
}

// Remove a tag, push, and add it again before the result arrives: the link stays and is pushed
// again as a binding.
TEST_F(PushResultTest, ConfirmedUnbindNeverDeletesALinkAddedAgain)
{
    t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("一"), 0);
    t.insertTag(ids::t1, QStringLiteral("甲"), 0);
    t.insertNoteTag(ids::n1, ids::t1, 0, 3);
    NoteRepository notes(db());
    // The link was synced at version 3, so taking it away has to be told to the server and shows
    // up as an unbinding in the batch.
    notes.setNoteTags(ids::n1, {});
    const PushBatch batch = collect();
    ASSERT_EQ(batch.unbindings.size(), 1);
    notes.setNoteTags(ids::n1, {QStringLiteral("甲")});

    // The key looks the same for a binding and an unbinding; the batch is what tells that this ok
    // confirms the removal.
    apply(batch, {{s(ids::n1 + u'|' + ids::t1), ok(9)}});
    // State 1 and not 0: the server has just dropped its link, so the one added again is new to
    // it.
    EXPECT_EQ(text(QStringLiteral("SELECT sync_state FROM note_tags WHERE note_id = ? AND tag_id = ?"), {ids::n1, ids::t1}),
              "1");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_deletions")), 0);
    const PushBatch next = collect();
    EXPECT_EQ(next.bindings, QList<NoteTagPair>{NoteTagPair(ids::n1, ids::t1)});
    EXPECT_TRUE(next.unbindings.isEmpty());
}

TEST_F(PushResultTest, RejectedUnbindPutsTheLinkBack)
{
    t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("一"), 0);
    t.insertTag(ids::t1, QStringLiteral("甲"), 0);
    t.insertNoteTag(ids::n1, ids::t1, 0, 3);
    NoteRepository(db()).setNoteTags(ids::n1, {});
    // A refused removal restores the link from the server's copy with version 7 as synced, and
    // clears its tombstone so that the removal is not sent again.
    apply(collect(), {{s(ids::n1 + u'|' + ids::t1), withServer("delete_rejected", 7, serverLink(ids::n1, ids::t1, 7))}});
    EXPECT_EQ(text(QStringLiteral("SELECT version || '/' || sync_state FROM note_tags WHERE note_id = ? AND tag_id = ?"),
                   {ids::n1, ids::t1}),
              "7/0");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_deletions")), 0);
}

TEST_F(PushResultTest, AttachmentResultsSetTheFileStepAndConfineTheServerPath)
{
    t.insertResource(ids::r1, QStringLiteral("attachment/1_1/a.png"), 10);
    t.insertResource(ids::r2, QStringLiteral("attachment/1_1/b.png"), 10);
    t.insertResource(QStringLiteral("00000000000000c3"), QStringLiteral("attachment/1_1/c.png"), 10);
    t.insertResource(QStringLiteral("00000000000000c0"), QStringLiteral("attachment/9_9/taken.png"), 0);
    // The path given for c3 starts with attachment/ but its two .. steps lead out of that folder,
    // so looking at the prefix alone would not be enough to turn it down.
    apply(collect(),
          {{s(ids::r1), ok(3)},
           {s(ids::r2), withServer("conflict", 4, serverResource(ids::r2, QStringLiteral("attachment/2_2/srv.png"), 4, 99))},
           {"00000000000000c3",
            withServer("conflict", 5, serverResource(ids::r2, QStringLiteral("attachment/../../etc/x"), 5))}});
    // An accepted attachment row goes from 10 to 11, not to 0, as its file still has a step to go.
    EXPECT_EQ(text(QStringLiteral("SELECT version || '/' || sync_state FROM resources WHERE id = ?"), {ids::r1}), "3/11");
    // Taking the server's copy replaces the path in both filename and file_path along with the
    // size, and leads to state 12 where an accepted row gets 11.
    EXPECT_EQ(text(QStringLiteral("SELECT filename || '|' || file_path || '|' || file_size || '|' || sync_state "
                                  "FROM resources WHERE id = ?"),
                   {ids::r2}),
              QStringLiteral("attachment/2_2/srv.png|attachment/2_2/srv.png|99|12"));
    // The unsafe path is not taken; the row stays for the next push.
    EXPECT_EQ(text(QStringLiteral("SELECT file_path || '|' || sync_state FROM resources WHERE id = '00000000000000c3'")),
              QStringLiteral("attachment/1_1/c.png|10"));
    ASSERT_EQ(notices.size(), 1);

    // A server path that another local attachment holds merges the two instead of failing.
    t.exec(QStringLiteral("UPDATE resources SET sync_state = 10 WHERE id = ?"), {ids::r1});
    notices.clear();
    // The first round left r1 at 11, so it was set back to 10 to be collected again. The path it
    // is now given belongs to the row inserted above with state 0.
    apply(collect(),
          {{s(ids::r1), withServer("conflict", 6, serverResource(ids::r1, QStringLiteral("attachment/9_9/taken.png"), 6))}});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM resources WHERE file_path = 'attachment/9_9/taken.png'")), 1);
}

TEST_F(PushResultTest, TombstonesGoOnlyWhenTheServerAnsweredAndRejectedDeletionsComeBack)
{
    // The tombstones are written straight into the table with no note rows behind them, so n2 can
    // come back from the server's copy alone.
    for (const QString &id : {ids::n1, ids::n2, ids::n3})
        t.exec(QStringLiteral("INSERT INTO sync_deletions (item_type, item_uuid, deleted_at) VALUES ('note', ?, 500)"),
               {id});
    // Must exist before apply() to catch the line it logs.
    CapturedLog log;
    // n3 gets no entry. Silence is not consent: its tombstone stays and is the 1 counted in the
    // log line.
    apply(collect(), {{s(ids::n1), ok(4)},
                      {s(ids::n2), withServer("delete_rejected", 5, serverNote(ids::n2, QStringLiteral("还在"), 5, 900))}});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_deletions")), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT item_uuid FROM sync_deletions")).toString(), ids::n3);
    EXPECT_TRUE(log.contains(QStringLiteral("[Sync] 1 条删除未被服务器确认，保留墓碑待下轮重试")));
    // The note whose deletion was refused is back from the server's copy.
    EXPECT_EQ(text(QStringLiteral("SELECT content || '/' || sync_state || '/' || version FROM notes WHERE id = ?"),
                   {ids::n2}),
              QStringLiteral("还在/0/5"));
}

// Deleting a synced note or tag holds its synced links until the server settles the deletion:
// a refused deletion brings them back with the row, an accepted one releases them, no answer
// keeps them for the retry.
namespace {

// One answer to a deletion and where the deleted row's two synced links must end up: 2 and 0 when
// they are back, 0 and 0 when they are released, 0 and 2 when they are still held.
struct HeldLinksCase
{
    // Becomes the last part of the test's name, so it must be unique and hold just letters, digits
    // or underscores.
    const char *name;
    bool tagDeleted; // else the note
    const char *status; // nullptr: no result entry
    qint64 linksAfter;  // synced links of the deleted row
    qint64 heldAfter;
};

// GoogleTest finds this through the namespace of its argument, so it has to stay in the same one
// as the struct. Without it a failure would print the case as raw bytes.
void PrintTo(const HeldLinksCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes the parameter interface alone because the fixture already derives from the GoogleTest base
// class; TestWithParam would bring in that base a second time.
class HeldLinksTest : public PushResultTest, public ::testing::WithParamInterface<HeldLinksCase>
{
};

} // namespace

TEST_P(HeldLinksTest, FollowTheServersAnswer)
{
    const HeldLinksCase &c = GetParam();
    t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("一"), 0, QStringLiteral("正文"), 1000, 1000);
    t.insertNote(ids::n2, ids::defaultNotebook, QStringLiteral("二"), 0, QStringLiteral("正文"), 1000, 1000);
    t.insertTag(ids::t1, QStringLiteral("甲"), 0);
    t.insertTag(ids::t2, QStringLiteral("乙"), 0);
    t.insertTag(ids::t3, QStringLiteral("新"), 1);
    // The three synced links are laid out so that both kinds of deletion touch two of them: n1 has
    // t1 and t2, and t1 has n1 and n2. One set of expected numbers then serves both.
    t.insertNoteTag(ids::n1, ids::t1, 0, 3);
    t.insertNoteTag(ids::n1, ids::t2, 0, 3);
    t.insertNoteTag(ids::n2, ids::t1, 0, 3);
    t.insertNoteTag(ids::n1, ids::t3, 1);          // never pushed: the server has no such link
    t.insertNoteTag(ids::n1, ids::conflictTag, 0); // local only
    const QString id = c.tagDeleted ? ids::t1 : ids::n1;
    // The note query leaves out one tag id because the local-only link also has state 0 and would
    // be counted. The link to t3 has state 1 and drops out by itself.
    const QString linksOf = c.tagDeleted
        ? QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE tag_id = ? AND sync_state = 0")
        : QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE note_id = ? AND sync_state = 0 AND tag_id != "
                         "'0000000000000000'");
    const QString held = QStringLiteral("SELECT COUNT(*) FROM sync_deletions WHERE item_type = 'note_tag_held'");
    if (c.tagDeleted)
        TagRepository(db(), &t.mergedTagIds()).deleteTag(id);
    else
        NoteRepository(db()).deleteNote(id);
    // The deletion itself moves the links, before any push: none is left in note_tags as synced,
    // and two are held.
    ASSERT_EQ(count(linksOf, {id}), 0);
    ASSERT_EQ(count(held), 2);

    const PushBatch batch = collect();
    EXPECT_EQ(batch.tombstoneIds.size(), 1); // held links are never sent
    EXPECT_TRUE(batch.unbindings.isEmpty());
    // Stays empty when the status is null, which stands for a server that did not answer this
    // deletion.
    SyncJson results = SyncJson::object();
    if (c.status) {
        // An ok carries a server copy here as well, and the expected 0 shows that it must not
        // bring the links back.
        results[s(id)] = c.tagDeleted ? withServer(c.status, 5, serverTag(id, QStringLiteral("甲"), 5, 9000))
                                      : withServer(c.status, 5, serverNote(id, QStringLiteral("正文"), 5, 9000));
    }
    apply(batch, results);
    EXPECT_EQ(count(linksOf, {id}), c.linksAfter);
    EXPECT_EQ(count(held), c.heldAfter);
    // Whatever the answer, no link may name a missing note or tag. This also covers the unpushed
    // and local-only links, which are never held and have to go with the note.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags nt WHERE NOT EXISTS (SELECT 1 FROM notes n WHERE "
                                   "n.id = nt.note_id) OR NOT EXISTS (SELECT 1 FROM tags g WHERE g.id = nt.tag_id)")),
              0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HeldLinksTest,
    ::testing::Values(HeldLinksCase{"NoteDeletionRefused", false, "delete_rejected", 2, 0},
                      HeldLinksCase{"NoteDeletionAccepted", false, "ok", 0, 0},
                      HeldLinksCase{"NoteDeletionUnanswered", false, nullptr, 0, 2},
                      HeldLinksCase{"TagDeletionRefused", true, "delete_rejected", 2, 0},
                      HeldLinksCase{"TagDeletionAccepted", true, "ok", 0, 0},
                      HeldLinksCase{"TagDeletionUnanswered", true, nullptr, 0, 2}),
    [](const ::testing::TestParamInfo<HeldLinksCase> &info) { return std::string(info.param.name); });

TEST(PushTally, CountsStatusesAndLogsShortenedEntries)
{
    SyncJson list = SyncJson::array();
    for (int i = 0; i < 51; ++i)
        list.push_back(i);
    // One entry for each way through the tally: a is counted but not logged, b is a conflict, and
    // c, d and f make the 3 others, f because it has no status. The entry e is no object, so it is
    // neither counted nor logged.
    const SyncJson results{{"a", {{"status", "ok"}}},
                           {"b", {{"status", "conflict"}, {"version", 2}}},
                           {"c", {{"status", "delete_rejected"}, {"items", list}}},
                           {"d", {{"status", "error"}, {"message", std::string(3000, 'm')}}},
                           {"e", "not an object"},
                           {"f", SyncJson::object()}};
    QStringList lines;
    const PushTally tally = tallyPushResults(results, lines);
    EXPECT_EQ(tally.ok, 1);
    EXPECT_EQ(tally.conflict, 1);
    EXPECT_EQ(tally.other, 3);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("push 冲突 b: {\"status\":\"conflict\",\"version\":2}"));
    // A long array is logged as its length alone. The keys keep the order in which they were
    // added, status before items.
    EXPECT_EQ(lines[1], QStringLiteral("push 异常 c: {\"status\":\"delete_rejected\",\"items\":\"[51 项]\"}"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("push 异常 d: {\"status\":\"error\"")));
    // The length given is that of the full text before the cut: 28 characters up to the message
    // value, 3002 for the 3000 letters with their quotes and 1 for the closing brace make 3031.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("...(截断, 共 3031 字符)")));
    EXPECT_EQ(lines[3], QStringLiteral("push 异常 f: {}"));
}
