/*
 * Tests the attachment rows, their links to notes and the picking of images for a gallery. The
 * fixture starts with a note, a second notebook, four resources and a clock the test can set.
 * Links are derived from a note's text: each rebuild replaces the note's links with the
 * attachments the text names, and writing a note through NoteRepository does the same. The gallery
 * query then goes from those links to images, filtered by notebook and tags.
 */
#include "store/ResourceRepository.h"

#include "store/Clock.h"
#include "store/NoteRepository.h"
#include "support/TestDatabase.h"

#include <SQLiteCpp/Statement.h>

#include <QSet>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Ids are 16 characters long, and the last two tell the rows apart. The helpers below shorten them
// to those two, so new ids must differ there.
const QString kNb = QStringLiteral("0000000000000001");
const QString kOtherNb = QStringLiteral("00000000000000b2");
const QString kNote = QStringLiteral("00000000000000n1");

class ResourceRepositoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock reads the member now at each call, so a test moves time by assigning to it.
        // The function keeps a pointer to this fixture, which is why TearDown has to take it out
        // before the fixture is destroyed.
        setNowSourceForTesting([this] { return now; });
        t.insertNotebook(kOtherNb, QStringLiteral("other"));
        t.insertNote(kNote, kNb, QStringLiteral("n"));
        t.insertResource(QStringLiteral("00000000000000r1"), QStringLiteral("attachment/1_2/a.png"));
        t.insertResource(QStringLiteral("00000000000000r2"), QStringLiteral("attachment/1_2/b c.pdf"));
        // These two belong together: x#y.png has a # in its file name, and the next path is what
        // remains of it when cut at the #.
        t.insertResource(QStringLiteral("00000000000000r3"), QStringLiteral("attachment/3_4/x#y.png"));
        t.insertResource(QStringLiteral("00000000000000r4"), QStringLiteral("attachment/3_4/x"));
    }
    void TearDown() override { setNowSourceForTesting({}); }

    // Sorted and shortened to the last two characters, so the results can be compared directly
    // with lists such as {"r1", "r2"}.
    QStringList linkedIds(const QString &noteId = kNote)
    {
        QStringList out;
        SQLite::Statement q(t.db(), "SELECT resource_id FROM note_resources WHERE note_id = ? ORDER BY 1");
        q.bind(1, noteId.toStdString());
        while (q.executeStep())
            out << QString::fromStdString(q.getColumn(0).getString()).right(2);
        return out;
    }

    qint64 now = 5000;
    // Must be declared before repo, which is initialised from its connection; members are built in
    // this order and destroyed in reverse.
    TestDatabase t;
    ResourceRepository repo{t.db()};
};

struct LinkCase
{
    const char *name;
    const char *content;
    QStringList linked;
};

// Adds parameters to the existing fixture, so the cases below start from the same rows as the
// plain tests.
class RebuildLinksTest : public ResourceRepositoryTest, public ::testing::WithParamInterface<LinkCase>
{
};

TEST_P(RebuildLinksTest, LinksAttachmentsNamedByTheContent)
{
    // A link to r2 is in place before each case. It has to vanish where the text does not name r2,
    // as in "NoLinks", and to be there once where the text does, as in "PercentEncodedBlank".
    t.exec("INSERT INTO note_resources VALUES (?, '00000000000000r2')", {kNote}); // stale link
    repo.rebuildNoteResources(kNote, QString::fromUtf8(GetParam().content));
    EXPECT_EQ(linkedIds(), GetParam().linked);
}

