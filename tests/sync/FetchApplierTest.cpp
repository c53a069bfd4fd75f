/*
 * Applies hand-made server rows to a test database and checks what the local rows become. For
 * notes the local state, the versions and the contents decide; for notebooks and tags an unpushed
 * local change is weighed by its updated_at. In these rows state 0 is synced, 1 is new here, 2 is
 * changed here and 3 is a conflicted note. Tests usually build a ServerChanges window, pass it to
 * apply and query the tables; several windows in one test stand for the steps of a longer sync.
 * Refused rows show up as notices.
 */
#include "SyncStoreFixture.h"

#include "store/NoteRepository.h"
#include "store/ResourceRepository.h"
#include "store/StatementCache.h"
#include "store/Tombstones.h"
#include "sync/FetchApplier.h"
#include "sync/SyncException.h"

namespace {

// Shared base of the tests here. The conflict and notice lists belong to the fixture, so they
// collect the results of several apply calls within one test.
class FetchTest : public SyncStoreFixture
{
protected:
    // A new applier is made for each call. What passes from one window to the next is the
    // database, the merged tag ids and the two lists, not the applier's own state.
    FetchApplier applier() { return FetchApplier(db(), &t.mergedTagIds(), conflicts, notices); }

    // Takes the changes by value, so a test can apply the same window twice. The result is the
    // number of conflicts.
    int apply(ServerChanges changes) { return applier().applyFetchedChanges(changes); }

    static ServerChanges notes(std::initializer_list<SyncJson> rows)
    {
        ServerChanges c;
        for (const SyncJson &r : rows)
            c.notes.push_back(r);
        return c;
    }

    // The defaults describe a missing row; a test has to look at exists before the other fields
    // mean anything.
    struct NoteRow
    {
        bool exists = false;
        int state = 0;
        qint64 version = 0;
        QString content;
        QString title;
    };

    NoteRow note(const QString &id)
    {
        NoteRow r;
        // This query also tells whether the row exists, so the others run only when there is
        // something to read.
        const auto state = t.scalar(QStringLiteral("SELECT sync_state FROM notes WHERE id = ?"), {id});
        if (!state)
            return r;
        r.exists = true;
        r.state = state->toInt();
        r.version = value(QStringLiteral("SELECT version FROM notes WHERE id = ?"), {id}).toLongLong();
        r.content = value(QStringLiteral("SELECT content FROM notes WHERE id = ?"), {id}).toString();
        r.title = value(QStringLiteral("SELECT title FROM notes WHERE id = ?"), {id}).toString();
        return r;
    }
};

// ---- Notes: the decision matrix ----

struct NoteCase
{
    const char *name;
    // Together with the next three fields this describes the note on the device; without a state
    // they are ignored and nothing is inserted.
    std::optional<int> localState; // none: no local row
    qint64 localVersion;
    const char *localContent;
    qint64 localUpdatedAt;
    // For a deletion the serverUpdatedAt below also serves as the time of the deletion.
    bool serverDeleted;
    qint64 serverVersion;
    const char *serverContent;
    qint64 serverUpdatedAt;
    // Expected
    bool exists;
    int state;
    qint64 version;
    const char *content; // nullptr: the merged conflict text
    int conflicts;
};

// The fixture is already a googletest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in that base a second time.
class NoteDecision : public FetchTest, public ::testing::WithParamInterface<NoteCase>
{
};

TEST_P(NoteDecision, AppliesTheServerRowAsTheTableSays)
{
    const NoteCase &c = GetParam();
    if (c.localState) {
        t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("本地"), *c.localState,
                     QString::fromUtf8(c.localContent), 1000, c.localUpdatedAt);
        // The insert helper is not given a version, so it is set afterwards.
        t.exec(QStringLiteral("UPDATE notes SET version = ? WHERE id = ?"), {c.localVersion, ids::n1});
    }
    SyncJson row = serverNote(ids::n1, QString::fromUtf8(c.serverContent), c.serverVersion, c.serverUpdatedAt);
    if (c.serverDeleted)
        row = deleted(row, c.serverUpdatedAt);
    EXPECT_EQ(apply(notes({row})), c.conflicts);
    const NoteRow r = note(ids::n1);
    // When the row is expected to be gone there are no values to compare, and the test ends after
    // this check.
    ASSERT_EQ(r.exists, c.exists);
    if (!c.exists)
        return;
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.version, c.version);
    // Without a fixed text the merge is computed from the case: "他的" against "我的" gives "#--他的",
    // then "#++我的", each on its own line.
    if (c.content)
        EXPECT_EQ(r.content, QString::fromUtf8(c.content));
    else
        EXPECT_EQ(r.content, QStringLiteral("#--") + QString::fromUtf8(c.serverContent) + QStringLiteral("\n#++")
                                 + QString::fromUtf8(c.localContent) + u'\n');
    EXPECT_EQ(conflicts.size(), c.conflicts);
}

