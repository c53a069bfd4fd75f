/*
 * Runs NoteRepository on a TestDatabase: raw SQL helpers plant rows, the repository is called, and
 * SQL or the repository's own getters read back what was stored. NoteRepositoryTest is the base
 * fixture; it fixes the clock at 5000 and reads the deletion log, and the parameterized suites
 * derive from it to run one body over tables of cases. Besides lists, titles and tags, the tests
 * pin down the sync bookkeeping: which sync_state a write leaves behind and which deletions are
 * logged as tombstones in sync_deletions.
 */
#include "store/NoteRepository.h"
#include "support/TestNames.h"

#include "store/Clock.h"
#include "store/NotebookRepository.h"
#include "store/TagRepository.h"
#include "support/TestDatabase.h"

#include <SQLiteCpp/Statement.h>

#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace {

// SetUp inserts a row only for the second notebook; the tests put notes under the first without
// creating it. Its text equals noteId(1), so a note and a notebook may share an id value.
const QString kNb = QStringLiteral("0000000000000001");
const QString kOtherNb = QStringLiteral("00000000000000b2");

// Writes the number in base 10, padded with zeros to 16 characters: noteId(30) ends in "30" after
// 14 zeros. The fixed width makes text order equal number order, which the sorted id comparisons
// rely on.
QString noteId(int i)
{
    return QStringLiteral("%1").arg(i, 16, 10, QLatin1Char('0'));
}

QStringList idsOf(const QList<Note> &notes)
{
    QStringList out;
    for (const Note &n : notes)
        out << n.id;
    return out;
}

class NoteRepositoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With a constant clock, a timestamp taken by the repositories can be compared exactly: it
        // must be 5000.
        setNowSourceForTesting([] { return qint64(5000); });
        t.insertNotebook(kOtherNb, QStringLiteral("other"));
    }
    // An empty function removes the fixed clock again, so that it does not carry over into later
    // tests in the same process.
    void TearDown() override { setNowSourceForTesting({}); }

    // Returns the log in insertion order as "type:item:extra". A NULL extra id reads as empty
    // text, so the entry of a deleted note ends in a colon: "note:<id>:".
    QStringList tombstones()
    {
        QStringList out;
        SQLite::Statement q(t.db(), "SELECT item_type, item_uuid, IFNULL(extra_uuid, '') FROM sync_deletions ORDER BY id");
        while (q.executeStep())
            out << QString::fromStdString(q.getColumn(0).getString() + ":" + q.getColumn(1).getString() + ":"
                                          + q.getColumn(2).getString());
        return out;
    }

    // Finds the id of a tag that the repository created itself and the test therefore cannot know.
    // An unknown name gives an empty string.
    QString tagIdOf(const QString &name)
    {
        return t.scalar("SELECT id FROM tags WHERE name = ?", {name}).value_or(QVariant()).toString();
    }

    // The database must be declared before the repository: members are built in declaration order
    // and destroyed in reverse, and repo takes its connection from t.
    TestDatabase t;
    NoteRepository repo{t.db()};
};

// ---- ORDER BY whitelist

struct OrderCase
{
    const char *clause;
    const char *orderBy;
};

class NoteOrderByTest : public ::testing::TestWithParam<OrderCase>
{
};

// The result is built from a known column and direction, not copied from the input. "updated_at
// ASC; DROP TABLE notes" still gives the ascending order without its tail, while an unlisted
// column such as content, an empty clause or "name" without a direction gives the newest-first
// default. The expected orders end in id, which makes the order of equal rows definite.
TEST_P(NoteOrderByTest, BuildsOnlyWhitelistedOrders)
{
    EXPECT_EQ(noteOrderBy(QString::fromUtf8(GetParam().clause)), QString::fromUtf8(GetParam().orderBy));
}

