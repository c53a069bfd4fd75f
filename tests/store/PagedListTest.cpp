// The list, count and search queries on a store big enough to page: pieces put together give
// exactly what a straightforward query gives, and the query plans read indexes, not note bodies.
#include "store/NoteRepository.h"
#include "store/NoteSearch.h"
#include "store/Pinyin.h"
#include "store/Schema.h"
#include "store/TagNameLookup.h"
#include "store/TagRepository.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <QHash>
#include <QTemporaryDir>

#include <memory>
#include <random>
#include <string>

namespace {

// The byte count is passed along with the pointer, so the whole UTF-8 text is copied without
// looking for a terminating zero. SQLiteCpp takes std::string for paths, SQL and bound text.
std::string utf8(const QString &s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// Sixteen lower-case hex digits padded with zeros: hexId(0x101) gives "0000000000000101". The
// fixed width makes text order equal number order. The suite uses 1 to 4 for notebooks, 0x100
// onwards for tags and 0x10000 onwards for notes, so the ranges do not meet.
QString hexId(int n)
{
    return QStringLiteral("%1").arg(n, 16, 16, QLatin1Char('0'));
}

// A NULL column becomes a null QString, which Qt compares equal to an empty one. A note without a
// notebook therefore reads as "" and matches no notebook id.
QString text(SQLite::Statement &st, int column)
{
    return st.isColumnNull(column) ? QString() : QString::fromUtf8(st.getColumn(column).getText());
}

constexpr int kNotes = 3000;
constexpr int kTags = 40;
const QStringList kWords = {"apple", "Berry", "cherry", "苹果", "香蕉", "date", "50%", "snake_case"};

// 3,000 notes in four notebooks (and some without one), 40 tags (two of them without links, one
// name in two spellings of case), up to four links a note, many equal times, empty titles.
class PagedListTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite and fills one store that all of them query.
    // Tags go in before notes and links, because the links pick from the tag ids made here.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        db = new SQLite::Database(utf8(dir->filePath("diary.db")), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        prepareDatabase(*db);
        // The fixed seed makes the rows repeat from run to run. pick(n) yields 0 to n-1 and
        // advances the shared generator, so adding, removing or moving one call changes the values
        // drawn after it.
        std::mt19937 rng(7);
        const auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
        // One transaction spans all the inserts, which spares a commit per row. If commit() is not
        // reached, the destructor rolls back and the store keeps none of the rows.
        SQLite::Transaction tx(*db);
        SQLite::Statement tag(*db, "INSERT INTO tags (id, name, name_pinyin, sync_state, created_at, updated_at)"
                                   " VALUES (?, ?, ?, 1, 1, 1)");
        // The name follows from the number: 3 gives "标签3", 1 gives "tag1" and 7 gives "Apple". The
        // test cases below name tags by this rule, so a change here can leave a case without its
        // tag.
        for (int t = 0; t < kTags; ++t) {
            const QString name = t % 3 == 0 ? QStringLiteral("标签%1").arg(t)
                                 : t == 7   ? QStringLiteral("Apple")
                                            : QStringLiteral("tag%1").arg(t);
            tag.bind(1, utf8(hexId(0x100 + t)));
            tag.bind(2, utf8(name));
            tag.bind(3, utf8(pinyinSortKey(name)));
            tag.exec();
            tag.reset();
        }
        SQLite::Statement note(*db, "INSERT INTO notes (id, title, title_pinyin, content, folder_id, sync_state,"
                                    " created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1, ?, ?)");
        SQLite::Statement link(*db, "INSERT OR IGNORE INTO note_tags (note_id, tag_id, sync_state) VALUES (?, ?, 1)");
        for (int i = 0; i < kNotes; ++i) {
            QStringList lines;
            // Both loops count down to zero inclusive, so they run at least once: pick(6) gives
            // one to six lines, and pick(5) gives one to five words on each. No body is empty.
            for (int l = pick(6); l >= 0; --l) {
                QString line;
                for (int w = pick(5); w >= 0; --w)
                    line += kWords[pick(int(kWords.size()))] + u' ';
                lines << line;
            }
            const QString title = i % 17 == 0 ? QString() : kWords[pick(int(kWords.size()))] + QString::number(i % 50);
            // 7919 shares no factor with 3000, so the product modulo kNotes meets each number from
            // 0 to 2999 exactly once. Ids stay unique but come in scattered order: i = 1 gives
            // 1919 and i = 2 gives 838. Row order and id order thus differ, and a list that mixes
            // them up is noticed. The link insert below repeats the same formula and must stay in
            // step with it.
            note.bind(1, utf8(hexId(0x10000 + (i * 7919) % kNotes)));
            note.bind(2, utf8(title));
            note.bind(3, utf8(pinyinSortKey(title)));
            note.bind(4, utf8(lines.join(u'\n')));
            // reset() keeps the earlier bindings, so NULL has to be bound explicitly; leaving it
            // out would give the note the notebook of the one before.
            if (i % 11 == 0)
                note.bind(5);
            else
                note.bind(5, utf8(hexId(1 + i % 4)));
            // Creation times come from 300 values and change times from 200, so about 15 of the
            // 3,000 notes share each change time. Sorting by time alone would leave their order
            // open, which puts the tie-breaking columns to the test.
            note.bind(6, static_cast<int64_t>(pick(300)));
            note.bind(7, static_cast<int64_t>(pick(200)));
            note.exec();
            note.reset();
            for (int l = pick(5); l > 0; --l) {
                link.bind(1, utf8(hexId(0x10000 + (i * 7919) % kNotes)));
                // Drawing from kTags - 2 leaves the last two tags, 38 and 39, without a link. The
                // same tag can be drawn twice for one note; INSERT OR IGNORE drops the repeat, so
                // a note may end up with fewer links than were drawn.
                link.bind(2, utf8(hexId(0x100 + pick(kTags - 2))));
                link.exec();
                link.reset();
            }
        }
        tx.commit();
    }

