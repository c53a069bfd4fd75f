/*
 * Exercises searchNotes and its helpers against a SQLite file in a temporary directory, mostly by
 * comparing ordered lists of note ids. The base fixture opens the database, runs prepareDatabase
 * and offers small insert helpers; derived fixtures add their own rows on top. Expected lists run
 * from the newest update time to the oldest, so a wrong order fails just like a wrong match. Tests
 * of how a search runs install a statement trace after their inserts or pass a SearchRunInfo. The
 * offload tests also call the collecting, matching and hit-building steps separately and compare
 * them with the whole search.
 */
#include "store/NoteSearch.h"
#include "store/Pinyin.h"
#include "store/Schema.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace {

// The explicit size counts bytes, not characters, and keeps text whole even if it holds a zero
// byte.
std::string utf8(const QString &s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// Pads to 16 digits in base 16, so the decimal argument is not what shows in the id: hexId(100) is
// "0000000000000064". Notes and tags live in separate tables and may share a number.
QString hexId(int n)
{
    return QStringLiteral("%1").arg(n, 16, 16, QLatin1Char('0'));
}

// Every statement the connection runs, with its number of bound parameters.
struct StatementLog
{
    struct Entry
    {
        std::string sql;
        int params;
    };
    std::vector<Entry> entries;

    // rfind with start position 0 can only match at the very beginning, so this tests for a prefix
    // without scanning the whole statement. Case and spacing must match the SQL exactly.
    int count(const char *prefix) const
    {
        int n = 0;
        for (const Entry &e : entries)
            n += e.sql.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

// For SQLITE_TRACE_STMT, SQLite passes the prepared statement and its SQL text with the
// placeholders unexpanded. The text is copied into the log, so entries stay valid after the
// statement is finalized.
int traceStatement(unsigned type, void *ctx, void *stmt, void *sql)
{
    if (type == SQLITE_TRACE_STMT) {
        auto *log = static_cast<StatementLog *>(ctx);
        log->entries.push_back({static_cast<const char *>(sql),
                                sqlite3_bind_parameter_count(static_cast<sqlite3_stmt *>(stmt))});
    }
    return 0;
}

class NoteSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = std::make_unique<SQLite::Database>(utf8(dir.filePath("diary.db")),
                                                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        prepareDatabase(*db);
    }

    // Call this after the test's own inserts; otherwise they are logged too and upset the counts.
    // The trace belongs to this one connection and keeps a pointer to the fixture's log.
    void startLog()
    {
        log.entries.clear();
        sqlite3_trace_v2(db->getHandle(), SQLITE_TRACE_STMT, traceStatement, &log);
    }

    // The pinyin key is stored with the row because keywords are matched against it as well as the
    // title. updatedAt decides the place in the results; sync_state and created_at are fixed at 1.
    void addNote(const QString &id, const QString &title, const QString &content, qint64 updatedAt,
                 const QString &folder = QStringLiteral("0000000000000001"))
    {
        SQLite::Statement st(*db, "INSERT INTO notes (id, title, title_pinyin, content, folder_id, sync_state,"
                                  " created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1, 1, ?)");
        st.bind(1, utf8(id));
        st.bind(2, utf8(title));
        st.bind(3, utf8(pinyinSortKey(title)));
        st.bind(4, utf8(content));
        st.bind(5, utf8(folder));
        // qint64 is long long, while int64_t is plain long on some platforms, where the bind
        // overloads would be ambiguous without the cast.
        st.bind(6, static_cast<int64_t>(updatedAt));
        st.exec();
    }

    // name_pinyin serves two purposes here: it orders the tag names of a hit, and it lets a
    // keyword such as "gz" find a note tagged 工作.
    void addTag(const QString &id, const QString &name)
    {
        SQLite::Statement st(*db, "INSERT INTO tags (id, name, name_pinyin, sync_state, created_at, updated_at)"
                                  " VALUES (?, ?, ?, 1, 1, 1)");
        st.bind(1, utf8(id));
        st.bind(2, utf8(name));
        st.bind(3, utf8(pinyinSortKey(name)));
        st.exec();
    }

    void link(const QString &noteId, const QString &tagId)
    {
        SQLite::Statement st(*db, "INSERT INTO note_tags (note_id, tag_id, sync_state) VALUES (?, ?, 1)");
        st.bind(1, utf8(noteId));
        st.bind(2, utf8(tagId));
        st.exec();
    }

    // Keeps the order and any duplicates of the hits, so comparing with an expected list also
    // checks sorting and that no note appears twice.
    QStringList ids(const QStringList &keywords, const std::optional<QString> &notebook = std::nullopt,
                    const std::optional<QStringList> &tags = std::nullopt)
    {
        QStringList out;
        for (const SearchHit &hit : searchNotes(*db, keywords, notebook, tags))
            out << hit.note.id;
        return out;
    }

    // Members are destroyed in reverse order, so the connection closes before the directory
    // holding its file is removed.
    QTemporaryDir dir;
    std::unique_ptr<SQLite::Database> db;
    StatementLog log;
};

struct KeywordCase
{
    const char *name;
    QStringList keywords;
    QStringList expected; // newest first
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KeywordCase. Failures then show the case name instead of a dump of the members.
void PrintTo(const KeywordCase &c, std::ostream *os)
{
    *os << c.name;
}


class EscapeTest : public NoteSearchTest, public ::testing::WithParamInterface<KeywordCase>
{
protected:
    // Most contents come with a near twin that a mishandled special character would also match,
    // such as "50%" and "500". The title "t" contains none of the keywords, so only the content
    // can match. Update times fall from 100, which makes ascending ids the newest-first order.
    void SetUp() override
    {
        NoteSearchTest::SetUp();
        // These are C++ literals, so each doubled backslash is one stored character: note 5 holds
        // one backslash between a and b, note 10 holds two.
        const char *contents[] = {"rate 50% off",  "rate 500 off",  "snake_case",         "snakeXcase",
                                  "path a\\b here", "path ab here", "it's mine",          "say \"hi\" now",
                                  "mark \\% here",  "path a\\\\b"};
        for (int i = 0; i < int(std::size(contents)); ++i)
            addNote(hexId(i + 1), QStringLiteral("t"), QString::fromUtf8(contents[i]), 100 - i);
    }
};

// Wildcards and the escape character in a keyword match only themselves; values never reach the SQL.
TEST_P(EscapeTest, MatchesLiterally)
{
    EXPECT_EQ(ids(GetParam().keywords), GetParam().expected);
}

// The keyword of one backslash and b occurs in notes 5 and 10, since both have a backslash right
// before b. With an a in front it fits only note 5, because note 10 has a second backslash after
// its a. The injection strings occur in no content, so their expected lists are empty; if they
// changed the query's condition, unrelated notes would appear.
INSTANTIATE_TEST_SUITE_P(
    Keywords, EscapeTest,
    ::testing::Values(KeywordCase{"PercentNotWildcard", {"50%"}, {hexId(1)}},
                      KeywordCase{"PercentAlone", {"%"}, {hexId(1), hexId(9)}},
                      KeywordCase{"UnderscoreNotWildcard", {"e_c"}, {hexId(3)}},
                      KeywordCase{"Backslash", {"a\\b"}, {hexId(5)}},
                      KeywordCase{"BackslashInBoth", {"\\b"}, {hexId(5), hexId(10)}},
                      KeywordCase{"DoubleBackslash", {"a\\\\b"}, {hexId(10)}},
                      KeywordCase{"BackslashPercent", {"\\%"}, {hexId(9)}},
                      KeywordCase{"SingleQuote", {"it's"}, {hexId(7)}},
                      KeywordCase{"DoubleQuote", {"\"hi\""}, {hexId(8)}},
                      KeywordCase{"Injection", {"x' OR '1'='1"}, {}},
                      KeywordCase{"InjectionPercent", {"%' OR 1=1 --"}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

class KeywordTest : public NoteSearchTest, public ::testing::WithParamInterface<KeywordCase>
{
protected:
    // Update times do not follow the ids: notes 5, 1 and 2 have times 60, 50 and 40, so results
    // sorted by id would fail. Note 5 has "Beta" only as a tag and note 1 has it only in the
    // content, which makes a search for both words cross different fields.
    void SetUp() override
    {
        NoteSearchTest::SetUp();
        addNote(hexId(1), "Alpha report", "beta inside", 50);
        addNote(hexId(2), "Alpha only", "nothing", 40);
        addNote(hexId(3), "默认笔记", "gamma", 30);
        addTag(hexId(100), "工作");
        link(hexId(3), hexId(100));
        addNote(hexId(4), "x", "delta\nepsilon", 20);
        addNote(hexId(5), "Alpha tagged", "zzz", 60);
        addTag(hexId(101), "Beta");
        link(hexId(5), hexId(101));
        addNote(hexId(6), "Grüße", "ÄPFEL und Birnen\nПривет мир", 10);
        addNote(hexId(7), "ＡＢＣ全角", "wide", 5);
    }
};

TEST_P(KeywordTest, Finds)
{
    EXPECT_EQ(ids(GetParam().keywords), GetParam().expected);
}

// Every keyword must match, but each may do so in a different field: "mrbj" is the title key of
// note 3 and "gz" the key of its tag. Case is ignored letter by letter, without expanding ß:
// "GRÜSSE" misses "Grüße", while "GRÜẞE" with the capital ẞ finds it. Repeating a keyword changes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    AndCasePinyin, KeywordTest,
    ::testing::Values(KeywordCase{"OneWordNewestFirst", {"alpha"}, {hexId(5), hexId(1), hexId(2)}},
                      KeywordCase{"BothWordsTitleAndContent", {"alpha", "beta"}, {hexId(5), hexId(1)}},
                      KeywordCase{"WordMissing", {"alpha", "missing"}, {}},
                      KeywordCase{"TitleKeyAndTagKey", {"mrbj", "gz"}, {hexId(3)}},
                      KeywordCase{"TagNameAndContent", {"gamma", "工作"}, {hexId(3)}},
                      KeywordCase{"PinyinInitialsPart", {"rb"}, {hexId(3)}},
                      KeywordCase{"PinyinInitialsUpper", {"MRBJ"}, {hexId(3)}},
                      KeywordCase{"WordsOnDifferentLines", {"epsilon", "delta"}, {hexId(4)}},
                      KeywordCase{"AsciiUpper", {"ALPHA", "Beta"}, {hexId(5), hexId(1)}},
                      KeywordCase{"LatinDiacriticLower", {"äpfel"}, {hexId(6)}},
                      KeywordCase{"TitleWithSharpS", {"GRÜSSE"}, {}},
                      KeywordCase{"TitleDiacriticUpper", {"GRÜẞE"}, {hexId(6)}},
                      KeywordCase{"CyrillicUpper", {"ПРИВЕТ"}, {hexId(6)}},
                      KeywordCase{"FullWidthLower", {"ａｂｃ"}, {hexId(7)}},
                      KeywordCase{"RepeatedKeyword", {"alpha", "alpha"}, {hexId(5), hexId(1), hexId(2)}}),
    [](const auto &info) { return std::string(info.param.name); });

// The note is inserted before logging starts, so an empty log shows that the search returned
// before running a single statement.
TEST_F(NoteSearchTest, EmptyKeywordsRunNothing)
{
    addNote(hexId(1), "a", "b", 1);
    startLog();
    EXPECT_TRUE(searchNotes(*db, {}).isEmpty());
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(NoteSearchTest, HitCarriesNoteTagsAndContext)
{
    addNote(hexId(1), "Title", "first\nsecond word\nthird\nfourth", 7, hexId(50));
    addTag(hexId(100), "北京");
    addTag(hexId(101), "阿里");
    addTag(hexId(102), "alpha");
    for (int t = 100; t <= 102; ++t)
        link(hexId(1), hexId(t));
    const QList<SearchHit> hits = searchNotes(*db, {"WORD"});
    ASSERT_EQ(hits.size(), 1);
    const Note &n = hits[0].note;
    EXPECT_EQ(n.id, hexId(1));
    EXPECT_EQ(n.title, "Title");
    EXPECT_EQ(n.content, ""); // hits carry no content
    EXPECT_EQ(n.notebookId, hexId(50));
    EXPECT_EQ(n.createdAt, 1);
    EXPECT_EQ(n.updatedAt, 7);
    EXPECT_EQ(n.tagNames, (QStringList{"阿里", "alpha", "北京"})); // al, alpha, bj
    EXPECT_EQ(hits[0].context, "first\nsecond word\nthird");
    EXPECT_EQ(hits[0].lineIndex, 1);
}

// The insert also leaves out title_pinyin, so the match has to come from the title itself. With no
// content line to quote, the context falls back to the title and the line index to 0.
TEST_F(NoteSearchTest, NullColumnsReadAsEmpty)
{
    db->exec("INSERT INTO notes (id, title, content, folder_id, created_at, updated_at)"
             " VALUES ('00000000000000aa', 'Only title', NULL, NULL, 1, 2)");
    const QList<SearchHit> hits = searchNotes(*db, {"only"});
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].note.content, "");
    EXPECT_EQ(hits[0].note.notebookId, "");
    EXPECT_EQ(hits[0].context, "Only title");
    EXPECT_EQ(hits[0].lineIndex, 0);
}

class TagFilterTest : public NoteSearchTest
{
protected:
    // Note 1 has tag A, note 2 has B and sits alone in notebook 77, note 3 has both and note 4 has
    // none. Note 3 shows whether a note matching two tags is returned twice.
    void SetUp() override
    {
        NoteSearchTest::SetUp();
        addTag(hexId(100), "A");
        addTag(hexId(101), "B");
        addNote(hexId(1), "n1", "word", 40);
        addNote(hexId(2), "n2", "word", 30, hexId(77));
        addNote(hexId(3), "n3", "word", 20);
        addNote(hexId(4), "n4", "word", 10);
        link(hexId(1), hexId(100));
        link(hexId(2), hexId(101));
        link(hexId(3), hexId(100));
        link(hexId(3), hexId(101));
    }
};

TEST_F(TagFilterTest, AnyTagQualifiesEachNoteOnce)
{
    // An empty tag list means no filter, the same as nullopt, whereas a list with only an unknown
    // tag matches nothing. Notebook and tags must both hold: tags A and B allow notes 1, 2 and 3,
    // and notebook 77 narrows that to note 2.
    const struct
    {
        const char *name;
        std::optional<QString> notebook;
        std::optional<QStringList> tags;
        QStringList expected;
    } cases[] = {
        {"NoFilter", std::nullopt, std::nullopt, {hexId(1), hexId(2), hexId(3), hexId(4)}},
        {"EmptyList", std::nullopt, QStringList{}, {hexId(1), hexId(2), hexId(3), hexId(4)}},
        {"EitherTag", std::nullopt, QStringList{hexId(100), hexId(101)}, {hexId(1), hexId(2), hexId(3)}},
        {"RepeatedId", std::nullopt, QStringList{hexId(100), hexId(100)}, {hexId(1), hexId(3)}},
        {"UnknownTag", std::nullopt, QStringList{hexId(999)}, {}},
        {"WithNotebook", hexId(77), QStringList{hexId(100), hexId(101)}, {hexId(2)}},
        {"NotebookOnly", QString("0000000000000001"), std::nullopt, {hexId(1), hexId(3), hexId(4)}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids({"word"}, c.notebook, c.tags), c.expected) << c.name;
}

// A filter of more tags than one slice is bound as one array: one statement, still newest first.
TEST_F(TagFilterTest, LongTagListBoundInSlices)
{
    // The real tags are placed at positions 5, 420 and 850 among ids that do not exist, so they
    // are spread over the list. The first 50 entries are then appended again, giving 950 with tag
    // B at both 5 and 905; a note must still come back once.
    QStringList tags;
    for (int i = 0; i < 900; ++i)
        tags << hexId(1000 + i);
    tags[5] = hexId(101);
    tags[420] = hexId(100);
    tags[850] = hexId(100);
    tags << tags.mid(0, 50); // repeats
    startLog();
    const QList<SearchHit> hits = searchNotes(*db, {"word"}, std::nullopt, tags);
    QStringList got;
    for (const SearchHit &h : hits)
        got << h.note.id;
    EXPECT_EQ(got, (QStringList{hexId(1), hexId(2), hexId(3)}));
    // The prefix has to agree with the wording of the note query, since a reworded query would
    // count as 0.
    EXPECT_EQ(log.count("SELECT d.id"), 1);
    for (const auto &e : log.entries)
        EXPECT_LE(e.params, kSearchIdSliceSize + 5) << e.sql.substr(0, 60);
}

TEST_F(NoteSearchTest, TagsOfThousandNotesWithoutPerNoteQueries)
{
    addTag(hexId(5000), "中");
    addTag(hexId(5001), "周");
    addTag(hexId(5002), "Ant");
    // One transaction around the inserts avoids a separate commit for each of several thousand
    // statements.
    db->exec("BEGIN");
    for (int i = 0; i < 1000; ++i) {
        addNote(hexId(i + 1), QStringLiteral("n%1").arg(i), "common", i);
        // Each note gets tag i % 3, and notes with even i also get the next one, wrapping around.
        // Note i = 2 therefore has Ant and, since 3 % 3 is 0, 中.
        link(hexId(i + 1), hexId(5000 + i % 3));
        if (i % 2 == 0)
            link(hexId(i + 1), hexId(5000 + (i + 1) % 3));
    }
    db->exec("COMMIT");
    startLog();
    SearchRunInfo info;
    const QList<SearchHit> hits = searchNotes(*db, {"common"}, std::nullopt, std::nullopt, &info);
    ASSERT_EQ(hits.size(), 1000);
    // The tag ids come with the note rows; names from one read of the tag list, no IN lists.
    EXPECT_EQ(log.count("SELECT dt.note_id"), 0);
    EXPECT_EQ(log.count("SELECT id, name, name_pinyin FROM tags"), 1);
    EXPECT_EQ(info.noteQueries, 1);
    EXPECT_TRUE(info.matchedInBackground);
    for (const SearchHit &h : hits) {
        // Undoes hexId(i + 1), because hits arrive newest first and their position does not give
        // the loop index.
        const int i = h.note.id.toInt(nullptr, 16) - 1;
        QStringList expected;
        if (i % 2 == 0) {
            // Ant (ant) < 中 (z) < 周 (z): pinyin key first, then name.
            const QStringList names{"中", "周", "Ant"};
            // Picks the two tags as the insert loop did, then walks the names in sorted order to
            // build the expected list. For i = 4 the picks are 周 and Ant, expected as Ant, 周. 中
            // and 周 share the key z, so the name decides between them.
            QStringList two{names[i % 3], names[(i + 1) % 3]};
            for (const char *n : {"Ant", "中", "周"})
                if (two.contains(QString::fromUtf8(n)))
                    expected << QString::fromUtf8(n);
        } else {
            expected << QStringList{"中", "周", "Ant"}[i % 3];
        }
        ASSERT_EQ(h.note.tagNames, expected) << i;
    }
}

// Callers can look up any id they asked for: the untagged id 2 has an empty list rather than no
// entry. Id 1 is passed twice but yields one entry, hence the size of 2.
TEST_F(NoteSearchTest, TagIndexGivesEveryIdAnEntry)
{
    addNote(hexId(1), "a", "", 1);
    addTag(hexId(100), "T");
    link(hexId(1), hexId(100));
    const NoteTagIndex index = getTagsForNotes(*db, {hexId(1), hexId(2), hexId(1)});
    EXPECT_EQ(index.tagNames.value(hexId(1)), QStringList{"T"});
    EXPECT_EQ(index.tagPinyins.value(hexId(1)), QStringList{"t"});
    EXPECT_TRUE(index.tagNames.contains(hexId(2)));
    EXPECT_TRUE(index.tagNames.value(hexId(2)).isEmpty());
    EXPECT_EQ(index.tagNames.size(), 2);
}

// background states whether a search over these rows should hand matching to a worker. Row count
// and total characters are varied separately because either can trigger it.
struct OffloadCase
{
    const char *name;
    int rows;
    int contentChars; // of all rows together
    bool background;
};

void PrintTo(const OffloadCase &c, std::ostream *os)
{
    *os << c.name;
}


class OffloadTest : public NoteSearchTest, public ::testing::WithParamInterface<OffloadCase>
{
};

// Both sides of the threshold give what the inline matcher and the worker run give.
TEST_P(OffloadTest, SameHitsEitherWay)
{
    const OffloadCase &c = GetParam();
    QVariantList rows;
    int left = c.contentChars;
    for (int i = 0; i < c.rows; ++i) {
        // The last row takes the remainder of the division so that the total is exact. For 65537
        // characters in 8 rows, seven get 8192 and the last gets 8193.
        const int size = i == c.rows - 1 ? left : c.contentChars / c.rows;
        left -= size;
        // i % 10 keeps the number to one digit, so this head is 14 characters in every row. A
        // row's size must be at least that; the smallest used is 50, which leaves 36 characters of
        // filler.
        QString content = QStringLiteral("top\nfind me %1\n").arg(i % 10);
        content += QString(size - content.size(), u'x');
        addNote(hexId(i + 1), QStringLiteral("r%1").arg(i), content, 100 - i);
        // These maps must mirror what collectSearchRows returns for the notes just inserted,
        // including keys, values and newest-first order, because the two lists are compared below.
        rows.append(QVariantMap{{"id", hexId(i + 1)},
                                {"title", QStringLiteral("r%1").arg(i)},
                                {"title_pinyin", pinyinSortKey(QStringLiteral("r%1").arg(i))},
                                {"content", content},
                                {"folder_id", "0000000000000001"},
                                {"created_at", qint64(1)},
                                {"updated_at", qint64(100 - i)},
                                {"tags", QStringList{}},
                                {"tag_pinyins", QStringList{}}});
    }
    const QVariantMap input{{"keywords", QStringList{"FIND", "me"}}, {"rows", rows}};
    const QList<QVariantMap> inlineRun = matchSearchRows(input);
    ASSERT_EQ(matchSearchRowsConcurrently(input), inlineRun);

    SearchRunInfo info;
    const QList<SearchHit> hits = searchNotes(*db, {"FIND", "me"}, std::nullopt, std::nullopt, &info);
    // The expected total covers content only: titles such as "r0" are not counted towards
    // charsScanned.
    EXPECT_EQ(info.rowsScanned, c.rows);
    EXPECT_EQ(info.charsScanned, c.contentChars);
    EXPECT_EQ(info.matchedInBackground, c.background);
    ASSERT_EQ(hits.size(), inlineRun.size());
    for (qsizetype i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].note.id, inlineRun[i].value("id").toString());
        EXPECT_EQ(hits[i].note.content, QString());
        EXPECT_EQ(hits[i].context, inlineRun[i].value("context").toString());
        EXPECT_EQ(hits[i].lineIndex, 1);
    }

    // The two halves give the same rows to either matcher and the same hits as the whole.
    const QVariantMap collected = collectSearchRows(*db, {"FIND", "me"});
    EXPECT_EQ(collected.value("rows").toList(), rows);
    // The row path keeps the content; otherwise its hits are the same.
    QList<SearchHit> withoutContent = searchHitsFromRows(matchSearchRows(collected));
    for (SearchHit &h : withoutContent)
        h.note.content.clear();
    EXPECT_EQ(withoutContent, hits);
    EXPECT_EQ(searchHitsFromRows(matchSearchRowsConcurrently(collected)), searchHitsFromRows(matchSearchRows(collected)));
}

// Matching stays inline up to and including 8 rows and 65536 characters. Passing either limit is
// enough: 9 rows with only 450 characters go to the background, and so does a single row of 70000.
INSTANTIATE_TEST_SUITE_P(Threshold, OffloadTest,
                         ::testing::Values(OffloadCase{"EightShortRowsInline", 8, 400, false},
                                           OffloadCase{"NineShortRowsBackground", 9, 450, true},
                                           OffloadCase{"EightRowsAtLimitInline", 8, 65536, false},
                                           OffloadCase{"EightRowsOverLimitBackground", 8, 65537, true},
                                           OffloadCase{"OneLongRowBackground", 1, 70000, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Keywords longer than SQLite's LIKE pattern limit, and more keywords than its expression depth
// allows, still search; the matcher checks them whole.
TEST_F(NoteSearchTest, OversizedKeywordsStillSearch)
{
    // Both long keywords take 60,000 bytes in UTF-8, above SQLite's default LIKE pattern limit of
    // 50,000. Note 2 holds only 5,000 letters, so it would turn up if a shortened keyword were
    // accepted as a full match.
    const QString longLatin(60000, u'a');
    const QString longChinese(20000, u'中'); // 60,000 bytes of UTF-8
    addNote(hexId(1), "long", "x" + longLatin + "y", 50);
    addNote(hexId(2), "prefix only", QString(5000, u'a'), 40);
    addNote(hexId(3), "chinese", longChinese, 30);
    QStringList many;
    QString all;
    for (int i = 0; i < 2000; ++i) {
        // The closing z keeps one keyword from matching inside another: "w1z" does not occur in
        // "w19z". Note 5 lacks only the last of the 2000 words, so it would be found if the tail
        // of the list were dropped.
        many << QStringLiteral("w%1z").arg(i);
        all += many.last() + u' ';
    }
    addNote(hexId(4), "many", all, 20);
    addNote(hexId(5), "many but one", QString(all).replace("w1999z", "-"), 10);

    EXPECT_EQ(ids({longLatin}), QStringList{hexId(1)});
    EXPECT_EQ(ids({longChinese}), QStringList{hexId(3)});
    EXPECT_EQ(ids(many), QStringList{hexId(4)});
}

} // namespace