// Test names in gtest must be unique and limited to letters, digits and underscores. The clauses
// contain blanks and punctuation and one is empty, so the name is made from the index as well as
// the clause.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteOrderByTest,
    ::testing::Values(OrderCase{"name ASC", "title_pinyin ASC, title ASC, updated_at DESC, id DESC"},
                      OrderCase{"name DESC", "title_pinyin DESC, title DESC, updated_at DESC, id DESC"},
                      OrderCase{"updated_at DESC", "updated_at DESC, created_at DESC, id DESC"},
                      OrderCase{"updated_at ASC", "updated_at ASC, created_at ASC, id ASC"},
                      OrderCase{"created_at DESC", "created_at DESC, updated_at DESC, id DESC"},
                      OrderCase{"title DESC", "title DESC, id DESC"},
                      // hostile or malformed text never reaches the statement
                      OrderCase{"updated_at ASC; DROP TABLE notes", "updated_at ASC, created_at ASC, id ASC"},
                      OrderCase{"(SELECT 1) DESC", "updated_at DESC, created_at DESC, id DESC"},
                      OrderCase{"content DESC", "updated_at DESC, created_at DESC, id DESC"},
                      OrderCase{"1; DELETE FROM notes; -- DESC", "updated_at DESC, created_at DESC, id DESC"},
                      OrderCase{"", "updated_at DESC, created_at DESC, id DESC"},
                      OrderCase{"name", "updated_at DESC, created_at DESC, id DESC"}),
    [](const ::testing::TestParamInfo<OrderCase> &info) { return indexedTestName(info.index, info.param.clause); });

TEST_F(NoteRepositoryTest, GetNotesWithHostileClauseKeepsTheTable)
{
    t.insertNote(noteId(1), kNb, QStringLiteral("a"));
    EXPECT_EQ(repo.getNotes(std::nullopt, QStringLiteral("1; DROP TABLE notes; -- DESC")).size(), 1);
    // Here the clause starts with a real column and hides the subquery behind a comma; the call
    // must still run and return the one note.
    EXPECT_EQ(repo.getNotes(std::nullopt, QStringLiteral("id ASC, (SELECT sqlite_version()) DESC")).size(), 1);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM notes"), 1);
}

// ---- lists

TEST_F(NoteRepositoryTest, GetNotesSortOrdersWithoutContent)
{
    // id, title, created, updated
    t.insertNote(noteId(1), kNb, QStringLiteral("笔记"), 0, QStringLiteral("body"), 100, 400);
    t.insertNote(noteId(2), kNb, QStringLiteral("Bj"), 0, QStringLiteral("body"), 200, 300);
    t.insertNote(noteId(3), kNb, QStringLiteral("bj"), 0, QStringLiteral("body"), 300, 300);
    // Same title and creation time as note 3, so only the change time separates the two: 500
    // against 300. That puts note 4 before note 3 under "name ASC" but after it under "created_at
    // ASC".
    t.insertNote(noteId(4), kNb, QStringLiteral("bj"), 0, QStringLiteral("body"), 300, 500);
    t.insertNote(noteId(5), kOtherNb, QStringLiteral("a"), 0, QStringLiteral("body"), 50, 50);

    // name: key "bj" for all four, then title (B < b < 笔), then newest change, then id DESC
    EXPECT_EQ(idsOf(repo.getNotes(kNb, QStringLiteral("name ASC"))),
              (QStringList{noteId(2), noteId(4), noteId(3), noteId(1)}));
    // Notes 2 and 3 were both changed at 300, so the later creation time decides: 300 before 200
    // puts note 3 first.
    EXPECT_EQ(idsOf(repo.getNotes(kNb, QStringLiteral("updated_at DESC"))),
              (QStringList{noteId(4), noteId(1), noteId(3), noteId(2)}));
    EXPECT_EQ(idsOf(repo.getNotes(kNb, QStringLiteral("created_at ASC"))),
              (QStringList{noteId(1), noteId(2), noteId(3), noteId(4)}));
    // Without a notebook the list spans both notebooks and uses the default order, so note 5,
    // changed at 50, comes last.
    EXPECT_EQ(idsOf(repo.getNotes()), (QStringList{noteId(4), noteId(1), noteId(3), noteId(2), noteId(5)}));

    // The tags are inserted as z, then a, so the expected {"a", "z"} proves sorting by name rather
    // than by insertion.
    t.insertTag(QStringLiteral("00000000000000t1"), QStringLiteral("z"));
    t.insertTag(QStringLiteral("00000000000000t2"), QStringLiteral("a"));
    t.insertNoteTag(noteId(1), QStringLiteral("00000000000000t1"));
    t.insertNoteTag(noteId(1), QStringLiteral("00000000000000t2"));
    for (const Note &n : repo.getNotes(kNb)) {
        // The stored rows do have the content "body"; lists leave it empty, so a listed note must
        // not be taken for a complete one.
        EXPECT_TRUE(n.content.isEmpty());
        EXPECT_EQ(n.tagNames, (n.id == noteId(1) ? QStringList{"a", "z"} : QStringList{}));
    }
}

