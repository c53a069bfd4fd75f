/*
 * Runs prepareDatabase on fresh, damaged and too new files and compares the result with the exact
 * tables, indexes and rows of schema version 11. Many tests share one pattern: open and prepare a
 * file, spoil it with plain SQL, close the connection by leaving the block, then open and prepare
 * again and look at what was repaired. The expected lists use the string format of columnsOf and
 * indexesOf, so a schema change has to be entered here in that form. The parameterized suite calls
 * createIndexes directly to follow the switch between plain and unique indexes.
 */
#include "SchemaFixtures.h"
#include "support/TestNames.h"

#include "store/AppException.h"
#include "store/Pinyin.h"
#include "store/Schema.h"

#include <QFile>

using namespace dbtest;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class SchemaTest : public DbFileTest
{
};

struct TableColumns
{
    const char *table;
    QStringList columns;
};

// Column order counts, since the lists are compared as a whole: a column appended at the end of a
// table would not match one listed in the middle. The TEXT ids show notnull 0 because SQLite does
// not imply NOT NULL for such a primary key, so rows with a NULL id are possible. In note_tags the
// last fields 1 and 2 give the order within the two-column key.
const QList<TableColumns> &expectedColumns()
{
    static const QList<TableColumns> tables = {
        {"sync_metadata",
         {"id|INTEGER|0|NULL|1", "last_server_version|INTEGER|1|0|0", "last_sync_at|INTEGER|0|NULL|0"}},
        {"folders",
         {"id|TEXT|0|NULL|1", "title|TEXT|1|NULL|0", "title_pinyin|TEXT|1|''|0", "parent_id|TEXT|0|NULL|0",
          "sync_state|INTEGER|1|0|0", "version|INTEGER|1|0|0", "created_at|INTEGER|0|NULL|0",
          "updated_at|INTEGER|0|NULL|0"}},
        {"notes",
         {"id|TEXT|0|NULL|1", "title|TEXT|1|NULL|0", "title_pinyin|TEXT|1|''|0", "content|TEXT|0|NULL|0",
          "folder_id|TEXT|0|NULL|0", "sync_state|INTEGER|1|0|0", "version|INTEGER|1|0|0",
          "created_at|INTEGER|0|NULL|0", "updated_at|INTEGER|0|NULL|0"}},
        {"tags",
         {"id|TEXT|0|NULL|1", "name|TEXT|1|NULL|0", "name_pinyin|TEXT|1|''|0", "sync_state|INTEGER|1|0|0",
          "version|INTEGER|1|0|0", "created_at|INTEGER|0|NULL|0", "updated_at|INTEGER|0|NULL|0"}},
        {"note_tags",
         {"note_id|TEXT|0|NULL|1", "tag_id|TEXT|0|NULL|2", "sync_state|INTEGER|1|0|0", "version|INTEGER|1|0|0"}},
        {"resources",
         {"id|TEXT|0|NULL|1", "filename|TEXT|1|NULL|0", "file_path|TEXT|0|NULL|0", "file_size|INTEGER|0|NULL|0",
          "sync_state|INTEGER|1|0|0", "version|INTEGER|1|0|0", "created_at|INTEGER|0|NULL|0",
          "updated_at|INTEGER|0|NULL|0"}},
        {"note_resources", {"note_id|TEXT|1|NULL|1", "resource_id|TEXT|1|NULL|2"}},
        {"sync_deletions",
         {"id|INTEGER|0|NULL|1", "item_type|TEXT|1|NULL|0", "item_uuid|TEXT|1|NULL|0", "extra_uuid|TEXT|0|NULL|0",
          "deleted_at|INTEGER|0|NULL|0"}},
    };
    return tables;
}

// Sorted by name. The third field is 1 for the two unique indexes, on the attachment path and the
// tag name.
const QStringList kExpectedIndexes = {
    "idx_folders_parent_id|folders|0|parent_id",
    "idx_folders_title_pinyin|folders|0|title_pinyin",
    "idx_note_resources_resource_id|note_resources|0|resource_id",
    "idx_note_tags_tag_id|note_tags|0|tag_id",
    "idx_notes_folder_id|notes|0|folder_id",
    "idx_notes_sync_state|notes|0|sync_state",
    "idx_notes_title_pinyin|notes|0|title_pinyin",
    "idx_notes_updated_at|notes|0|updated_at",
    "idx_resources_file_path_unique|resources|1|file_path",
    "idx_tags_name_pinyin|tags|0|name_pinyin",
    "idx_tags_name_unique|tags|1|name",
};

