/*
 * Checks how records are built from query rows and from maps, using SELECTs of constants on an
 * in-memory database, so no table is needed. Columns are found by name, and a NULL or absent one
 * turns into an empty text or zero. The other tests cover the way through a map and back, copying
 * with changes, and the two fixed ids.
 */
#include "store/Records.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

namespace {

// Runs a SELECT over an in-memory connection and reads every row as a Note.
QList<Note> readNotes(const char *select)
{
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Statement query(db, select);
    QList<Note> out;
    // The tag names are passed in by the caller and not read from the row, so each note made here
    // carries the single tag "t".
    while (query.executeStep())
        out.append(Note::fromRow(query, {QStringLiteral("t")}));
    return out;
}

TEST(RecordsTest, NoteRowsReadColumnsByNameWithNullsAsEmptyOrZero)
{
    // A UNION ALL takes its column names from the first SELECT, so the aliases are needed only
    // there.
    const QList<Note> notes = readNotes(
        "SELECT 'a1' AS id, '标题' AS title, 'body' AS content, 'nb' AS folder_id, 5 AS created_at, 7 AS updated_at "
        "UNION ALL SELECT 'a2', 'x', NULL, NULL, NULL, 9 "
        "UNION ALL SELECT 'a3', 'y', 'c', 'nb', 3, NULL");
    ASSERT_EQ(notes.size(), 3); // NULL times do not fail the list
    EXPECT_EQ(notes[0], (Note{"a1", "标题", "body", "nb", 5, 7, {"t"}}));
    EXPECT_EQ(notes[1], (Note{"a2", "x", "", "", 0, 9, {"t"}}));
    EXPECT_EQ(notes[2], (Note{"a3", "y", "c", "nb", 3, 0, {"t"}}));
}

TEST(RecordsTest, ListColumnsWithoutContentAndNameInPlaceOfTitle)
{
    // The columns come in a mixed order, which a reader going by position would get wrong. The
    // name column fills the title, and the absent content is left empty.
    const QList<Note> notes =
        readNotes("SELECT folder_id, updated_at, name, id, created_at FROM (SELECT 'b' AS id, 'n' AS name, "
                  "'f' AS folder_id, 1 AS created_at, 2 AS updated_at)");
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0], (Note{"b", "n", "", "f", 1, 2, {"t"}}));
}

TEST(RecordsTest, NotebookTagAndGalleryRows)
{
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Statement nb(db, "SELECT 'i' AS id, 'T' AS title, NULL AS title_pinyin");
    ASSERT_TRUE(nb.executeStep());
    EXPECT_EQ(Notebook::fromRow(nb), (Notebook{"i", "T", ""}));

    // The column diary_count fills noteCount. It counts as 0 both when it is NULL, as in the
    // second row, and when the query does not have it, as in noCount below.
    SQLite::Statement tags(db, "SELECT 'i' AS id, 'n' AS name, 'k' AS name_pinyin, 4 AS diary_count "
                               "UNION ALL SELECT 'j', 'm', NULL, NULL");
    ASSERT_TRUE(tags.executeStep());
    EXPECT_EQ(Tag::fromRow(tags), (Tag{"i", "n", "k", 4}));
    ASSERT_TRUE(tags.executeStep());
    EXPECT_EQ(Tag::fromRow(tags), (Tag{"j", "m", "", 0}));

    SQLite::Statement noCount(db, "SELECT 'i' AS id, 'n' AS name, 'k' AS name_pinyin");
    ASSERT_TRUE(noCount.executeStep());
    EXPECT_EQ(Tag::fromRow(noCount).noteCount, 0);

    // The row also has a resource_id, which does not become part of the GalleryImage.
    SQLite::Statement img(db, "SELECT 'r' AS resource_id, 'attachment/1_2/a.png' AS file_path, 'n1' AS note_id");
    ASSERT_TRUE(img.executeStep());
    EXPECT_EQ(GalleryImage::fromRow(img), (GalleryImage{"attachment/1_2/a.png", "n1"}));
}

TEST(RecordsTest, MapRoundTripAndCopyWithKeepsCreatedAt)
{
    const Note note{"id1", "t", "c", "nb", 10, 20, {"a", "b"}};
    // toMap() leaves the tags out, so they have to be given to fromMap() separately to get an
    // equal note back.
    EXPECT_EQ(Note::fromMap(note.toMap(), note.tagNames), note);
    EXPECT_FALSE(note.toMap().contains(QStringLiteral("tags")));

    // Fields that are not named keep their value: content and notebook stay, and createdAt remains
    // 10. An empty tag list that is given differs from none given: it clears the tags "a" and "b".
    const Note copy = note.copyWith({.title = QStringLiteral("new"), .updatedAt = 99, .tagNames = QStringList{}});
    EXPECT_EQ(copy, (Note{"id1", "new", "c", "nb", 10, 99, {}}));

    QVariantMap withNull = note.toMap();
    withNull[QStringLiteral("created_at")] = QVariant();
    EXPECT_EQ(Note::fromMap(withNull).createdAt, 0);
}

TEST(RecordsTest, FixedIds)
{
    EXPECT_TRUE(isDefaultNotebookId(QStringLiteral("0000000000000001")));
    EXPECT_FALSE(isDefaultNotebookId(QStringLiteral("0000000000000000")));
    EXPECT_TRUE(isConflictTagId(QStringLiteral("0000000000000000")));
    // An empty id must not pass for the conflict tag.
    EXPECT_FALSE(isConflictTagId(QString()));
}

} // namespace