TEST_F(NoteRepositoryTest, GetNoteAndFindByExactTitle)
{
    t.insertNote(noteId(1), kNb, QStringLiteral("Title"), 0, QStringLiteral("text"), 10, 20);
    // Taking note 1 out of its notebook serves two checks: a NULL folder must read back as an
    // empty notebook id, and the title lookup in kNb must find note 2 although note 1 has the same
    // title.
    t.exec("UPDATE notes SET folder_id = NULL WHERE id = ?", {noteId(1)});
    t.insertNote(noteId(2), kNb, QStringLiteral("Title"), 0, QStringLiteral("other"), 10, 20);

    const auto note = repo.getNote(noteId(1));
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(*note, (Note{noteId(1), "Title", "text", "", 10, 20, {}}));
    EXPECT_FALSE(repo.getNote(noteId(9)).has_value());

    // The lookup is exact: another case, a blank at either end or a mere prefix finds nothing.
    for (const char *title : {"title", "Title ", " Title", "Titl"})
        EXPECT_FALSE(repo.findNoteByTitle(kNb, QString::fromUtf8(title)).has_value()) << title;
    const auto found = repo.findNoteByTitle(kNb, QStringLiteral("Title"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, noteId(2));
    EXPECT_EQ(found->content, QStringLiteral("other"));
}

// ---- sync_state on update

struct StateCase
{
    const char *name;
    const char *table;
    const char *id;
    // Runs one repository write on the row named by table and id; the connection is passed in
    // because the case table is built before any fixture exists.
    std::function<void(SQLite::Database &)> update;
};

// Combines five writes with four starting states, which makes 20 tests on the same fixture.
class SyncStateOnUpdateTest : public NoteRepositoryTest,
                              public ::testing::WithParamInterface<std::tuple<StateCase, std::pair<int, int>>>
{
};

// State 1 marks a row that was never pushed, and an update must keep it so that the row still
// counts as new. The starting states 0, 2 and 3 become 2.
TEST_P(SyncStateOnUpdateTest, UnpushedStaysOneOthersBecomeTwo)
{
    const auto &[c, states] = GetParam();
    t.insertNote(noteId(1), kNb, QStringLiteral("n"));
    t.insertTag(QStringLiteral("00000000000000t1"), QStringLiteral("x"));
    // SQL cannot bind a table name as a parameter, so it is put in as text from the fixed case
    // table; the state and the id are bound.
    t.exec(QStringLiteral("UPDATE %1 SET sync_state = ? WHERE id = ?").arg(QLatin1String(c.table)),
           {states.first, QString::fromUtf8(c.id)});
    c.update(t.db());
    EXPECT_EQ(t.count(QStringLiteral("SELECT sync_state FROM %1 WHERE id = ?").arg(QLatin1String(c.table)),
                      {QString::fromUtf8(c.id)}),
              states.second);
    // Two sources lead to the same 5000: updateNote stores the time given in its Note, while the
    // other four writes take it from the fixed clock.
    EXPECT_EQ(t.count(QStringLiteral("SELECT updated_at FROM %1 WHERE id = ?").arg(QLatin1String(c.table)),
                      {QString::fromUtf8(c.id)}),
              5000);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncStateOnUpdateTest,
    ::testing::Combine(
        ::testing::Values(
            StateCase{"updateNote", "notes", "0000000000000001",
                      [](SQLite::Database &db) {
                          EXPECT_TRUE(NoteRepository(db).updateNote(
                              Note{noteId(1), "t", "c", kNb, 1000, 5000, {}}));
                      }},
            StateCase{"renameNote", "notes", "0000000000000001",
                      [](SQLite::Database &db) { NoteRepository(db).renameNote(noteId(1), "r"); }},
            StateCase{"moveNote", "notes", "0000000000000001",
                      [](SQLite::Database &db) { NoteRepository(db).moveNoteToNotebook(noteId(1), kOtherNb); }},
            StateCase{"renameNotebook", "folders", "00000000000000b2",
                      [](SQLite::Database &db) { NotebookRepository(db).renameNotebook(kOtherNb, "r"); }},
            StateCase{"renameTag", "tags", "00000000000000t1",
                      [](SQLite::Database &db) { TagRepository(db).renameTag("00000000000000t1", "r"); }}),
        ::testing::Values(std::pair{0, 2}, std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 2})),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param).first);
    });