// An edit at version 4 stays pending while the server is also at 4; at server version 5 it
// conflicts if the contents differ and is settled if they are equal. A deletion compares times: a
// local edit from 5000 outlives one from 3000 and takes version 6, an edit from 1000 does not.
// Times do not help a synced row, which goes even with a local time of 9000 against 2000. A
// conflicted note ignores a newer server copy and keeps its version 2.
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteDecision,
    ::testing::Values(
        NoteCase{"NewRowIsInserted", std::nullopt, 0, "", 0, false, 3, "新", 2000, true, 0, 3, "新", 0},
        NoteCase{"DeletionOfUnknownRowIsNothing", std::nullopt, 0, "", 0, true, 3, "", 2000, false, 0, 0, "", 0},
        NoteCase{"SyncedRowTakesServerCopy", 0, 1, "旧", 1000, false, 2, "新", 2000, true, 0, 2, "新", 0},
        NoteCase{"SyncedRowIsDeleted", 0, 1, "旧", 9000, true, 2, "", 2000, false, 0, 0, "", 0},
        NoteCase{"EditAtSameVersionIsKept", 2, 4, "我的", 1000, false, 4, "他的", 2000, true, 2, 4, "我的", 0},
        NoteCase{"EditBehindWithOtherContentConflicts", 2, 4, "我的", 1000, false, 5, "他的", 2000, true, 3, 5,
                 nullptr, 1},
        NoteCase{"EditBehindWithEqualContentIsSynced", 2, 4, "同", 1000, false, 5, "同", 2000, true, 0, 5, "同", 0},
        NoteCase{"NeverPushedConflicts", 1, 0, "我的", 1000, false, 3, "他的", 2000, true, 3, 3, nullptr, 1},
        NoteCase{"ConflictedNoteIsNotTouched", 3, 2, "#--a", 1000, false, 9, "b", 2000, true, 3, 2, "#--a", 0},
        NoteCase{"LaterLocalEditSurvivesDeletion", 2, 4, "我的", 5000, true, 6, "", 3000, true, 2, 6, "我的", 0},
        NoteCase{"EarlierLocalEditIsDeleted", 2, 4, "我的", 1000, true, 6, "", 3000, false, 0, 0, "", 0},
        NoteCase{"ConflictedNoteNewerThanDeletionStays", 3, 4, "#--a", 5000, true, 6, "", 3000, true, 3, 6, "#--a",
                 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The good row comes first in the window, so its absence afterwards shows that one bad digest
// keeps the whole window out, not just the rows from the bad one on.
TEST_F(FetchTest, ServerNoteWithBadHashFailsTheWindowAndWritesNothing)
{
    SyncJson bad = serverNote(ids::n2, QStringLiteral("改过"), 2);
    // Changed after the row was built, so the digest still belongs to the old text.
    bad["content"] = "被篡改";
    EXPECT_THROW(apply(notes({serverNote(ids::n1, QStringLiteral("好"), 1), bad})), SyncIntegrityException);
    EXPECT_FALSE(note(ids::n1).exists);
}

// ---- Notebooks and tags ----

struct RowCase
{
    const char *name;
    std::optional<int> localState;
    qint64 localUpdatedAt;
    bool serverDeleted;
    qint64 serverUpdatedAt;
    // Only the notebook test reads this; the tag test adds a linked note whenever there is a local
    // tag.
    bool withNote; // a note still in the notebook
    // Expected
    bool exists;
    const char *title; // the title or name kept
    int state;
};

class NotebookDecision : public FetchTest, public ::testing::WithParamInterface<RowCase>
{
};

// Runs one case of the table on a notebook: local row, optional note inside it, server row, then
// the settling of deletions.
TEST_P(NotebookDecision, AppliesTheServerNotebookAsTheTableSays)
{
    const RowCase &c = GetParam();
    if (c.localState) {
        t.insertNotebook(ids::f1, QStringLiteral("本地"), *c.localState);
        // The time is set by SQL because it decides the outcome for an edited notebook and the
        // insert call does not pass one.
        t.exec(QStringLiteral("UPDATE folders SET updated_at = ? WHERE id = ?"), {c.localUpdatedAt, ids::f1});
    }
    if (c.withNote)
        t.insertNote(ids::n1, ids::f1, QStringLiteral("笔记"), 0);
    // Version 7 is expected in every surviving row, even where the local title is kept, so that
    // the next push builds on what the server has.
    SyncJson row = serverFolder(ids::f1, QStringLiteral("服务器"), 7, c.serverUpdatedAt);
    if (c.serverDeleted)
        row = deleted(row, c.serverUpdatedAt);
    ServerChanges changes;
    changes.folders.push_back(row);
    apply(changes);
    // A deletion is settled once the fetch has ended, as the run does.
    settleNotebookDeletions(db());
    // Read after the deletions are settled. Before that step it is still open whether a notebook
    // deleted by the server has to stay for its notes.
    const auto state = t.scalar(QStringLiteral("SELECT sync_state FROM folders WHERE id = ?"), {ids::f1});
    ASSERT_EQ(state.has_value(), c.exists);
    if (!c.exists)
        return;
    EXPECT_EQ(state->toInt(), c.state);
    EXPECT_EQ(value(QStringLiteral("SELECT title FROM folders WHERE id = ?"), {ids::f1}).toString(),
              QString::fromUtf8(c.title));
    EXPECT_EQ(value(QStringLiteral("SELECT version FROM folders WHERE id = ?"), {ids::f1}).toInt(), 7);
}

// With the server at 2000, an edit from 3000 keeps its title and stays at 2, one from 1000 is
// replaced. A synced notebook takes the server's title even with a local time of 5000. A deleted
// notebook that still holds a note stays and goes to 2, so that it is pushed and exists on the
// server again; an empty one goes.
INSTANTIATE_TEST_SUITE_P(
    Notebooks, NotebookDecision,
    ::testing::Values(RowCase{"NewIsInserted", std::nullopt, 0, false, 2000, false, true, "服务器", 0},
                      RowCase{"SyncedTakesServer", 0, 5000, false, 2000, false, true, "服务器", 0},
                      RowCase{"OlderEditTakesServer", 2, 1000, false, 2000, false, true, "服务器", 0},
                      RowCase{"NewerEditIsKeptAndPending", 2, 3000, false, 2000, false, true, "本地", 2},
                      RowCase{"DeletedWithNotesStaysAndIsPushedAgain", 0, 1000, true, 2000, true, true, "本地", 2},
                      RowCase{"DeletedWithoutNotesGoes", 0, 1000, true, 2000, false, false, "", 0},
                      RowCase{"NewerEditSurvivesDeletion", 2, 3000, true, 2000, false, true, "本地", 2}),
    [](const auto &info) { return std::string(info.param.name); });

class TagDecision : public FetchTest, public ::testing::WithParamInterface<RowCase>
{
};

// The same checks for a tag, with one more concern: the links between the tag and its notes must
// survive or disappear together with it.
TEST_P(TagDecision, AppliesTheServerTagAsTheTableSays)
{
    const RowCase &c = GetParam();
    if (c.localState) {
        t.insertTag(ids::t1, QStringLiteral("本地"), *c.localState);
        t.exec(QStringLiteral("UPDATE tags SET updated_at = ? WHERE id = ?"), {c.localUpdatedAt, ids::t1});
        t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("笔记"), 0);
        // A synced link gives the deletion cases something to remove and the surviving ones
        // something to keep.
        t.insertNoteTag(ids::n1, ids::t1, 0);
    }
    SyncJson row = serverTag(ids::t1, QStringLiteral("服务器"), 7, c.serverUpdatedAt);
    if (c.serverDeleted)
        row = deleted(row, c.serverUpdatedAt);
    ServerChanges changes;
    changes.tags.push_back(row);
    apply(changes);
    const auto state = t.scalar(QStringLiteral("SELECT sync_state FROM tags WHERE id = ?"), {ids::t1});
    ASSERT_EQ(state.has_value(), c.exists);
    // One link is expected when a local tag was there and survived. A tag that is new from the
    // server has no link, and a deleted tag must not leave one behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE tag_id = ?"), {ids::t1}),
              c.exists && c.localState ? 1 : 0);
    if (!c.exists)
        return;
    EXPECT_EQ(state->toInt(), c.state);
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM tags WHERE id = ?"), {ids::t1}).toString(),
              QString::fromUtf8(c.title));
}