// The whole target is tried before the part in front of the #. "attachment/3_4/x#y.png" therefore
// finds r3 although the cut form would find r4, while "x#nothing" has no row of its own and falls
// back to r4. Backslashes count as slashes, and %20 is decoded to a blank. A leading "./" or "/"
// is not removed, so such targets find nothing. Links inside code do not count, but an HTML img
// does.
INSTANTIATE_TEST_SUITE_P(
    Cases, RebuildLinksTest,
    ::testing::Values(
        LinkCase{"Image", "![p](attachment/1_2/a.png)\n", {"r1"}},
        LinkCase{"Backslashes", "[p](attachment\\1_2\\a.png)", {"r1"}},
        LinkCase{"FragmentDropped", "[p](attachment/1_2/a.png#page=2)", {"r1"}},
        LinkCase{"PercentEncodedBlank", "[f](attachment/1_2/b%20c.pdf)", {"r2"}},
        LinkCase{"WholeTargetWinsOverHashCut", "[f](attachment/3_4/x#y.png)", {"r3"}},
        LinkCase{"HashCutWhenWholeMisses", "[f](attachment/3_4/x#nothing)", {"r4"}},
        LinkCase{"DotFolder", "[p](./attachment/1_2/a.png)", {}},
        LinkCase{"Absolute", "[p](/attachment/1_2/a.png)", {}},
        LinkCase{"NoRow", "[p](attachment/9_9/none.png)", {}},
        LinkCase{"Fragment", "[p](#attachment/1_2/a.png)", {}},
        LinkCase{"InCodeSpan", "`[p](attachment/1_2/a.png)`", {}},
        LinkCase{"SameTwiceAndTwoFiles",
                 "![p](attachment/1_2/a.png) [q](attachment/1_2/a.png#x)\n<img src=\"attachment/1_2/b%20c.pdf\">",
                 {"r1", "r2"}},
        LinkCase{"NoLinks", "plain text", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ResourceRepositoryTest, NoteWritesRebuildLinksAndKeepResources)
{
    NoteRepository notes(t.db());
    // The note is given without an id; createNote() returns the one it was stored under.
    const QString id = notes.createNote(Note{{}, "t", "![p](attachment/1_2/a.png)", kNb, 1, 1, {}});
    EXPECT_EQ(linkedIds(id), (QStringList{"r1"}));
    ASSERT_TRUE(notes.updateNote(Note{id, "t", "no links now", kNb, 1, 2, {}}));
    EXPECT_TRUE(linkedIds(id).isEmpty());
    // Dropping the last link to a file leaves its row in place: the four from SetUp are still
    // there.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM resources"), 4);
}

TEST_F(ResourceRepositoryTest, OlderPathColumnAndOnlyKnownColumns)
{
    // Brings the table into the older shape, where the path column is called local_path. The free
    // function takes the column's name as an argument, while the repository method used elsewhere
    // does not.
    t.exec("DROP INDEX IF EXISTS idx_resources_file_path_unique");
    t.exec("DROP INDEX IF EXISTS idx_resources_file_path");
    t.exec("ALTER TABLE resources RENAME COLUMN file_path TO local_path");
    rebuildNoteResources(t.db(), kNote, QStringLiteral("![p](attachment/1_2/a.png)"), QStringLiteral("local_path"));
    EXPECT_EQ(linkedIds(), (QStringList{"r1"}));
    // A column name cannot be a bound parameter, so it has to be checked against known names. This
    // text would turn the condition into one that is true for any row.
    EXPECT_THROW(rebuildNoteResources(t.db(), kNote, QStringLiteral("x"), QStringLiteral("id = id OR 1")),
                 std::invalid_argument);
    // The text "x" names no attachment, so a rebuild that went ahead would have removed r1. That
    // the link is still there shows the refused call changed nothing.
    EXPECT_EQ(linkedIds(), (QStringList{"r1"}));
}

TEST_F(ResourceRepositoryTest, UpsertInsertsThenUpdatesTheSamePath)
{
    const QString path = QStringLiteral("attachment/5_6/0123456789abcdef.png");
    repo.upsertResource(path, 10, QStringLiteral("first.png"));
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM resources WHERE file_path = ? AND file_size = 10 AND filename = 'first.png' "
                      "AND sync_state = 10 AND created_at = 5000 AND updated_at = 5000",
                      {path}),
              1);
    const QString id = t.scalar("SELECT id FROM resources WHERE file_path = ?", {path})->toString();
    EXPECT_EQ(id.size(), 16);

    // Sets the state to another value, so that finding 10 again below proves the update wrote it
    // and it was not left over from the insert.
    t.exec("UPDATE resources SET sync_state = 0 WHERE file_path = ?", {path});
    now = 6000;
    repo.upsertResource(path, 20, QStringLiteral("second.png"));
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM resources WHERE file_path = ?", {path}), 1);
    // Looked up by the id from the first call: the row was changed in place, not replaced.
    // created_at stays at 5000 while updated_at follows the clock to 6000.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM resources WHERE id = ? AND file_size = 20 AND filename = 'second.png' "
                      "AND sync_state = 10 AND created_at = 5000 AND updated_at = 6000",
                      {id}),
              1);
}