// ---- create and update

TEST_F(NoteRepositoryTest, CreateNoteStoresRowTagsAndLinks)
{
    // The resource has to exist before the note is created, because the link comes from matching
    // its path with the image path in the note's text.
    t.insertResource(QStringLiteral("00000000000000r1"), QStringLiteral("attachment/1_2/a.png"));
    // An empty id asks createNote to generate one. The times 100 and 200 differ from the clock's
    // 5000, so finding them in the row shows that the given times are stored. The repeated tag "b"
    // must end up as a single link.
    const Note note{{}, "默认", "![x](attachment/1_2/a.png)", kNb, 100, 200, {"b", "a", "b"}};
    const QString id = repo.createNote(note);
    EXPECT_EQ(id.size(), 16);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM notes WHERE id = ? AND sync_state = 1 AND title_pinyin = 'mr' "
                      "AND created_at = 100 AND updated_at = 200",
                      {id}),
              1);
    EXPECT_EQ(repo.getNote(id)->tagNames, (QStringList{"a", "b"}));
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM note_tags WHERE note_id = ? AND sync_state = 1", {id}), 2);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM note_resources WHERE note_id = ? AND resource_id = '00000000000000r1'",
                      {id}),
              1);

    // A duplicate id fails and stores nothing of the second note.
    EXPECT_THROW(repo.createNote(note.copyWith({.id = id, .tagNames = QStringList{"new"}})), SQLite::Exception);
    // The new tag name belongs to the failed note only; its absence shows that a failed create
    // leaves no tags behind either.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM tags WHERE name = 'new'"), 0);
    // An id that is given and still free is kept instead of being replaced by a generated one.
    EXPECT_EQ(repo.createNote(note.copyWith({.id = noteId(7)})), noteId(7));
}

// One update with the state before it and the result after it. The expected tag names are in the
// order getNoteTagNames returns them, sorted by name.
struct UpdateCase
{
    const char *name;
    bool exists;
    QStringList before; // tag names linked before
    QStringList after;  // tag names of the update
    bool expectedResult;
    QStringList expectedTags;
    QStringList removedTags; // names whose link leaves a tombstone
    bool linksResource;
};

class UpdateNoteTest : public NoteRepositoryTest, public ::testing::WithParamInterface<UpdateCase>
{
};

TEST_P(UpdateNoteTest, RewritesTitleTagsAndLinksOrNothing)
{
    const UpdateCase c = GetParam();
    t.insertResource(QStringLiteral("00000000000000r1"), QStringLiteral("attachment/1_2/a.png"));
    if (c.exists) {
        t.insertNote(noteId(1), kNb, QStringLiteral("old"), 0, QStringLiteral("old"), 10, 20);
        repo.setNoteTags(noteId(1), c.before);
        // Empties the log after the setup, so that the entries read later come from the update
        // alone.
        t.exec("DELETE FROM sync_deletions");
    }
    // Taken before the call so that an update of a missing note can be shown to create no tags,
    // although it names "a".
    const qint64 tagsBefore = t.count("SELECT COUNT(*) FROM tags");

    // Changes the title, text, notebook, time and tags in one call. The clock stands at 5000, so
    // the stored 777 must come from the Note.
    const bool result = repo.updateNote(
        Note{noteId(1), "新标题", "# 新标题\n![i](attachment/1_2/a.png)", kOtherNb, 10, 777, c.after});
    EXPECT_EQ(result, c.expectedResult);

    if (!c.exists) {
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM notes"), 0);
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM note_tags"), 0);
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM note_resources"), 0);
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM tags"), tagsBefore);
        EXPECT_TRUE(tombstones().isEmpty());
        // The checks below expect a stored note, which this case does not have.
        return;
    }
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM notes WHERE id = ? AND title = '新标题' AND title_pinyin = 'xbt' "
                      "AND folder_id = ? AND updated_at = 777 AND created_at = 10 AND sync_state = 2",
                      {noteId(1), kOtherNb}),
              1);
    EXPECT_EQ(repo.getNoteTagNames(noteId(1)), c.expectedTags);
    QStringList expectedTombstones;
    // The tag id is looked up after the update, so this also relies on the tag row outliving its
    // last link. If the row were gone, the id would be empty and the comparison would fail.
    for (const QString &name : c.removedTags)
        expectedTombstones << QStringLiteral("note_tag:%1:%2").arg(noteId(1), tagIdOf(name));
    QStringList got = tombstones();
    // Both lists are sorted because the order in which several links are dropped is not part of
    // the contract; DropAll leaves two entries.
    got.sort();
    expectedTombstones.sort();
    EXPECT_EQ(got.join(u' ').toStdString(), expectedTombstones.join(u' ').toStdString());
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM note_resources WHERE note_id = ?", {noteId(1)}), c.linksResource ? 1 : 0);
}

