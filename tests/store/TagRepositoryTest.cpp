/*
 * Exercises tag storage on a test database: finding or creating a tag by name, counting notes per
 * tag, deleting a tag, and merging tags that share a name. The base fixture fixes the clock,
 * inserts two notes and builds the repository over the database and a map of merged ids. The
 * delete and merge fixtures derive from it and run tables of cases; the merge fixture also loosens
 * the schema so that equal names can be stored. Results are read back from the tables and, for
 * merges, also from the map and the log.
 */
#include "store/TagRepository.h"

#include "store/Clock.h"
#include "support/TestDatabase.h"

#include <SQLiteCpp/Transaction.h>

#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QString kN1 = QStringLiteral("00000000000000n1");
const QString kN2 = QStringLiteral("00000000000000n2");
const QString kNb = QStringLiteral("0000000000000001");

// Collects log lines written while it lives.
class LogCapture
{
public:
    // The list is emptied before the handler goes in, so lines of an earlier capture do not count.
    // A Qt message handler is a plain function pointer without a context argument, hence the
    // static list, which two live captures would share.
    LogCapture() { s_lines.clear(), m_previous = qInstallMessageHandler(&LogCapture::handler); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg) { s_lines << msg; }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

class TagRepositoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With a fixed clock, created_at and updated_at can be compared with the exact value 5000.
        setNowSourceForTesting([] { return qint64(5000); });
        t.insertNote(kN1, kNb, QStringLiteral("one"));
        t.insertNote(kN2, kNb, QStringLiteral("two"));
    }
    // The time source is set through a free function and outlives the fixture, so the lambda has
    // to be replaced here or it would stay in place for the next test.
    void TearDown() override { setNowSourceForTesting({}); }

    // Links as "note:tag:state:version", sorted.
    QStringList links()
    {
        // An id is cut to its last two characters: a link from 00000000000000n1 to
        // 00000000000000bb with state 0 and version 5 reads n1:bb:0:5.
        QStringList out;
        SQLite::Statement q(t.db(), "SELECT note_id, tag_id, sync_state, version FROM note_tags ORDER BY 1, 2");
        while (q.executeStep())
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(QString::fromStdString(q.getColumn(0).getString()).right(2),
                            QString::fromStdString(q.getColumn(1).getString()).right(2))
                       .arg(q.getColumn(2).getInt())
                       .arg(q.getColumn(3).getInt());
        return out;
    }

    // The repository takes the database and the map's address in its constructor, and members are
    // built in declaration order, so both must stay above it.
    TestDatabase t;
    MergedTagIds merged;
    TagRepository repo{t.db(), &merged};
};

TEST_F(TagRepositoryTest, GetOrCreateTagFindsExactNameOrCreatesOneRow)
{
    const QString id = repo.getOrCreateTag(QStringLiteral("工作"));
    EXPECT_EQ(repo.getOrCreateTag(QStringLiteral("工作")), id);
    // State 1 is neverPushed, and gz are the initials of the syllables gong zuo.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM tags WHERE name = '工作' AND sync_state = 1 AND name_pinyin = 'gz' "
                      "AND created_at = 5000 AND updated_at = 5000"),
              1);
    // Case and blanks count.
    EXPECT_NE(repo.getOrCreateTag(QStringLiteral("Work")), repo.getOrCreateTag(QStringLiteral("work")));
    EXPECT_NE(repo.getOrCreateTag(QStringLiteral(" work")), repo.getOrCreateTag(QStringLiteral("work")));
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM tags"), 5); // the conflict tag and four made here
}

TEST_F(TagRepositoryTest, CountsIncludeTagsWithoutNotes)
{
    // Ids and names run in opposite orders, so the expected a, b shows that the list is in neither
    // id nor insertion order.
    t.insertTag(QStringLiteral("00000000000000t1"), QStringLiteral("b"));
    t.insertTag(QStringLiteral("00000000000000t2"), QStringLiteral("a"));
    t.insertNoteTag(kN1, QStringLiteral("00000000000000t1"));
    t.insertNoteTag(kN2, QStringLiteral("00000000000000t1"));
    QStringList got;
    for (const Tag &tag : repo.getTagsWithCounts())
        got << tag.name + QLatin1Char('=') + QString::number(tag.noteCount);
    EXPECT_EQ(got, (QStringList{"a=0", "b=2", "冲突=0"}));
}

// syncState is the stored number: 0 synced, 1 neverPushed, 2 changed. tagTombstones is how many
// sync_deletions rows of type tag the delete must leave.
struct DeleteTagCase
{
    const char *name;
    bool conflictTag;
    int syncState;
    int tagTombstones;
};