TEST_F(ResourceRepositoryTest, RandomImagesListEachImageOnceWithTheSmallestNote)
{
    const QString n2 = QStringLiteral("00000000000000n2");
    const QString n0 = QStringLiteral("00000000000000n0");
    const QString n3 = QStringLiteral("00000000000000n3");
    t.insertNote(n2, kNb, QStringLiteral("m"));
    t.insertNote(n0, kOtherNb, QStringLiteral("o"));
    t.insertNote(n3, kNb, QStringLiteral("k"));
    // The upper-case extension has to count as an image. The svg added next is linked to a note
    // but must not be listed, like the linked pdf r2, and r7 is an image without a note.
    t.insertResource(QStringLiteral("00000000000000r5"), QStringLiteral("attachment/1_2/UP.PNG"));
    t.insertResource(QStringLiteral("00000000000000r6"), QStringLiteral("attachment/1_2/v.svg"));
    t.insertResource(QStringLiteral("00000000000000r7"), QStringLiteral("attachment/1_2/unlinked.jpg"));
    t.insertTag(QStringLiteral("00000000000000ta"), QStringLiteral("a"));
    t.insertTag(QStringLiteral("00000000000000tb"), QStringLiteral("b"));
    t.insertNoteTag(n2, QStringLiteral("00000000000000ta"));
    t.insertNoteTag(n2, QStringLiteral("00000000000000tb"));
    t.insertNoteTag(kNote, QStringLiteral("00000000000000ta"));
    // r1 hangs on three notes, n0, n1 and n2, and is the one that shows which note gets chosen.
    // The first pair names its type so the others can be written as plain braces.
    for (const auto &[note, res] : {std::pair{kNote, "r1"}, {n2, "r1"}, {n0, "r1"}, {n2, "r5"}, {n2, "r6"},
                                    {n2, "r2"}, {n3, "r3"}})
        t.exec("INSERT INTO note_resources VALUES (?, ?)", {note, QString(QStringLiteral("00000000000000") + QLatin1String(res))});

    struct Case
    {
        std::optional<QString> notebook;
        QStringList tagIds;
        QStringList expected; // "resource:note" sorted
    };
    // r1 goes with n0, the smallest id, when nothing is filtered. Limiting to kNb rules n0 out and
    // n1 takes over. Asking for both tags leaves only n2, since n1 has just the first; the first
    // tag is given twice there and must not count as a third condition. In the last case n0 is in
    // the notebook but has no tag, so nothing is found.
    const Case cases[] = {
        {std::nullopt, {}, {"r1:n0", "r3:n3", "r5:n2"}},
        {kNb, {}, {"r1:n1", "r3:n3", "r5:n2"}},
        {kNb, {"00000000000000ta"}, {"r1:n1", "r5:n2"}},
        {kNb, {"00000000000000ta", "00000000000000tb", "00000000000000ta"}, {"r1:n2", "r5:n2"}},
        {kOtherNb, {"00000000000000ta"}, {}},
    };
    for (const Case &c : cases) {
        QStringList got;
        for (const GalleryImage &img : repo.getRandomImages(c.notebook, c.tagIds)) {
            const QString res =
                t.scalar("SELECT id FROM resources WHERE file_path = ?", {img.filePath})->toString().right(2);
            got << res + QLatin1Char(':') + img.noteId.right(2);
        }
        // The images come in random order, so both sides are compared sorted.
        got.sort();
        EXPECT_EQ(got, c.expected) << c.tagIds.join(',').toStdString();
    }
}

TEST_F(ResourceRepositoryTest, RandomImagesAtMostFifty)
{
    for (int i = 0; i < 60; ++i) {
        // Builds 60 distinct ids of 16 characters: the number is padded with zeros and its first
        // digit replaced by f, so 7 gives "f000000000000007".
        const QString id = QStringLiteral("%1").arg(i, 16, 10, QLatin1Char('0')).replace(0, 1, QStringLiteral("f"));
        t.insertResource(id, QStringLiteral("attachment/7_7/%1.jpg").arg(i));
        t.exec("INSERT INTO note_resources VALUES (?, ?)", {kNote, id});
    }
    // All 60 are linked to one note and qualify, so the limit alone brings the number down to 50.
    EXPECT_EQ(repo.getRandomImages().size(), 50);
}

} // namespace