// "NewerEditIsKept" starts at state 1 and ends at 2: the server turned out to have this id
// already, so the tag is no longer new but changed.
INSTANTIATE_TEST_SUITE_P(Tags, TagDecision,
                         ::testing::Values(RowCase{"NewIsInserted", std::nullopt, 0, false, 2000, false, true, "服务器", 0},
                                           RowCase{"SyncedTakesServer", 0, 5000, false, 2000, false, true, "服务器", 0},
                                           RowCase{"NewerEditIsKept", 1, 3000, false, 2000, false, true, "本地", 2},
                                           RowCase{"DeletedGoesWithLinks", 0, 1000, true, 2000, false, false, "", 0},
                                           RowCase{"NewerEditSurvivesDeletion", 2, 3000, true, 2000, false, true,
                                                   "本地", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// The default notebook and the conflict tag are fixed rows. Deletions of them from the server are
// ignored even with a late time, and so is a new name for the conflict tag.
TEST_F(FetchTest, FixedRowsIgnoreServerDeletionsAndTheConflictTagIsOurOwn)
{
    ServerChanges c;
    c.folders.push_back(deleted(serverFolder(ids::defaultNotebook, QStringLiteral("x"), 3), 9000));
    c.tags.push_back(deleted(serverTag(ids::conflictTag, QStringLiteral("冲突"), 3), 9000));
    c.tags.push_back(serverTag(ids::conflictTag, QStringLiteral("改名"), 4));
    apply(c);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM folders WHERE id = ?"), {ids::defaultNotebook}), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM tags WHERE id = ?"), {ids::conflictTag}).toString(),
              QStringLiteral("冲突"));
}