// SwapOne goes from {a, b} to {b, c}: the link to b stays without a tombstone, a leaves one and c
// is new. In CaseAndBlanksCount "A" and " a" are different names from "a", so the old link goes
// and two are added; " a" is listed first because a blank sorts before letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateNoteTest,
    ::testing::Values(UpdateCase{"MissingId", false, {}, {"a"}, false, {}, {}, false},
                      UpdateCase{"SameTags", true, {"a", "b"}, {"b", "a"}, true, {"a", "b"}, {}, true},
                      UpdateCase{"SwapOne", true, {"a", "b"}, {"b", "c"}, true, {"b", "c"}, {"a"}, true},
                      UpdateCase{"DropAll", true, {"a", "b"}, {}, true, {}, {"a", "b"}, true},
                      UpdateCase{"CaseAndBlanksCount", true, {"a"}, {"A", " a"}, true, {" a", "A"}, {"a"}, true}),
    [](const auto &info) { return std::string(info.param.name); });

// An empty id is treated like a missing note: the result is false and the tag named in the call is
// not created.
TEST_F(NoteRepositoryTest, UpdateWithoutIdChangesNothing)
{
    EXPECT_FALSE(repo.updateNote(Note{{}, "t", "c", kNb, 1, 2, {"x"}}));
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM tags WHERE name = 'x'"), 0);
}

// ---- tags by name

TEST_F(NoteRepositoryTest, SetNoteTagsCreatesUnknownNamesAndTombstonesDroppedLinks)
{
    t.insertNote(noteId(1), kNb, QStringLiteral("n"));
    t.insertTag(QStringLiteral("00000000000000t1"), QStringLiteral("old"));
    t.insertNoteTag(noteId(1), QStringLiteral("00000000000000t1"), 1); // never pushed: still a tombstone

    // The name is given twice but must yield one tag and one link. Both start with sync_state 1,
    // as they exist only locally so far.
    repo.setNoteTags(noteId(1), {"新", "新"});
    EXPECT_EQ(tombstones(), (QStringList{"note_tag:" + noteId(1) + ":00000000000000t1"}));
    const QString created = tagIdOf(QStringLiteral("新"));
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM tags WHERE id = ? AND sync_state = 1 AND name_pinyin = 'x'", {created}), 1);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM note_tags WHERE note_id = ? AND tag_id = ? AND sync_state = 1 AND version = 0",
                      {noteId(1), created}),
              1);
    // Counts the links of the whole table: the old one is gone and the new one is not doubled.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM note_tags"), 1);

    // The same names again write nothing.
    repo.setNoteTags(noteId(1), {"新"});
    EXPECT_EQ(tombstones().size(), 1);

    // A gone note gets no links and no tags.
    repo.setNoteTags(noteId(9), {"ghost"});
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM tags WHERE name = 'ghost'"), 0);
}