    // The connection is closed before the temporary directory goes, since deleting the directory
    // object removes the database file under it.
    static void TearDownTestSuite()
    {
        delete db;
        delete dir;
    }

    // The note ids of a statement without arguments.
    static QStringList column0(const QString &sql)
    {
        SQLite::Statement st(*db, utf8(sql));
        QStringList out;
        while (st.executeStep())
            out << text(st, 0);
        return out;
    }

    // Note id -> tag names the plain way: one join sorted by the tags' pinyin key, then name.
    static QHash<QString, QStringList> referenceTags()
    {
        // The ORDER BY sets the order within each note's list, because the names are appended as
        // the rows arrive. Notes without tags get no entry, and value() later returns an empty
        // list for them.
        SQLite::Statement st(*db, "SELECT dt.note_id, t.name FROM note_tags dt JOIN tags t ON dt.tag_id = t.id"
                                  " ORDER BY t.name_pinyin ASC, t.name ASC");
        QHash<QString, QStringList> out;
        while (st.executeStep())
            out[text(st, 0)] << text(st, 1);
        return out;
    }

    // Returns the plan as text, one entry per step. The readable description is the fourth column
    // of EXPLAIN QUERY PLAN, hence index 3. Arguments are bound as text, in order, to parameters
    // numbered from 1.
    static QStringList planOf(const QString &sql, const QVariantList &args = {})
    {
        SQLite::Statement st(*db, utf8(QStringLiteral("EXPLAIN QUERY PLAN ") + sql));
        for (int i = 0; i < args.size(); ++i)
            st.bind(i + 1, utf8(args[i].toString()));
        QStringList out;
        while (st.executeStep())
            out << text(st, 3);
        return out;
    }

    // Shared by the whole suite: a test that changed rows here would change what the tests after
    // it see.
    static inline QTemporaryDir *dir = nullptr;
    static inline SQLite::Database *db = nullptr;
};

// One list request. No notebookId means all notebooks, and a note has to carry each of the
// tagNames, not just one of them.
struct ListCase
{
    const char *name;
    std::optional<QString> notebookId;
    QString sort;
    QStringList tagNames;
};