// Two tags with one name become one. Three windows show which id survives: the smaller one when
// the server knows both, and the server's when the local tag was never pushed.
TEST_F(FetchTest, SameNameTagsMergeAndLaterLinksFollowTheSurvivor)
{
    // Counts the recorded deletions of one tag id, which tell whether the server will be asked to
    // delete it.
    const QString tombstones = QStringLiteral("SELECT COUNT(*) FROM sync_deletions WHERE item_type = 'tag' AND item_uuid = ?");
    t.insertTag(ids::t1, QStringLiteral("工作"), 0);
    t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("一"), 0);
    t.insertNote(ids::n2, ids::defaultNotebook, QStringLiteral("二"), 0);
    t.insertNoteTag(ids::n1, ids::t1, 0);
    ServerChanges c;
    // Both known to the server, and the server's has the larger id: the local one survives, the
    // server's is not stored, and its deletion goes to the server; its links follow the survivor
    // and are pushed.
    c.tags.push_back(serverTag(ids::t2, QStringLiteral("工作"), 5));
    // The link arrives in the same window as its tag and names the id that is not stored, so it
    // has to be redirected to the survivor.
    c.noteTags.push_back(serverLink(ids::n2, ids::t2, 6));
    apply(c);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE name = '工作'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE id = ?"), {ids::t2}), 0);
    // The two links are the one n1 already had and the redirected one of n2.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE tag_id = ?"), {ids::t1}), 2);
    // State 1, because the server knows this link only under the other tag id and must be sent the
    // new one.
    EXPECT_EQ(value(QStringLiteral("SELECT sync_state FROM note_tags WHERE note_id = ?"), {ids::n2}).toInt(), 1);
    EXPECT_EQ(count(tombstones, {ids::t2}), 1);

    // A smaller server id takes over the local tag's links; the local id's deletion is pushed.
    ServerChanges d;
    d.tags.push_back(serverTag(QStringLiteral("00000000000000a0"), QStringLiteral("工作"), 7));
    apply(d);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE name = '工作'")), 1);
    // Both links, the original one and the one redirected before, move on to the new survivor.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE tag_id = '00000000000000a0'")), 2);
    EXPECT_EQ(count(tombstones, {ids::t1}), 1);

    // A tag made here and never pushed gives way to the server's, whatever the ids.
    t.insertTag(ids::n3, QStringLiteral("生活"), 1);
    // The link was not pushed either; it has to follow its tag to the server's id.
    t.insertNoteTag(ids::n1, ids::n3, 1);
    ServerChanges e;
    e.tags.push_back(serverTag(ids::t3, QStringLiteral("生活"), 8));
    apply(e);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE name = '生活' AND id = ?"), {ids::t3}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE tag_id = ?"), {ids::t3}), 1);
    // The server never saw this id, so there is no deletion to send.
    EXPECT_EQ(count(tombstones, {ids::n3}), 0);
}

