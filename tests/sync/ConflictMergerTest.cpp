/*
 * Tests how a note edited on both sides is joined into one marked text, and how that result is
 * stored. The text tests call mergedConflictText directly: common lines stay plain, server lines
 * get "#--" and local lines "#++". The hash tests check the digest guard on server rows. The
 * ConflictMerger tests put a local note into a database, merge a server row into it and read back
 * content, title, version, state, tag link and conflict record.
 */
#include "SyncStoreFixture.h"

#include "sync/ConflictMerger.h"
#include "sync/SyncException.h"
#include "sync/SyncRowValues.h"

#include <random>

namespace {

// One row of the table: the two texts that go in and the exact merged text that must come out.
struct TextCase
{
    const char *name;
    QString server;
    QString local;
    QString merged;
};

class ConflictTextTable : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(ConflictTextTable, MergesLineByLine)
{
    const TextCase &c = GetParam();
    EXPECT_EQ(mergedConflictText(c.server, c.local), c.merged);
}

// Lines are compared together with their line end. "a\nb" against "a\nb\n" therefore shares only
// "a": the server's last "b" has no newline, the local one has, and the local text also ends with
// an empty line, which gives "#--b", "#++b" and a bare "#++". With "x\n" against "y\n" both sides
// end in the same empty line, so it appears once, unmarked.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConflictTextTable,
    ::testing::Values(
        TextCase{"OneLineReplaced", "a\nb", "a\nc", "a\n#--b\n#++c\n"},
        TextCase{"TrailingNewlineGivesCommonEmptyLine", "x\n", "y\n", "#--x\n#++y\n\n"},
        TextCase{"EmptyServerText", "", "a", "#--\n#++a\n"},
        TextCase{"LocalInsertion", "a\nc", "a\nb\nc", "a\n#++b\nc\n"},
        TextCase{"LocalDeletion", "a\nb\nc", "a\nc", "a\n#--b\nc\n"},
        TextCase{"ServerRunBeforeLocalRun", "a\nb\nc\nd", "a\nX\nY\nd", "a\n#--b\n#--c\n#++X\n#++Y\nd\n"},
        TextCase{"LastLineWithAndWithoutNewlineDiffer", "a\nb", "a\nb\n", "a\n#--b\n#++b\n#++\n"},
        TextCase{"RepeatedLines", "x\nx\nx", "x\nx", "x\n#--x\nx\n"},
        TextCase{"ChineseLinesAndMarkersInsideText", "标题\n#--旧\n正文", "标题\n新\n正文",
                 "标题\n#--#--旧\n#++新\n正文\n"},
        TextCase{"TwoSeparateChanges", "1\n2\n3\n4\n5", "1\nB\n3\n4\nE", "1\n#--2\n#++B\n3\n4\n#--5\n#++E\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// The lines of one side: common lines and that side's marked lines without their marker.
QStringList side(const QString &merged, const QString &keep, const QString &drop)
{
    QStringList lines = merged.split(QLatin1Char('\n'));
    lines.removeLast(); // every written line ends with "\n"
    QStringList out;
    for (const QString &line : std::as_const(lines)) {
        // Lines of the other side are dropped first; what remains is either common or carries the
        // marker to strip.
        if (line.startsWith(drop))
            continue;
        out.append(line.startsWith(keep) ? line.mid(keep.size()) : line);
    }
    return out;
}

// A small alphabet makes many equal lines, so the diff has several possible matches. Each line
// starts with "line", never with a marker, so side() cannot mistake text for a mark.
QString randomText(std::mt19937 &rng, int lines, int alphabet)
{
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out.append(QStringLiteral("line %1").arg(int(rng() % alphabet)));
    return out.join(QLatin1Char('\n'));
}

} // namespace

// Accepting every server line gives the server's text back, accepting every local line the
// local text, whatever the texts (including the crude fallback for large different texts).
TEST(ConflictText, EachSideCanBeRecoveredFromTheMerge)
{
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    struct Sizes
    {
        int serverLines, localLines, alphabet;
        qint64 budget;
    };
    // The small budgets force the fallback of a diff that takes too long.
    for (const Sizes sz : {Sizes{5, 7, 3, kConflictDiffBudget}, Sizes{40, 35, 10, kConflictDiffBudget},
                           Sizes{200, 180, 50, kConflictDiffBudget}, Sizes{3000, 2500, 3000, kConflictDiffBudget},
                           Sizes{300, 300, 20, 100}, Sizes{2000, 2000, 2000, 1000}}) {
        // The 3000 and 2000 line texts are tried once, the smaller ones ten times, to keep the
        // test short.
        for (int round = 0; round < (sz.serverLines > 1000 ? 1 : 10); ++round) {
            const QString server = randomText(rng, sz.serverLines, sz.alphabet);
            const QString local = randomText(rng, sz.localLines, sz.alphabet);
            const QString merged = mergedConflictText(server, local, sz.budget);
            // Splitting the source the same way keeps empty lines, so the comparison covers every
            // line and its order.
            EXPECT_EQ(side(merged, kServerLineMarker, kLocalLineMarker), server.split(QLatin1Char('\n')))
                << sz.serverLines;
            EXPECT_EQ(side(merged, kLocalLineMarker, kServerLineMarker), local.split(QLatin1Char('\n')))
                << sz.serverLines;
        }
    }
}

// With a budget of 1 no real diff is made between the common start "top" and the common end "end".
// Both sides are written as whole blocks there, so "a" and "b" appear twice although both texts
// contain them.
TEST(ConflictText, DiffOverBudgetWritesTheServerStretchThenTheLocalOne)
{
    EXPECT_EQ(mergedConflictText(QStringLiteral("top\na\nb\nc\nend"), QStringLiteral("top\nb\nx\na\nend"), 1),
              QStringLiteral("top\n#--a\n#--b\n#--c\n#++b\n#++x\n#++a\nend\n"));
}

TEST(ConflictText, LargeSimilarTextsMarkOnlyTheChangedLines)
{
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines.append(QStringLiteral("段落 %1").arg(i));
    QStringList edited = lines;
    // The two edits lie near opposite ends. Leaving out the common start and end still leaves
    // 19981 lines to compare, so the default budget has to suffice for a real diff of that
    // stretch.
    edited[10] = QStringLiteral("本地改动一");
    edited[19990] = QStringLiteral("本地改动二");
    const QString merged = mergedConflictText(lines.join(u'\n'), edited.join(u'\n'));
    EXPECT_EQ(merged.count(kServerLineMarker), 2);
    EXPECT_EQ(merged.count(kLocalLineMarker), 2);
    EXPECT_TRUE(merged.contains(QStringLiteral("#--段落 10\n#++本地改动一\n")));
}

// A missing or empty digest means there is nothing to check. A digest that is present must match
// exactly, including its lower case.
TEST(ContentHash, AcceptsAbsentEmptyAndExactDigestOnly)
{
    SyncJson row = serverNote(ids::n1, QStringLiteral("正文"), 1);
    EXPECT_NO_THROW(verifyContentHash(row, QStringLiteral("fetch")));
    row.erase("content_hash");
    EXPECT_NO_THROW(verifyContentHash(row, QStringLiteral("fetch")));
    row["content_hash"] = "";
    EXPECT_NO_THROW(verifyContentHash(row, QStringLiteral("fetch")));
    row["content_hash"] = s(sha256HexOfText(QStringLiteral("正文")).toUpper());
    // Caught by hand instead of with EXPECT_THROW, because the message with the note's id and the
    // stage is checked too.
    try {
        verifyContentHash(row, QStringLiteral("push"));
        FAIL() << "upper-case digest accepted";
    } catch (const SyncIntegrityException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("笔记 00000000000000a1 正文完整性校验失败（push 阶段），已中止本轮同步"));
    }
    // A new row restores the right digest; changing the content afterwards leaves the two out of
    // step.
    row = serverNote(ids::n1, QStringLiteral("正文"), 1);
    row["content"] = "被改过";
    EXPECT_THROW(verifyContentHash(row, QStringLiteral("fetch")), SyncIntegrityException);
}

using ConflictMergerTest = SyncStoreFixture;

TEST_F(ConflictMergerTest, DifferentContentBecomesAMarkedConflictWithTheConflictTag)
{
    t.insertNote(ids::n1, ids::defaultNotebook, QStringLiteral("我的笔记"), 2, QStringLiteral("a\nmine"));
    // The local edit is based on version 4 and the server is at 7, so the two versions can be told
    // apart in the row and in the log lines.
    t.exec(QStringLiteral("UPDATE notes SET version = 4 WHERE id = ?"), {ids::n1});
    // The conflict tag is removed so that the merge has to create it again before linking the note
    // to it.
    t.exec(QStringLiteral("DELETE FROM tags WHERE id = ?"), {ids::conflictTag});
    QSet<QString> changed;
    ConflictMerger merger(db(), &t.mergedTagIds(), conflicts);

    EXPECT_EQ(merger.mergeNoteConflict(ids::n1, serverNote(ids::n1, QStringLiteral("a\ntheirs"), 7), changed,
                                       QStringLiteral("fetch")),
              1);
    // The common "a" stays plain, then the server's line comes before the local one.
    EXPECT_EQ(value(QStringLiteral("SELECT content FROM notes WHERE id = ?"), {ids::n1}).toString(),
              QStringLiteral("a\n#--theirs\n#++mine\n"));
    EXPECT_EQ(value(QStringLiteral("SELECT title FROM notes WHERE id = ?"), {ids::n1}).toString(),
              QStringLiteral("【冲突】我的笔记"));
    // The merged note takes the server's version and goes to state 3, the state of an unresolved
    // conflict.
    EXPECT_EQ(value(QStringLiteral("SELECT version FROM notes WHERE id = ?"), {ids::n1}).toInt(), 7);
    EXPECT_EQ(noteState(ids::n1), 3);
    // The link to the conflict tag is stored as state 0, so it is not waiting to be pushed.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE note_id = ? AND tag_id = ? AND sync_state = 0"),
                    {ids::n1, ids::conflictTag}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE id = ?"), {ids::conflictTag}), 1);
    EXPECT_TRUE(changed.contains(ids::n1));
    ASSERT_EQ(conflicts.size(), 1);
    // The record shows the local title without the prefix and version 4, the values from before
    // the merge rewrote the row.
    EXPECT_EQ(conflicts[0].toLogLines(),
              (QStringList{QStringLiteral("[冲突][fetch] note uuid=00000000000000a1"),
                           QStringLiteral("  本地: title=\"我的笔记\" version=4"),
                           QStringLiteral("  服务器: title=\"服务器标题\" version=7")}));

    // A second conflict keeps one prefix.
    t.exec(QStringLiteral("UPDATE notes SET sync_state = 2, content = 'b' WHERE id = ?"), {ids::n1});
    // The note is set back to state 2 with new content to force another conflict; its title
    // already has the prefix, which must not be doubled.
    merger.mergeNoteConflict(ids::n1, serverNote(ids::n1, QStringLiteral("c"), 8), changed, QStringLiteral("push"));
    EXPECT_EQ(value(QStringLiteral("SELECT title FROM notes WHERE id = ?"), {ids::n1}).toString(),
              QStringLiteral("【冲突】我的笔记"));
}

// Equal contents are no conflict. The note takes the server's version; a title or notebook that
// differs goes to the later of the two: a later local one stays pending so that it is pushed.
TEST_F(ConflictMergerTest, EqualContentOnlyTakesTheServerVersion)
{
    struct Case
    {
        const char *name;
        QString title;
        qint64 localUpdatedAt; // the server copy's is 2000
        int state;
        QString titleAfter;
    };
    // The server copy is from 2000. A different local title from 3000 wins and keeps state 2; one
    // from 1500 gives way and the note becomes 0. With equal titles the later local time changes
    // nothing, and the state is 0.
    const Case cases[] = {
        {"same title", QStringLiteral("服务器标题"), 3000, 0, QStringLiteral("服务器标题")},
        {"later local title", QStringLiteral("本地标题"), 3000, 2, QStringLiteral("本地标题")},
        {"later server title", QStringLiteral("本地标题"), 1500, 0, QStringLiteral("服务器标题")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty notes table, as the same id is inserted again.
        t.exec(QStringLiteral("DELETE FROM notes"));
        t.insertNote(ids::n1, ids::defaultNotebook, c.title, 2, QStringLiteral("same"), 1000, c.localUpdatedAt);
        QSet<QString> changed;
        // The return value counts conflicts: 0 here, 1 when the contents differ.
        EXPECT_EQ(ConflictMerger(db(), nullptr, conflicts)
                      .mergeNoteConflict(ids::n1, serverNote(ids::n1, QStringLiteral("same"), 5), changed,
                                         QStringLiteral("push")),
                  0);
        EXPECT_EQ(noteState(ids::n1), c.state);
        EXPECT_EQ(value(QStringLiteral("SELECT version FROM notes WHERE id = ?"), {ids::n1}).toInt(), 5);
        EXPECT_EQ(value(QStringLiteral("SELECT title FROM notes WHERE id = ?"), {ids::n1}).toString(), c.titleAfter);
        EXPECT_TRUE(conflicts.isEmpty());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM note_tags WHERE note_id = ?"), {ids::n1}), 0);
    }
}