// Made at every open on top of the schema, for the list, count and search queries.
const QStringList kListIndexes = {
    "idx_note_tags_tag_note|note_tags|0|tag_id,note_id",
    "idx_notes_list_created|notes|0|created_at,updated_at,id,title,folder_id",
    "idx_notes_list_folder|notes|0|folder_id,updated_at,created_at,id,title",
    "idx_notes_list_name|notes|0|title_pinyin,title,updated_at,id,folder_id,created_at",
    "idx_notes_list_updated|notes|0|updated_at,created_at,id,title,folder_id",
    "idx_notes_search_order|notes|0|updated_at",
};

// indexesOf sorts by name, while this sorts the whole row strings. The two orders agree as long as
// no index name is the beginning of another: '_' sorts before '|', so "idx_tags_name_unique|"
// would come before "idx_tags_name|" here but after it in SQL.
QStringList openedIndexes()
{
    QStringList all = kExpectedIndexes + kListIndexes;
    all.sort();
    return all;
}

TEST_F(SchemaTest, FreshFileGetsTheWholeSchemaFixedRowsAndSettings)
{
    auto db = open();
    prepareDatabase(*db);

    EXPECT_EQ(userVersion(*db), 11);
    QStringList expectedTables;
    for (const TableColumns &t : expectedColumns()) {
        expectedTables << t.table;
        EXPECT_EQ(columnsOf(*db, t.table), t.columns) << t.table;
    }
    // tableNames returns the names sorted, while expectedColumns lists the tables in another
    // order.
    expectedTables.sort();
    EXPECT_EQ(tableNames(*db), expectedTables);
    EXPECT_EQ(indexesOf(*db), openedIndexes());

    // Apart from WAL, which is recorded in the file, these settings belong to the connection, so
    // they must be read through the one that prepareDatabase got. For temp_store 2 means memory,
    // and a negative cache_size counts KiB instead of pages.
    EXPECT_EQ(pragmaText(*db, "foreign_keys"), "1");
    EXPECT_EQ(pragmaText(*db, "secure_delete"), "1");
    EXPECT_EQ(pragmaText(*db, "temp_store"), "2");
    EXPECT_EQ(pragmaText(*db, "cache_size"), "-8000");
    EXPECT_EQ(pragmaText(*db, "journal_mode"), "wal");
    EXPECT_EQ(pragmaText(*db, "synchronous"), "2") << "FULL: a commit is on the disk before it is reported";

    EXPECT_EQ(queryRows(*db, "SELECT * FROM sync_metadata"), QStringList{"1|0|NULL"});
    const QString now = QString::number(kNow);
    // Both times equal kNow, which shows that the fixed rows take their time from the replaceable
    // clock and not from SQLite or the system.
    EXPECT_EQ(queryRows(*db, "SELECT id, title, title_pinyin, parent_id, sync_state, version, created_at, updated_at "
                             "FROM folders"),
              QStringList{"0000000000000001|默认笔记|mrbj|NULL|1|0|" + now + "|" + now});
    EXPECT_EQ(queryRows(*db, "SELECT id, name, name_pinyin, sync_state, version, created_at, updated_at FROM tags"),
              QStringList{"0000000000000000|冲突|ct|0|0|" + now + "|" + now});
}

TEST_F(SchemaTest, SecondOpenAddsNothing)
{
    QStringList first;
    {
        auto db = open();
        prepareDatabase(*db);
        // Taken before the block closes the connection, so the second open has to work from the
        // file alone.
        first = snapshot(*db);
    }
    // With the clock five seconds later, a fixed row written again would carry a different time
    // and show up in the snapshot.
    setNowSourceForTesting([] { return kNow + 5000; });
    auto db = open();
    prepareDatabase(*db);
    EXPECT_EQ(snapshot(*db), first);
}

TEST_F(SchemaTest, JournalOtherThanWalSyncsFull)
{
    // SQLite cannot use WAL for an in-memory database and keeps the "memory" journal, which gives
    // this case without a special file system.
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    prepareDatabase(db);
    EXPECT_EQ(pragmaText(db, "journal_mode"), "memory");
    EXPECT_EQ(pragmaText(db, "synchronous"), "2");
    EXPECT_EQ(userVersion(db), 11);
}