TEST_F(FetchTest, LinksAreReplacedOrDeletedButNeverToTheConflictTag)
{
    t.insertTag(ids::t1, QStringLiteral("签"), 0);
    t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("一"), 0);
    // A link made here and not pushed yet: state 1, version 0. The server's copy of the same link
    // then settles it.
    t.insertNoteTag(ids::n1, ids::t1, 1, 0);
    ServerChanges c;
    c.noteTags.push_back(serverLink(ids::n1, ids::t1, 8));
    c.noteTags.push_back(serverLink(ids::n1, ids::conflictTag, 9));
    apply(c);
    // Reads version and state in one value: "8/0" is the server's version 8, synced.
    EXPECT_EQ(value(QStringLiteral("SELECT version || '/' || sync_state FROM note_tags WHERE tag_id = ?"), {ids::t1})
                  .toString(),
              QStringLiteral("8/0"));
    // Links to the conflict tag are made on the device by the merge, so one sent by the server is
    // not stored.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE tag_id = ?"), {ids::conflictTag}), 0);
    // A deletion spares a link added again here and not pushed yet.
    t.insertTag(ids::t2, QStringLiteral("乙"), 0);
    t.insertNoteTag(ids::n1, ids::t2, 1, 0);
    ServerChanges d;
    // The first link was settled by the window above and is removed; the second is still at state
    // 1, so the deletion does not touch it.
    d.noteTags.push_back(serverLink(ids::n1, ids::t1, 10, true));
    d.noteTags.push_back(serverLink(ids::n1, ids::t2, 11, true));
    apply(d);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE tag_id = ?"), {ids::t1}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE tag_id = ?"), {ids::t2}), 1);
}

// Follows one attachment path through three steps: it arrives new, it arrives again under another
// id, and an existing row changes its path.
TEST_F(FetchTest, AttachmentsMergeByPathAndMarkDownloadsAndRebuildLinks)
{
    const QString path = QStringLiteral("attachment/3_5/abc.png");
    // The note names the path before any row for it exists, so the link can only appear when the
    // attachment row is applied.
    t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("图"), 0, QStringLiteral("![p](") + path + u')');
    ServerChanges c;
    c.resources.push_back(serverResource(ids::r2, path, 4));
    apply(c);
    // The row has arrived but its file has not, which is what 12 stands for: the transfer after
    // the fetch has to download it.
    EXPECT_EQ(value(QStringLiteral("SELECT sync_state FROM resources WHERE id = ?"), {ids::r2}).toInt(), 12);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_resources WHERE note_id = ? AND resource_id = ?"),
                    {ids::n1, ids::r2}),
              1);

    // Same path under a smaller id: the smaller id survives, the server's row is not kept.
    t.exec(QStringLiteral("DELETE FROM resources"));
    t.exec(QStringLiteral("DELETE FROM note_resources"));
    t.insertResource(ids::r1, path, 0);
    // The same window with r2 again, now against a local row with the smaller id r1 and the same
    // path. Exactly one row may remain.
    apply(c);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM resources")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM resources WHERE id = ?"), {ids::r1}), 1);

    // A new path marks the file for download unless an upload is pending.
    for (const auto &[state, expected] : {std::pair{0, 12}, {10, 10}, {11, 11}}) {
        t.exec(QStringLiteral("UPDATE resources SET sync_state = ?, file_path = 'attachment/1_1/old.png'"), {state});
        ServerChanges moved;
        moved.resources.push_back(serverResource(ids::r1, path, 9));
        apply(moved);
        // A settled row (0) turns to 12, as the file for the new path still has to come. Rows at
        // 10 and 11 keep their state, since changing it would drop the pending upload. The path
        // itself is updated in all three.
        EXPECT_EQ(value(QStringLiteral("SELECT sync_state FROM resources WHERE id = ?"), {ids::r1}).toInt(), expected);
        EXPECT_EQ(value(QStringLiteral("SELECT file_path FROM resources WHERE id = ?"), {ids::r1}).toString(), path);
    }
}