TEST_F(PagedListTest, PiecesMakeTheStraightforwardList)
{
    const QHash<QString, QStringList> tagsOf = referenceTags();
    const QList<Tag> tagList = TagRepository(*db).getTagsWithCounts();
    // "RepeatedName" asks for tag5 twice, which must select the same notes as asking once.
    // "NameNobodyCarries" uses a name no tag has, so its expected list is empty although tag1
    // alone would match.
    const ListCase cases[] = {
        {"AllByChange", std::nullopt, "updated_at DESC", {}},
        {"AllByChangeAscending", std::nullopt, "updated_at ASC", {}},
        {"AllByCreation", std::nullopt, "created_at DESC", {}},
        {"AllByName", std::nullopt, "name ASC", {}},
        {"AllByNameDescending", std::nullopt, "name DESC", {}},
        {"NotebookByChange", hexId(2), "updated_at DESC", {}},
        {"NotebookByName", hexId(3), "name ASC", {}},
        {"OneTag", std::nullopt, "updated_at DESC", {"tag1"}},
        {"TwoTags", std::nullopt, "updated_at DESC", {"标签3", "tag2"}},
        {"TwoTagsInNotebookByName", hexId(1), "name DESC", {"tag1", "tag4"}},
        {"RepeatedName", std::nullopt, "created_at ASC", {"tag5", "tag5"}},
        {"NameNobodyCarries", std::nullopt, "updated_at DESC", {"tag1", "nobody"}},
    };
    for (const ListCase &c : cases) {
        // The reference: every row in the query's order, filtered in memory by tag names.
        QString sql = QStringLiteral("SELECT id FROM notes");
        if (c.notebookId)
            sql += QStringLiteral(" WHERE folder_id = '") + *c.notebookId + u'\'';
        // The reference borrows noteOrderBy() for its order, so this test proves that pieces and
        // filters keep that order, not that the order itself is right. The last check of the next
        // test spells the default order out.
        sql += QStringLiteral(" ORDER BY ") + noteOrderBy(c.sort);
        QStringList expected;
        for (const QString &id : column0(sql)) {
            bool all = true;
            for (const QString &name : c.tagNames) {
                all = all && tagsOf.value(id).contains(name);
            }
            if (all)
                expected << id;
        }

        // The first number is the length of the first piece, the second that of those after it.
        // 7/50 gives many pieces, 200/5000 at most two (200 and 2,800 for all notes), and 1/1 one
        // piece per note, so a boundary falls between any two neighbours. The first pair names its
        // type because the compiler deduces the element type of the list from it.
        for (const auto &[first, size] : {std::pair<int, int>{7, 50}, {200, 5000}, {1, 1}}) {
            // A new lookup for each run, so names remembered in one run cannot help the next.
            TagNameLookup lookup(tagList);
            QList<qsizetype> sizes;
            QStringList got;
            NoteRepository(*db).listNotes(
                {c.notebookId, c.sort, c.tagNames}, lookup,
                [&](QList<Note> &&piece) {
                    sizes << piece.size();
                    for (const Note &n : piece) {
                        got << n.id;
                        // QStringList equality includes order, so the names must come sorted by
                        // pinyin key and then name, as the reference has them. The empty content
                        // checked below shows that list rows arrive without their bodies.
                        EXPECT_EQ(n.tagNames, tagsOf.value(n.id)) << c.name << " " << n.id.toStdString();
                        EXPECT_TRUE(n.content.isEmpty());
                    }
                    return true;
                },
                first, size);
            ASSERT_EQ(got, expected) << c.name << " pieces " << first << "/" << size;
            ASSERT_FALSE(sizes.isEmpty()) << c.name; // an empty list still gives its first piece
            // For an empty result this is min(7, 0) = 0: the callback is still called, with an
            // empty piece. A caller can rely on that first call to learn that the list is empty.
            EXPECT_EQ(sizes.first(), std::min<qsizetype>(first, expected.size())) << c.name;
        }
    }
}

TEST_F(PagedListTest, AStoppedListStopsAndTheWholeListEqualsGetNotes)
{
    TagNameLookup lookup;
    int pieces = 0;
    NoteRepository(*db).listNotes(
        {}, lookup,
        [&](QList<Note> &&) {
            // The first call returns true (1 < 2) and the second false (2 < 2), which ends the
            // listing. With 3,000 notes in tens, 298 more pieces would follow if the return value
            // were ignored.
            ++pieces;
            return pieces < 2;
        },
        10, 10);
    EXPECT_EQ(pieces, 2);

    QStringList ids;
    for (const Note &n : NoteRepository(*db).getNotes())
        ids << n.id;
    EXPECT_EQ(ids, column0("SELECT id FROM notes ORDER BY updated_at DESC, created_at DESC, id DESC"));
}

// A tag list read before a tag was made still names every tag: the table is read once for it.
TEST_F(PagedListTest, TagMissingFromTheListInMemoryIsReadFromTheTable)
{
    QList<Tag> stale = TagRepository(*db).getTagsWithCounts();
    stale.removeIf([](const Tag &t) { return t.name == QLatin1String("tag1"); });
    for (Tag &t : stale)
        t.noteCount = -1; // counts play no part
    TagNameLookup lookup(stale);
    QStringList names;
    // The ids are joined in the order tag1, 标签0, but the names must come out sorted by key. The
    // key of 标签0 is "bq0" and that of tag1 is "tag1", so 标签0 has to come first. This also shows
    // that the name read from the table is sorted in among those already known.
    const QString joined = hexId(0x101) + QChar(TagNameLookup::kSeparator) + hexId(0x100);
    lookup.resolve(*db, joined, &names);
    EXPECT_EQ(names, column0(QStringLiteral("SELECT name FROM tags WHERE id IN ('%1', '%2') ORDER BY name_pinyin, name")
                                 .arg(hexId(0x101), hexId(0x100))));
}