TEST_F(SchemaTest, OrphanLinksGoEvenWhenANoteIdIsNull)
{
    {
        auto db = open();
        prepareDatabase(*db);
        // A NULL id in notes would make "NOT IN (SELECT id FROM notes)" match nothing.
        db->exec("INSERT INTO notes (id, title, created_at, updated_at) VALUES (NULL, 'x', 1, 1), "
                 "('d000000000000001', 'kept', NULL, NULL)");
        // One link to a real note, one to a missing note and one with a NULL note id. The last
        // must go too, even though a note with a NULL id exists, because NULL equals nothing in
        // SQL.
        db->exec("INSERT INTO note_tags (note_id, tag_id) VALUES ('d000000000000001', '0000000000000000'), "
                 "('d00000000000dead', '0000000000000000'), (NULL, '0000000000000000')");
    }
    auto db = open();
    prepareDatabase(*db);
    EXPECT_EQ(queryRows(*db, "SELECT note_id, tag_id FROM note_tags"),
              QStringList{"d000000000000001|0000000000000000"});
}

TEST_F(SchemaTest, TagNamedLikeTheConflictTagIsMergedIntoIt)
{
    {
        auto db = open();
        prepareDatabase(*db);
        // The first open already added the fixed tag with this name. The unique index on
        // tags(name) would refuse a second one, so the fixed tag has to go first.
        db->exec("DELETE FROM tags");
        db->exec("INSERT INTO tags (id, name, sync_state) VALUES ('c000000000000001', '冲突', 2)");
        db->exec("INSERT INTO notes (id, title, created_at, updated_at) VALUES ('d000000000000001', 'n', 1, 1)");
        db->exec("INSERT INTO note_tags (note_id, tag_id, sync_state, version) "
                 "VALUES ('d000000000000001', 'c000000000000001', 0, 7)");
    }
    LogCapture log;
    QHash<QString, QString> merged;
    auto db = open();
    prepareDatabase(*db, &merged);
    // The row has the fixed id and sync_state 0, not the 2 of the tag that was merged away, and
    // the link below now points to the fixed id.
    EXPECT_EQ(queryRows(*db, "SELECT id, name, sync_state FROM tags"), QStringList{"0000000000000000|冲突|0"});
    EXPECT_EQ(queryRows(*db, "SELECT note_id, tag_id FROM note_tags"),
              QStringList{"d000000000000001|0000000000000000"});
    // The map leads from the id that disappeared to the id that took its place.
    EXPECT_EQ(merged.value("c000000000000001"), "0000000000000000");
}

TEST_F(SchemaTest, RepairsAreOneTransaction)
{
    {
        auto db = open();
        prepareDatabase(*db);
        // Gives the next open something to add, so that there is a change to roll back when the
        // cleanup of the dead link fails.
        db->exec("DELETE FROM folders");
        db->exec("INSERT INTO note_tags (note_id, tag_id) VALUES ('d00000000000dead', '0000000000000000')");
        // RAISE(ABORT) undoes just the statement that failed and leaves a surrounding transaction
        // open. The zero folders checked below therefore need a rollback of the whole transaction.
        db->exec("CREATE TRIGGER keep_links BEFORE DELETE ON note_tags BEGIN SELECT RAISE(ABORT, 'blocked'); END");
    }
    auto db = open();
    EXPECT_THROW(prepareDatabase(*db), SQLite::Exception);
    // The default notebook added before the failing cleanup was rolled back with it.
    EXPECT_EQ(queryRows(*db, "SELECT COUNT(*) FROM folders"), QStringList{"0"});
    // Read on the connection that failed. A transaction still open would show its own uncommitted
    // folder row, so the counts also prove that it was ended.
    EXPECT_EQ(queryRows(*db, "SELECT COUNT(*) FROM note_tags"), QStringList{"1"});
    EXPECT_FALSE(db->getHandle() == nullptr);
    db->exec("DROP TRIGGER keep_links");
    // With the trigger gone the same connection completes the repair, so a failed attempt can be
    // retried without reopening.
    prepareDatabase(*db);
    EXPECT_EQ(queryRows(*db, "SELECT id FROM folders"), QStringList{"0000000000000001"});
}