// Links follow what a note names across windows applied with statements kept for the run: a
// note fetched again with the same content keeps its links, changed content gets new ones, an
// attachment the server deletes takes its links with it, and a link written percent-encoded
// still counts.
TEST_F(FetchTest, LinksFollowContentAndAttachmentsAcrossWindowsOfOneRun)
{
    const QString a = QStringLiteral("attachment/3_5/a.png");
    const QString b = QStringLiteral("attachment/3_5/b.png");
    t.insertResource(ids::r1, a, 0);
    t.insertResource(ids::r2, b, 0);
    // Lives across all the windows of this test, as it would during one run, so statements
    // prepared by one window can be used by the next.
    StatementCache kept(db());
    // Unlike apply(), this hands the kept statements to the applier; the applier itself is still
    // made anew for each window.
    const auto window = [&](ServerChanges c) {
        return FetchApplier(db(), &t.mergedTagIds(), conflicts, notices, &kept).applyFetchedChanges(c);
    };
    const auto linksOf = [&](const QString &noteId) {
        QStringList out;
        // Prepared directly and not through the cache, so reading the links does not disturb the
        // count of prepared statements. The order makes the lists comparable.
        SQLite::Statement q(db(), "SELECT resource_id FROM note_resources WHERE note_id = ? ORDER BY resource_id");
        q.bind(1, noteId.toStdString());
        while (q.executeStep())
            out << QString::fromStdString(q.getColumn(0).getString());
        return out;
    };

    const QString namesA = QStringLiteral("![p](") + a + u')';
    // Names the second path with its slashes as %2F; it has to be decoded before it can match the
    // stored path.
    const QString encodedB = QStringLiteral("[f](attachment%2F3_5%2Fb.png)");
    window(notes({serverNote(ids::n1, namesA, 1), serverNote(ids::n2, encodedB, 1),
                  serverNote(ids::n3, QStringLiteral("plain words"), 1)}));
    EXPECT_EQ(linksOf(ids::n1), QStringList{ids::r1});
    EXPECT_EQ(linksOf(ids::n2), QStringList{ids::r2});
    EXPECT_TRUE(linksOf(ids::n3).isEmpty());

    // Later versions of the same rows: the updates are prepared once, not once per window.
    int prepared = 0;
    for (qint64 version : {2, 3, 4}) {
        window(notes({serverNote(ids::n1, namesA, version), serverNote(ids::n2, encodedB, version),
                      serverNote(ids::n3, QStringLiteral("plain words"), version)}));
        // The first window inserted the notes and version 2 is the first to update them, so new
        // statements may still be prepared there. From version 3 on the count must stand still.
        if (version > 2) {
            EXPECT_EQ(kept.preparedCount(), prepared);
        }
        prepared = kept.preparedCount();
    }
    // Updates with unchanged content must leave the links as they were.
    EXPECT_EQ(linksOf(ids::n1), QStringList{ids::r1});
    EXPECT_EQ(linksOf(ids::n2), QStringList{ids::r2});

    // New content, new links.
    window(notes({serverNote(ids::n3, namesA + QStringLiteral(" ![q](") + b + u')', 5)}));
    // The same note goes from no link to two, one for each attachment its new text names.
    EXPECT_EQ(linksOf(ids::n3), (QStringList{ids::r1, ids::r2}));

    // An attachment deleted by the server leaves no link behind, the note's content unchanged.
    SyncJson gone = serverResource(ids::r1, a, 6);
    // Marked as deleted under its own id and path, so just this attachment is affected.
    gone["is_deleted"] = true;
    ServerChanges deletion;
    deletion.resources.push_back(gone);
    window(deletion);
    EXPECT_TRUE(linksOf(ids::n1).isEmpty());
    // n3 named both attachments; it loses the link to the deleted one and keeps the other.
    EXPECT_EQ(linksOf(ids::n3), QStringList{ids::r2});

    // Content that names nothing any more drops its links; the text is stored as sent.
    const QString plain = QStringLiteral("只有文字") + QChar(0) + QStringLiteral("尾");
    // The text has a zero character in the middle. Treating it as a zero-terminated string
    // anywhere on the way would lose its last character.
    window(notes({serverNote(ids::n3, plain, 7)}));
    EXPECT_TRUE(linksOf(ids::n3).isEmpty());
    EXPECT_EQ(note(ids::n3).content, plain);
}

// A device fetches back its own earlier pushes: a row deleted (or a tag removed) here since then
// must stay gone until its deletion is pushed.
TEST_F(FetchTest, FetchedCopiesDoNotBringBackRowsWhoseDeletionWaitsToBePushed)
{
    // Sets up what a local deletion leaves behind: no row, but a record of it in sync_deletions
    // that waits for the push.
    for (const auto &[type, id] : {std::pair{"note", ids::n1}, {"folder", ids::f1}, {"tag", ids::t1}})
        t.exec(QStringLiteral("INSERT INTO sync_deletions (item_type, item_uuid, deleted_at) VALUES (?, ?, 5)"),
               {QString::fromLatin1(type), id});
    // This note and the tag below do exist, so the recorded deletion of their link is the only
    // thing that can keep the link out.
    t.insertNote(ids::n2, ids::defaultNotebook, QStringLiteral("二"), 0);
    t.insertTag(ids::t2, QStringLiteral("乙"), 0);
    // A link has two ids: item_uuid holds the note and extra_uuid the tag.
    t.exec(QStringLiteral("INSERT INTO sync_deletions (item_type, item_uuid, extra_uuid, deleted_at) "
                          "VALUES ('note_tag', ?, ?, 5)"),
           {ids::n2, ids::t2});
    // The window carries a live copy of each of the four deleted rows, as the server does not know
    // of the deletions yet.
    ServerChanges c;
    c.notes.push_back(serverNote(ids::n1, QStringLiteral("旧的"), 1));
    c.folders.push_back(serverFolder(ids::f1, QStringLiteral("旧的"), 2));
    c.tags.push_back(serverTag(ids::t1, QStringLiteral("旧的"), 3));
    c.noteTags.push_back(serverLink(ids::n2, ids::t2, 4));
    apply(c);
    // Had one of the copies been stored, the deletion made on this device would be undone before
    // it was pushed.
    EXPECT_FALSE(note(ids::n1).exists);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM folders WHERE id = ?"), {ids::f1}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE id = ?"), {ids::t1}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags")), 0);
}