// One search request. Unlike the names of a ListCase, tagIds are alternatives: a note with either
// tag passes. The reference query below binds exactly two of them, so a case with a tag filter
// must give two.
struct SearchCase
{
    const char *name;
    QStringList keywords;
    std::optional<QString> notebookId;
    std::optional<QStringList> tagIds;
};

TEST_F(PagedListTest, SearchPiecesMakeTheStraightforwardHits)
{
    const QHash<QString, QStringList> tagsOf = referenceTags();
    QHash<QString, QStringList> keysOf;
    {
        // Same join and same ORDER BY as referenceTags(), so entry i of a note's keys belongs to
        // entry i of its names. The two must keep the same sort, or names and keys would be paired
        // wrongly.
        SQLite::Statement st(*db, "SELECT dt.note_id, t.name_pinyin FROM note_tags dt JOIN tags t ON dt.tag_id = t.id"
                                  " ORDER BY t.name_pinyin ASC, t.name ASC");
        while (st.executeStep())
            keysOf[text(st, 0)] << text(st, 1);
    }
    const QList<Tag> tagList = TagRepository(*db).getTagsWithCounts();
    const SearchCase cases[] = {
        {"CommonWord", {"apple"}, std::nullopt, std::nullopt},
        {"TwoWords", {"BERRY", "苹果"}, std::nullopt, std::nullopt},
        {"TagNameOnly", {"tag12"}, std::nullopt, std::nullopt},
        {"Percent", {"50%"}, std::nullopt, std::nullopt},
        {"InNotebook", {"date"}, hexId(2), std::nullopt},
        {"WithTagFilter", {"cherry"}, std::nullopt, QStringList{hexId(0x101), hexId(0x102)}},
        {"NoHit", {"nowhere"}, std::nullopt, std::nullopt},
    };
    for (const SearchCase &c : cases) {
        // The reference: every note, newest change first (ties in row order), checked by the
        // matcher alone, with the tag filter applied by hand.
        QString sql = QStringLiteral("SELECT id, title, title_pinyin, content, folder_id, created_at, updated_at FROM"
                                     " notes ORDER BY updated_at DESC, rowid");
        SQLite::Statement st(*db, utf8(sql));
        QVariantList rows;
        while (st.executeStep()) {
            const QString id = text(st, 0);
            if (c.notebookId && text(st, 4) != *c.notebookId)
                continue;
            if (c.tagIds) {
                SQLite::Statement has(*db, "SELECT 1 FROM note_tags WHERE note_id = ? AND tag_id IN (?, ?)");
                has.bind(1, utf8(id));
                has.bind(2, utf8((*c.tagIds)[0]));
                has.bind(3, utf8((*c.tagIds)[1]));
                if (!has.executeStep())
                    continue;
            }
            // The row is handed to the matcher as a map, so these key names are part of its input.
            // The times are stored as qint64, and the tag names and keys as two lists of equal
            // length.
            rows << QVariantMap{{"id", id},
                                {"title", text(st, 1)},
                                {"title_pinyin", text(st, 2)},
                                {"content", text(st, 3)},
                                {"folder_id", text(st, 4)},
                                {"created_at", qint64(st.getColumn(5).getInt64())},
                                {"updated_at", qint64(st.getColumn(6).getInt64())},
                                {"tags", tagsOf.value(id)},
                                {"tag_pinyins", keysOf.value(id)}};
        }
        // The matcher needs the bodies to find its hits, so they are cleared only afterwards. The
        // comparison then also requires the hits that come in pieces to carry an empty body.
        QList<SearchHit> expected = searchHitsFromRows(matchSearchRows({{"keywords", c.keywords}, {"rows", rows}}));
        for (SearchHit &h : expected)
            h.note.content.clear();

        TagNameLookup lookup(tagList);
        QList<SearchHit> got;
        SearchRunInfo info;
        searchNotesInPieces(
            *db, c.keywords, c.notebookId, c.tagIds, lookup,
            [&got](QList<SearchHit> &&piece) {
                // Here an empty piece is an error, unlike in the note list: a search without hits,
                // such as "NoHit", must not call back at all.
                EXPECT_FALSE(piece.isEmpty());
                got += piece;
                return true;
            },
            &info);
        // Equal sizes are asserted first, because the loop uses the same index on both lists and
        // would otherwise run past the end of the shorter one.
        ASSERT_EQ(got.size(), expected.size()) << c.name;
        for (qsizetype i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], expected[i]) << c.name << " hit " << i;
        }
        // Handed on as they are found, not all at the end.
        if (expected.size() > 100) {
            EXPECT_GT(info.pieces, 1) << c.name;
        }
    }
}