// A tombstone belongs to one pair of note and tag. Both notes drop the same tag and only note 1
// takes it back, so the entry of note 2 has to stay; otherwise its removal would be lost.
TEST_F(NoteRepositoryTest, ReaddedLinkDropsItsPendingTombstone)
{
    t.insertNote(noteId(1), kNb, QStringLiteral("n"));
    t.insertNote(noteId(2), kNb, QStringLiteral("m"));
    t.insertTag(QStringLiteral("00000000000000t1"), QStringLiteral("x"));
    t.insertNoteTag(noteId(1), QStringLiteral("00000000000000t1"), 0, 3);
    t.insertNoteTag(noteId(2), QStringLiteral("00000000000000t1"), 0, 3);

    repo.setNoteTags(noteId(1), {});
    repo.setNoteTags(noteId(2), {});
    EXPECT_EQ(tombstones().size(), 2);
    repo.setNoteTags(noteId(1), {"x"});
    EXPECT_EQ(tombstones(), (QStringList{"note_tag:" + noteId(2) + ":00000000000000t1"}));
    // The link had state 0 before it was dropped; adding it again makes a new row with state 1,
    // not the old state.
    EXPECT_EQ(t.count("SELECT sync_state FROM note_tags WHERE note_id = ?", {noteId(1)}), 1);
}

// ---- delete

class DeleteNoteTest : public NoteRepositoryTest, public ::testing::WithParamInterface<std::pair<int, int>>
{
};

// A note in state 1 goes without any trace in the log, not even for its tag link. From states 0, 2
// and 3 the deletion logs the note and a held entry for the link.
TEST_P(DeleteNoteTest, TombstoneUnlessNeverPushedAndLinksGoSilently)
{
    const auto [state, expectedTombstones] = GetParam();
    t.insertNote(noteId(1), kNb, QStringLiteral("n"), state);
    // Note 2 shares the tag, which lets the link count of 1 below show that only the links of the
    // deleted note were removed.
    t.insertNote(noteId(2), kNb, QStringLiteral("keep"));
    t.insertTag(QStringLiteral("00000000000000t1"), QStringLiteral("x"));
    t.insertNoteTag(noteId(1), QStringLiteral("00000000000000t1"));
    t.insertNoteTag(noteId(2), QStringLiteral("00000000000000t1"));
    t.insertResource(QStringLiteral("00000000000000r1"), QStringLiteral("attachment/1_2/a.png"));
    t.exec("INSERT INTO note_resources VALUES (?, '00000000000000r1')", {noteId(1)});

    repo.deleteNote(noteId(1));
    repo.deleteNote(noteId(9)); // missing: nothing

    EXPECT_FALSE(repo.getNote(noteId(1)).has_value());
    // The synced link is held with the tombstone (never sent), not removed with one of its own.
    const QStringList expected{"note:" + noteId(1) + ":", "note_tag_held:" + noteId(1) + ":00000000000000t1"};
    // The lists are compared unsorted, so the entry of the note must come before that of its link.
    EXPECT_EQ(tombstones(), expectedTombstones ? expected : QStringList{});
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM note_tags"), 1);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM note_resources"), 0);
    // Deleting a note removes its link to the resource but keeps the resource row itself.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM resources"), 1);
}

INSTANTIATE_TEST_SUITE_P(States, DeleteNoteTest,
                         ::testing::Values(std::pair{1, 0}, std::pair{0, 1}, std::pair{2, 1}, std::pair{3, 1}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>> &info) {
                             return "SyncState" + std::to_string(info.param.first);
                         });

// ---- random notes

class RandomNotesTest : public NoteRepositoryTest
{
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, since it creates the other notebook that note 30 is put
        // into.
        NoteRepositoryTest::SetUp();
        // notes 1..25 in the default notebook; 1..12 carry a, 6..15 carry b, 30 in the other
        // notebook carries both.
        t.insertTag(QStringLiteral("00000000000000aa"), QStringLiteral("a"));
        t.insertTag(QStringLiteral("00000000000000bb"), QStringLiteral("b"));
        for (int i = 1; i <= 25; ++i) {
            t.insertNote(noteId(i), kNb, QStringLiteral("n%1").arg(i));
            if (i <= 12)
                t.insertNoteTag(noteId(i), QStringLiteral("00000000000000aa"));
            if (i >= 6 && i <= 15)
                t.insertNoteTag(noteId(i), QStringLiteral("00000000000000bb"));
        }
        t.insertNote(noteId(30), kOtherNb, QStringLiteral("other"));
        t.insertNoteTag(noteId(30), QStringLiteral("00000000000000aa"));
        t.insertNoteTag(noteId(30), QStringLiteral("00000000000000bb"));
    }
};