// Links the server holds for a note or tag deleted here but not pushed yet wait with the
// deletion instead of becoming rows without their note or tag; links of a row this device keeps
// against a server deletion are bound again.
TEST_F(FetchTest, LinksOfRowsDeletedHereWaitAndLinksOfRowsKeptHereAreBoundAgain)
{
    for (const auto &[type, id] : {std::pair{"note", ids::n1}, {"tag", ids::t1}})
        t.exec(QStringLiteral("INSERT INTO sync_deletions (item_type, item_uuid, deleted_at) VALUES (?, ?, 5)"),
               {QString::fromLatin1(type), id});
    // A link that is already held back for n1. The window below deletes it on the server, so it
    // has to leave the held ones as well.
    t.exec(QStringLiteral("INSERT INTO sync_deletions (item_type, item_uuid, extra_uuid, deleted_at) "
                          "VALUES ('note_tag_held', ?, ?, 5)"),
           {ids::n1, ids::t3});
    t.insertNote(ids::n2, ids::defaultNotebook, QStringLiteral("二"), 0);
    t.insertTag(ids::t2, QStringLiteral("乙"), 0);
    t.insertTag(ids::t3, QStringLiteral("丙"), 0);
    ServerChanges c;
    // In this link the note is the one deleted here, in the next one it is the tag; either missing
    // end is enough to hold a link back.
    c.noteTags.push_back(serverLink(ids::n1, ids::t2, 4));
    c.noteTags.push_back(serverLink(ids::n2, ids::t1, 5));
    c.noteTags.push_back(serverLink(ids::n1, ids::t3, 6, true));
    apply(c);
    // A stored link would point to a note or tag that is no longer there.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags")), 0);
    // The inner query sorts the rows, so the joined text has a fixed order. It must show the two
    // new held links and no longer the one to t3.
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(item_uuid || '|' || extra_uuid, ',') FROM (SELECT * FROM "
                                   "sync_deletions WHERE item_type = 'note_tag_held' ORDER BY item_uuid, extra_uuid)"))
                  .toString(),
              ids::n1 + u'|' + ids::t2 + u',' + ids::n2 + u'|' + ids::t1);

    // n2 was edited here after the server deleted it: it stays, and its links go up again.
    t.exec(QStringLiteral("UPDATE notes SET sync_state = 2, updated_at = 9000 WHERE id = ?"), {ids::n2});
    // One link is synced and the next is new here, to show both ways a link can come out when its
    // note is kept.
    t.insertNoteTag(ids::n2, ids::t2, 0, 3);
    t.insertNoteTag(ids::n2, ids::t3, 1, 0);
    // The deletion is from 8000 and the local edit from 9000, so the note wins.
    apply(notes({deleted(serverNote(ids::n2, QString(), 7), 8000)}));
    EXPECT_TRUE(note(ids::n2).exists);
    // The synced link becomes 2, because the server dropped it with the note and needs it again.
    // The link at state 1 was waiting for the push anyway and stays so.
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(sync_state, ',') FROM (SELECT sync_state FROM note_tags "
                                   "WHERE note_id = ? ORDER BY tag_id)"),
                    {ids::n2})
                  .toString(),
              QStringLiteral("2,1"));
}

// ---- Confinement of what the server sends ----

struct BadRowCase
{
    const char *name;
    // Chooses the list the row is put into, and must also appear in the notice.
    const char *table;
    SyncJson row;
};

class BadServerRow : public FetchTest, public ::testing::WithParamInterface<BadRowCase>
{
};