TEST_F(SchemaTest, NewerFileIsRefusedAndLeftAsItIs)
{
    QStringList before;
    {
        auto db = open();
        db->exec("CREATE TABLE future (x)");
        // One above the current version 11, the nearest version that must be refused.
        db->exec("PRAGMA user_version = 12");
        before = snapshot(*db);
    }
    auto db = open();
    try {
        prepareDatabase(*db);
        FAIL() << "a version 12 file was opened";
    } catch (const StorageException &e) {
        EXPECT_TRUE(e.message().contains("12")) << e.message().toStdString();
    }
    // The connection is closed and the file read through a new one, so the comparison is with what
    // is on the disk and not with the state of the refused connection.
    db.reset();
    db = open();
    EXPECT_EQ(snapshot(*db), before);
}

TEST_F(SchemaTest, RowsWithoutTimesDoNotBreakTheOpen)
{
    {
        auto db = open();
        prepareDatabase(*db);
        db->exec("UPDATE folders SET created_at = NULL, updated_at = NULL");
        db->exec("UPDATE tags SET created_at = NULL, updated_at = NULL");
        db->exec("INSERT INTO notes (id, title) VALUES ('d000000000000001', 'n')");
    }
    auto db = open();
    prepareDatabase(*db);
    // The missing time is accepted and stays NULL; the open does not fill it in with the current
    // time.
    EXPECT_EQ(queryRows(*db, "SELECT id, created_at FROM folders"), QStringList{"0000000000000001|NULL"});
    EXPECT_EQ(queryRows(*db, "SELECT COUNT(*) FROM notes"), QStringList{"1"});
}

// One index that exists in a plain and a unique form. duplicateRows inserts two rows with the same
// value, and removeDuplicate deletes the second, so that one is left.
struct UniqueIndexCase
{
    const char *table;
    const char *column;
    const char *plain;
    const char *unique;
    const char *duplicateRows;
    const char *removeDuplicate;
};

class UniqueIndexFallback : public DbFileTest, public ::testing::WithParamInterface<UniqueIndexCase>
{
};

TEST_P(UniqueIndexFallback, DuplicatesGetThePlainIndexUntilTheyAreGone)
{
    const UniqueIndexCase c = GetParam();
    auto db = open();
    prepareDatabase(*db);
    // While the unique index exists the duplicate rows cannot be inserted.
    db->exec(std::string("DROP INDEX ") + c.unique);
    db->exec(c.duplicateRows);

    LogCapture log;
    createIndexes(*db);
    EXPECT_FALSE(hasIndex(*db, c.unique));
    EXPECT_TRUE(hasIndex(*db, c.plain));
    const QString expected = QStringLiteral("创建唯一索引 ") + c.unique + QStringLiteral(" 失败（存量数据仍有重复）: ");
    EXPECT_TRUE(log.hasPrefix(expected)) << log.all().join('\n').toStdString();
    // Checks the same start plus the engine's reason. With two checks, a failure tells whether the
    // whole line is missing or just its reason differs.
    EXPECT_TRUE(log.hasPrefix(expected + "UNIQUE constraint failed")) << log.all().join('\n').toStdString();

    db->exec(c.removeDuplicate);
    // The second call must both add the unique index and drop the plain one, which brings the set
    // back to that of a normal open.
    createIndexes(*db);
    EXPECT_TRUE(hasIndex(*db, c.unique));
    EXPECT_FALSE(hasIndex(*db, c.plain));
    EXPECT_EQ(indexesOf(*db), openedIndexes());
}

// The values 'x' and 'attachment/a' differ from those of the fixed rows, so the conflict is
// between the two inserted rows alone. GoogleTest needs a different name for each case, which the
// index names provide.
INSTANTIATE_TEST_SUITE_P(
    Schema, UniqueIndexFallback,
    ::testing::Values(
        UniqueIndexCase{"tags", "name", "idx_tags_name", "idx_tags_name_unique",
                        "INSERT INTO tags (id, name) VALUES ('b000000000000001', 'x'), ('b000000000000002', 'x')",
                        "DELETE FROM tags WHERE id = 'b000000000000002'"},
        UniqueIndexCase{"resources", "file_path", "idx_resources_file_path", "idx_resources_file_path_unique",
                        "INSERT INTO resources (id, filename, file_path) VALUES ('e000000000000001', 'a', 'attachment/a'),"
                        " ('e000000000000002', 'a', 'attachment/a')",
                        "DELETE FROM resources WHERE id = 'e000000000000002'"}),
    [](const ::testing::TestParamInfo<UniqueIndexCase> &info) { return testName(info.param.unique); });

} // namespace