TEST_F(RandomNotesTest, EveryGivenTagMustBeCarried)
{
    struct Case
    {
        std::optional<QString> notebook;
        QStringList tagIds;
        QStringList expected; // sorted; empty means "any 20"
    };
    // Tag a is on notes 1 to 12 and tag b on 6 to 15, so exactly the seven notes 6 to 12 carry
    // both. That is below the limit of 20, which makes the result complete and comparable despite
    // the random pick.
    QStringList both;
    for (int i = 6; i <= 12; ++i)
        both << noteId(i);
    const Case cases[] = {
        {kNb, {"00000000000000aa", "00000000000000bb"}, both},
        // repeats do not change the meaning
        {kNb, {"00000000000000bb", "00000000000000aa", "00000000000000bb"}, both},
        {std::nullopt, {"00000000000000aa", "00000000000000bb"}, both + QStringList{noteId(30)}},
        {kOtherNb, {"00000000000000aa"}, {noteId(30)}},
        {kNb, {"00000000000000aa", "00000000000000cc"}, {"none"}},
    };
    for (const Case &c : cases) {
        QList<Note> got = repo.getRandomNotes(c.notebook, c.tagIds);
        QStringList ids = idsOf(got);
        // The notes come back in random order, so the ids are sorted before comparing.
        ids.sort();
        // The word "none" marks a row that expects no notes, as with the tag id ending in cc,
        // which no note carries.
        if (c.expected == QStringList{"none"})
            EXPECT_TRUE(ids.isEmpty()) << c.tagIds.join(',').toStdString();
        else
            EXPECT_EQ(ids, c.expected) << c.tagIds.join(',').toStdString();
        for (const Note &n : got) {
            EXPECT_TRUE(n.content.isEmpty());
            // Holds for the whole table because each row asks for the tag named a. It also shows
            // that tag names are filled in although the content is not.
            EXPECT_TRUE(n.tagNames.contains(QStringLiteral("a")));
        }
    }
}

TEST_F(RandomNotesTest, WithoutTagsAtMostTwentyInRandomOrder)
{
    const QList<Note> first = repo.getRandomNotes(kNb, {});
    EXPECT_EQ(first.size(), 20);
    QSet<QString> seen;
    bool orderDiffers = false;
    // One call returns 20 of the 25 notes, so several rounds are needed to see them all. With an
    // even pick a given note is left out of one round with chance 1/5, and of all 20 rounds with
    // (1/5)^20, so a chance failure is negligible.
    for (int round = 0; round < 20; ++round) {
        const QList<Note> got = repo.getRandomNotes(kNb);
        EXPECT_EQ(got.size(), 20);
        for (const Note &n : got)
            seen.insert(n.id);
        // One round in a different order is enough; single rounds may repeat the first order.
        orderDiffers = orderDiffers || idsOf(got) != idsOf(first);
    }
    EXPECT_TRUE(orderDiffers);
    EXPECT_FALSE(seen.contains(noteId(30)));
    EXPECT_EQ(seen.size(), 25);
}

TEST_F(RandomNotesTest, LongTagListsAreSliced)
{
    // 450 tags all carried by note 1; note 2 misses the last one.
    QStringList ids;
    for (int i = 0; i < 450; ++i) {
        // Replacing the first digit with "e" keeps these ids apart from those of SetUp. Without
        // it, i = 170 is aa in base 16 and would give exactly the id of tag a.
        const QString id = QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0')).replace(0, 1, QStringLiteral("e"));
        t.insertTag(id, QStringLiteral("many%1").arg(i));
        t.insertNoteTag(noteId(1), id);
        // Note 2 carries 449 of the 450 tags, so it gets through if any part of the list is left
        // unchecked.
        if (i < 449)
            t.insertNoteTag(noteId(2), id);
        ids << id;
    }
    // Ten ids are repeated, making 460 entries for 450 distinct tags. Comparing the number of
    // matched tags with the length of the raw list would wrongly reject note 1.
    EXPECT_EQ(idsOf(repo.getRandomNotes(kNb, ids + ids.mid(0, 10))), (QStringList{noteId(1)}));
}

} // namespace