// The bad row and a good note share one window. The bad one must leave a notice and no data, and
// must not stop the good one, unlike a wrong digest, which fails the whole window.
TEST_P(BadServerRow, IsSkippedWithALogLineAndTheRestApplies)
{
    const BadRowCase &c = GetParam();
    ServerChanges changes;
    // Picks the list by table name; a name that matches none of the first four goes to the
    // resources.
    SyncJson *list = QLatin1String(c.table) == QLatin1String("folders") ? &changes.folders
        : QLatin1String(c.table) == QLatin1String("tags")              ? &changes.tags
        : QLatin1String(c.table) == QLatin1String("notes")             ? &changes.notes
        : QLatin1String(c.table) == QLatin1String("note_tags")         ? &changes.noteTags
                                                                       : &changes.resources;
    list->push_back(c.row);
    changes.notes.push_back(serverNote(ids::n3, QStringLiteral("好的"), 2));
    // The four tables are counted as one sum. Notes are left out, because the good note is meant
    // to add a row there.
    const qint64 before = count(QStringLiteral("SELECT (SELECT COUNT(*) FROM folders) + (SELECT COUNT(*) FROM tags) "
                                               "+ (SELECT COUNT(*) FROM note_tags) + (SELECT COUNT(*) FROM resources)"));
    apply(changes);
    EXPECT_EQ(count(QStringLiteral("SELECT (SELECT COUNT(*) FROM folders) + (SELECT COUNT(*) FROM tags) "
                                   "+ (SELECT COUNT(*) FROM note_tags) + (SELECT COUNT(*) FROM resources)")),
              before);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM notes")), 1); // only the good note
    // Exactly one notice: the bad row is reported once, and the good note not at all.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("已跳过服务器数据（") + QString::fromLatin1(c.table)))
        << notices[0].toStdString();
}

// The id is a valid one, so the path is the only reason to refuse the row. A std::string is taken
// because it can carry a zero character, which a plain C string would end at.
SyncJson resourceAt(const std::string &path)
{
    return serverResource(ids::r1, QString::fromStdString(path), 3);
}

// Works on its own copy of the row and returns it, so that the table below can replace one field
// inside an expression.
SyncJson withKey(SyncJson row, const char *key, SyncJson value)
{
    row[key] = std::move(value);
    return row;
}

// The ids fail by letter case, length, characters or type, in the row's own id and in the ids it
// refers to; a deletion is checked like any other row. The paths fail when they do not start in
// the attachment directory, have an empty, "." or ".." segment, or contain a colon, backslash or
// control character. The "Nul" path gives its length of 18: 11 characters up to the slash, "a",
// the zero, "b" and the four of ".png". Without the length the string would end after "a".
INSTANTIATE_TEST_SUITE_P(
    Confinement, BadServerRow,
    ::testing::Values(
        BadRowCase{"UpperCaseId", "notes", serverNote(QStringLiteral("00000000000000A1"), QStringLiteral("x"), 1)},
        BadRowCase{"ShortId", "folders", serverFolder(QStringLiteral("00f1"), QStringLiteral("x"), 1)},
        BadRowCase{"PathLikeId", "tags", serverTag(QStringLiteral("../../../etc/pw"), QStringLiteral("x"), 1)},
        BadRowCase{"NumericId", "notes", withKey(serverNote(ids::n1, QStringLiteral("x"), 1), "id", 12)},
        BadRowCase{"DeletionWithBadId", "notes",
                   deleted(serverNote(QStringLiteral("zz"), QStringLiteral(""), 1), 5)},
        BadRowCase{"BadLinkTagId", "note_tags", serverLink(ids::n1, QStringLiteral("x y"), 1)},
        BadRowCase{"BadFolderReference", "notes",
                   withKey(serverNote(ids::n1, QStringLiteral("x"), 1), "folder_id", "../x")},
        BadRowCase{"BadParentReference", "folders", withKey(serverFolder(ids::f1, QStringLiteral("x"), 1), "parent_id", "ZZ")},
        BadRowCase{"AbsolutePath", "resources", resourceAt("/etc/passwd")},
        BadRowCase{"OutsideAttachments", "resources", resourceAt("database/diary.db")},
        BadRowCase{"DotDot", "resources", resourceAt("attachment/../database/diary.db")},
        BadRowCase{"Dot", "resources", resourceAt("attachment/./x.png")},
        BadRowCase{"EmptySegment", "resources", resourceAt("attachment//x.png")},
        BadRowCase{"TrailingSlash", "resources", resourceAt("attachment/")},
        BadRowCase{"Colon", "resources", resourceAt("attachment/c:x.png")},
        BadRowCase{"Backslash", "resources", resourceAt("attachment/a\\..\\..\\x")},
        BadRowCase{"ControlCharacter", "resources", resourceAt("attachment/a\x01.png")},
        BadRowCase{"Nul", "resources", resourceAt(std::string("attachment/a\0b.png", 18))},
        BadRowCase{"NoPath", "resources", withKey(SyncJson{{"id", "00000000000000c1"}, {"version", 1}}, "file_size", 1)}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