// A query with its bind values and the pieces of text its plan has to show. The match is on plan
// wording, so renaming an index or a table alias in the SQL breaks a case even when the query is
// just as fast.
struct PlanCase
{
    const char *name;
    QString sql;
    QVariantList args;
    QStringList mustContain; // each in some line of the plan
};

// The list and count queries read indexes only; the search walks the notes newest first.
TEST_F(PagedListTest, QueryPlansUseTheIndexes)
{
    // noteListSql() hands back the SQL and puts the values for its placeholders into the list.
    // Both have to reach planOf() together.
    QVariantList oneNotebook;
    const QString byNotebook = noteListSql({hexId(2), "updated_at DESC", {}}, &oneNotebook);
    QVariantList twoTags;
    const QString byTags = noteListSql({std::nullopt, "updated_at DESC", {"tag1", "tag2"}}, &twoTags);
    QVariantList none;
    const SearchQuery search = buildSearchQuery({"apple"}, std::nullopt, std::nullopt);
    // In a plan, SCAN walks a whole table or index and SEARCH jumps to entries by key. COVERING
    // means the index holds every column the query needs, so the table is not touched.
    // sqlite_autoindex_note_tags_1 is the name SQLite itself gives to the index behind a key or
    // unique constraint of note_tags, so it depends on the table definition.
    const PlanCase cases[] = {
        {"AllByChange", noteListSql({}, &none), {}, {"SCAN n USING COVERING INDEX idx_notes_list_updated"}},
        {"AllByCreation", noteListSql({std::nullopt, "created_at ASC", {}}, &none), {},
         {"SCAN n USING COVERING INDEX idx_notes_list_created"}},
        {"AllByName", noteListSql({std::nullopt, "name ASC", {}}, &none), {},
         {"SCAN n USING COVERING INDEX idx_notes_list_name"}},
        {"NotebookByChange", byNotebook, oneNotebook, {"SEARCH n USING COVERING INDEX idx_notes_list_folder"}},
        {"TwoTags", byTags, twoTags, {"idx_note_tags_tag_note (tag_id=?)", "idx_tags_name_unique (name=?)"}},
        {"RowTagIds", noteListSql({}, &none), {}, {"SEARCH dt USING COVERING INDEX sqlite_autoindex_note_tags_1"}},
        {"TagCounts",
         "SELECT t.id, t.name, t.name_pinyin, COUNT(dt.note_id) as diary_count FROM tags t LEFT JOIN note_tags dt"
         " ON t.id = dt.tag_id GROUP BY t.id ORDER BY t.name_pinyin ASC, t.name ASC",
         {},
         {"SEARCH dt USING COVERING INDEX idx_note_tags_tag_note"}},
        {"SearchAllNotes", search.sql, QVariantList(search.binds.cbegin(), search.binds.cend()),
         {"SCAN d USING INDEX idx_notes_search_order"}},
    };
    for (const PlanCase &c : cases) {
        const QStringList plan = planOf(c.sql, c.args);
        const QString joined = plan.join(u'\n');
        for (const QString &part : c.mustContain) {
            EXPECT_TRUE(joined.contains(part)) << c.name << ":\n" << joined.toStdString();
        }
        // No pass over the notes table itself (that reads every body).
        for (const QString &line : plan) {
            // The comparison is for the whole line, not a part of it: "SCAN n USING COVERING INDEX
            // ..." is wanted, while "SCAN n" with nothing after it is a walk over the table.
            EXPECT_FALSE(line == QLatin1String("SCAN n") || line == QLatin1String("SCAN d"))
                << c.name << ":\n" << joined.toStdString();
        }
        // A temporary B-tree for ORDER BY means the rows are gathered and sorted before the first
        // one comes out, which would defeat delivery in pieces. The check is chosen by the case's
        // name: a new case gets it only if its name starts with "All", and renaming one can
        // silently drop it.
        if (QString(c.name).startsWith(QLatin1String("All")) || QString(c.name) == QLatin1String("SearchAllNotes")) {
            EXPECT_FALSE(joined.contains("TEMP B-TREE FOR ORDER BY")) << c.name << ":\n" << joined.toStdString();
        }
    }
}

} // namespace