class TagDeleteTest : public TagRepositoryTest, public ::testing::WithParamInterface<DeleteTagCase>
{
};

TEST_P(TagDeleteTest, TombstoneOnlyForPushedTagsAndLinksGoSilently)
{
    const DeleteTagCase c = GetParam();
    const QString id = c.conflictTag ? QStringLiteral("0000000000000000") : QStringLiteral("00000000000000t1");
    if (c.conflictTag)
        t.exec("UPDATE tags SET sync_state = ? WHERE id = ?", {c.syncState, id});
    else
        t.insertTag(id, QStringLiteral("x"), c.syncState);
    // One link is synced and one never pushed, so the check for zero note_tag tombstones covers
    // both states.
    t.insertNoteTag(kN1, id, 0);
    t.insertNoteTag(kN2, id, 1);

    repo.deleteTag(id);

    // Deleting the conflict tag must leave its row and both links in place.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM tags WHERE id = ?", {id}), c.conflictTag ? 1 : 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM note_tags WHERE tag_id = ?", {id}), c.conflictTag ? 2 : 0);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_deletions WHERE item_type = 'tag' AND item_uuid = ?", {id}),
              c.tagTombstones);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_deletions WHERE item_type = 'note_tag'"), 0);
}

// The conflict tag is tried in state 2, in which the ordinary tag of the last case does leave a
// tombstone, so its 0 comes from the id and not from the state.
INSTANTIATE_TEST_SUITE_P(Cases, TagDeleteTest,
                         ::testing::Values(DeleteTagCase{"ConflictTag", true, 2, 0},
                                           DeleteTagCase{"NeverPushed", false, 1, 0},
                                           DeleteTagCase{"Synced", false, 0, 1},
                                           DeleteTagCase{"Changed", false, 2, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// expectedResult is false only where a preferred id was given and another id was kept. removed is
// the number in the log line; in PreferredNotKept it is 1 although the single tag row stays,
// because the preferred id lost. With removed 0 no log line is expected and kept goes unused.
struct MergeCase
{
    const char *name;
    QStringList tagIds;  // each named "同名"
    QStringList noteTags; // "noteSuffix:tagId", state 0, version 5
    QString preferredId;
    bool expectedResult;
    QString kept;
    QStringList expectedLinks;
    int removed;
    int tagsLeft;
};

class TagMergeTest : public TagRepositoryTest, public ::testing::WithParamInterface<MergeCase>
{
protected:
    void SetUp() override
    {
        TagRepositoryTest::SetUp();
        // Same-name rows can only exist without the unique index (older files).
        t.exec("DROP INDEX IF EXISTS idx_tags_name_unique");
        t.exec("CREATE INDEX IF NOT EXISTS idx_tags_name ON tags(name)");
        // Without the conflict tag, tagsLeft counts just the case's own tags, and the preferred id
        // of PreferredConflictIdWithoutRow really has no row.
        t.exec("DELETE FROM tags WHERE id = '0000000000000000'");
    }
};

TEST_P(TagMergeTest, LinksMoveToTheKeptTagAndOthersGo)
{
    const MergeCase c = GetParam();
    for (const QString &id : c.tagIds)
        t.insertTag(id, QStringLiteral("同名"));
    for (const QString &link : c.noteTags) {
        const QString note = link.section(QLatin1Char(':'), 0, 0) == QLatin1String("n1") ? kN1 : kN2;
        // Version 5 makes moved links recognisable: a link left alone still ends in 0:5, while a
        // moved one ends in 1:0.
        t.insertNoteTag(note, link.section(QLatin1Char(':'), 1, 1), 0, 5);
    }
    // An entry from an earlier merge into cc, to see that it is redirected when cc itself is
    // removed.
    merged.insert(QStringLiteral("00000000000000zz"), QStringLiteral("00000000000000cc"));

    LogCapture log;
    EXPECT_EQ(repo.mergeSameNameTags(c.preferredId, QStringLiteral("同名")), c.expectedResult);

    EXPECT_EQ(links(), c.expectedLinks);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM tags"), c.tagsLeft);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_deletions"), 0);
    if (c.removed == 0) {
        EXPECT_TRUE(log.lines().isEmpty());
        return;
    }
    EXPECT_TRUE(log.lines().contains(QStringLiteral("合并同名标签「同名」：保留 %1，去掉 %2 行").arg(c.kept).arg(c.removed)))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    for (const QString &id : c.tagIds) {
        if (id != c.kept) {
            EXPECT_EQ(merged.value(id), c.kept);
            EXPECT_EQ(t.count("SELECT COUNT(*) FROM tags WHERE id = ?", {id}), 0);
        }
    }
    // An earlier merge into a removed tag now points at the kept one.
    if (c.tagIds.contains(QStringLiteral("00000000000000cc")) && c.kept != QStringLiteral("00000000000000cc")) {
        EXPECT_EQ(merged.value(QStringLiteral("00000000000000zz")), c.kept);
    }
}

// In ThreeTagsTwoRemoved n1 is linked to dd and ee, and both links end as the one n1:cc:1:0. In
// PreferredConflictIdWithoutRow the link moves to the preferred id though no tag row is made for
// it, hence tagsLeft 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagMergeTest,
    ::testing::Values(
        MergeCase{"SmallestIdKept",
                  {"00000000000000cc", "00000000000000bb"},
                  {"n1:00000000000000bb", "n1:00000000000000cc", "n2:00000000000000cc"},
                  {},
                  true,
                  "00000000000000bb",
                  // n1 keeps its own link untouched; n2's link moved with state 1, version 0
                  {"n1:bb:0:5", "n2:bb:1:0"},
                  1,
                  1},
        MergeCase{"PreferredConflictIdWithoutRow",
                  {"00000000000000cc"},
                  {"n1:00000000000000cc"},
                  "0000000000000000",
                  true,
                  "0000000000000000",
                  {"n1:00:1:0"},
                  1,
                  0},
        MergeCase{"ThreeTagsTwoRemoved",
                  {"00000000000000dd", "00000000000000cc", "00000000000000ee"},
                  {"n1:00000000000000dd", "n1:00000000000000ee", "n2:00000000000000ee"},
                  {},
                  true,
                  "00000000000000cc",
                  {"n1:cc:1:0", "n2:cc:1:0"},
                  2,
                  1},
        MergeCase{"PreferredNotKept",
                  {"00000000000000bb"},
                  {"n1:00000000000000bb"},
                  "00000000000000ff",
                  false,
                  "00000000000000bb",
                  {"n1:bb:0:5"},
                  1,
                  1},
        MergeCase{"SingleTagNothingToDo", {"00000000000000bb"}, {"n1:00000000000000bb"}, {}, true, "", {"n1:bb:0:5"}, 0, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TagMergeTest, MovedLinkClearsItsPendingTombstone)
{
    t.insertTag(QStringLiteral("00000000000000bb"), QStringLiteral("同名"));
    t.insertTag(QStringLiteral("00000000000000cc"), QStringLiteral("同名"));
    t.insertNoteTag(kN2, QStringLiteral("00000000000000cc"));
    // The tombstone names the very link, n2 to bb, that the merge makes out of n2 to cc. If it
    // stayed, a live link would also be listed as deleted.
    t.exec("INSERT INTO sync_deletions (item_type, item_uuid, extra_uuid, deleted_at) VALUES ('note_tag', ?, ?, 1)",
           {kN2, QStringLiteral("00000000000000bb")});
    EXPECT_TRUE(repo.mergeSameNameTags({}, QStringLiteral("同名")));
    EXPECT_EQ(links(), (QStringList{"n2:bb:1:0"}));
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_deletions"), 0);
}

// A link held for a pending note deletion follows its tag into the kept one, so that a refused
// deletion brings it back there.
TEST_F(TagMergeTest, HeldLinksMoveToTheKeptTag)
{
    t.insertTag(QStringLiteral("00000000000000bb"), QStringLiteral("同名"));
    t.insertTag(QStringLiteral("00000000000000cc"), QStringLiteral("同名"));
    t.exec("INSERT INTO sync_deletions (item_type, item_uuid, extra_uuid, deleted_at) VALUES ('note_tag_held', ?, ?, 1)",
           {kN2, QStringLiteral("00000000000000cc")});
    EXPECT_TRUE(repo.mergeSameNameTags({}, QStringLiteral("同名")));
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_deletions WHERE item_type = 'note_tag_held' AND item_uuid = ? "
                      "AND extra_uuid = '00000000000000bb'",
                      {kN2}),
              1);
    // One row in total means that the held entry was moved and not copied.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_deletions"), 1);
}

TEST_F(TagMergeTest, JoinsTheCallersTransaction)
{
    t.insertTag(QStringLiteral("00000000000000bb"), QStringLiteral("同名"));
    t.insertTag(QStringLiteral("00000000000000cc"), QStringLiteral("同名"));
    {
        // Nothing commits this transaction, so its destructor rolls back. SQLite refuses a BEGIN
        // inside an open transaction, so the merge has to work within the caller's.
        SQLite::Transaction tx(t.db());
        EXPECT_TRUE(mergeSameNameTags(t.db(), {}, QStringLiteral("同名"), nullptr));
        // rolled back with the caller's transaction
    }
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM tags WHERE name = '同名'"), 2);
}

} // namespace
