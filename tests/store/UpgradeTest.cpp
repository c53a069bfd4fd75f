/*
 * Upgrades database files of versions 6, 8 and 10 and checks that they end up like a newly created
 * one with their data kept. An old file is built first, then opened again and passed to
 * prepareDatabase, while a global step hook records the steps or makes one of them fail. Later
 * tests call the steps and their helpers directly: running each step twice, adding a column,
 * finding duplicate values and merging attachment rows of one path.
 */
#include "SchemaFixtures.h"

#include "store/Pinyin.h"
#include "store/ResourceMerge.h"
#include "store/Schema.h"
#include "store/SchemaUpgrade.h"

#include <functional>
#include <stdexcept>

using namespace dbtest;

namespace {

// The schema objects of a freshly created file, to compare upgraded files against.
struct FreshSchema
{
    QMap<QString, QStringList> columns; // sorted per table: column order may differ after ADD COLUMN
    QStringList indexes;
    QStringList tables;
};

FreshSchema freshSchema()
{
    // The reference comes from prepareDatabase itself on an empty database, so a new table or
    // index needs no edit here; the version number in expectFullSchema does.
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    prepareDatabase(db);
    FreshSchema s;
    s.tables = tableNames(db);
    for (const QString &t : s.tables) {
        QStringList cols = columnsOf(db, t);
        cols.sort();
        s.columns[t] = cols;
    }
    s.indexes = indexesOf(db);
    return s;
}

void expectFullSchema(SQLite::Database &db)
{
    const FreshSchema fresh = freshSchema();
    EXPECT_EQ(userVersion(db), 11);
    EXPECT_EQ(tableNames(db), fresh.tables);
    for (const QString &t : fresh.tables) {
        QStringList cols = columnsOf(db, t);
        cols.sort();
        EXPECT_EQ(cols, fresh.columns.value(t)) << t.toStdString();
    }
    EXPECT_EQ(indexesOf(db), fresh.indexes);
}

class StepRecorder
{
public:
    StepRecorder()
    {
        // The hook holds a pointer to this object, so the destructor has to take it out before the
        // object goes.
        setUpgradeStepHookForTesting([this](const QString &step) { steps << step; });
    }
    ~StepRecorder() { setUpgradeStepHookForTesting({}); }
    QStringList steps;
};

// steps lists the step names in the order they must run; a step the old version no longer needs
// must be absent.
struct UpgradeCase
{
    OldVersion version;
    QStringList steps;
};

void PrintTo(const UpgradeCase &c, std::ostream *os)
{
    *os << "v" << static_cast<int>(c.version);
}

class UpgradeFromOldFile : public DbFileTest, public ::testing::WithParamInterface<UpgradeCase>
{
protected:
    void build()
    {
        auto db = open();
        buildOldSchema(*db, GetParam().version);
        insertSampleData(*db, GetParam().version);
    }
};

TEST_P(UpgradeFromOldFile, ReachesTheFullSchemaKeepingEveryRow)
{
    const UpgradeCase c = GetParam();
    build();
    LogCapture log;
    StepRecorder recorder;
    QHash<QString, QString> merged;
    auto db = open();
    prepareDatabase(*db, &merged);

    // The comparison is exact: a V8 file must skip the pinyin and deleted_at steps, and a V10 file
    // runs just the rename.
    EXPECT_EQ(recorder.steps, c.steps);
    EXPECT_TRUE(log.has(QStringLiteral("Database upgrade: v%1 -> v11").arg(static_cast<int>(c.version))))
        << log.all().join('\n').toStdString();
    expectFullSchema(*db);

    // Pinyin keys filled from the titles and names.
    for (const char *sql : {"SELECT title, title_pinyin FROM folders", "SELECT title, title_pinyin FROM notes",
                            "SELECT name, name_pinyin FROM tags"}) {
        // Rows come as title|key, and the key is computed again from the title. A query without
        // rows would pass this loop, so one folder is checked by its id below.
        for (const QString &row : queryRows(*db, sql))
            EXPECT_EQ(row.section('|', 1), pinyinSortKey(row.section('|', 0, 0))) << row.toStdString();
    }
    EXPECT_EQ(queryRows(*db, "SELECT title_pinyin FROM folders WHERE id = 'a000000000000001'"),
              QStringList{pinyinSortKey(QStringLiteral("工作笔记"))});

    // One tag per name; links of the merged duplicate and of the old "冲突" tag moved.
    EXPECT_EQ(queryRows(*db, "SELECT id, name FROM tags ORDER BY id"),
              (QStringList{"0000000000000000|冲突", "b000000000000001|工作"}));
    EXPECT_EQ(queryRows(*db, "SELECT note_id, tag_id FROM note_tags ORDER BY note_id, tag_id"),
              (QStringList{"d000000000000001|0000000000000000", "d000000000000001|b000000000000001",
                           "d000000000000002|b000000000000001"}));
    // This holds for V10 too, although its step list has no dedupe, so the move of the old
    // conflict tag must not depend on that step.
    EXPECT_EQ(merged.value(kTagOldConflict), "0000000000000000");

    // One attachment row per path, note links derived from the contents, file_path in place.
    EXPECT_EQ(queryRows(*db, "SELECT id, file_path FROM resources ORDER BY id").size(), 2);
    EXPECT_EQ(queryRows(*db, "SELECT file_path FROM resources WHERE id = 'e000000000000003'"),
              QStringList{kPdfPath});
    // Files before V10 go through the dedupe step, and their links end at kImageLow. A V10 file
    // skips it, and its links are expected at kImageHigh.
    const QString image = c.version == OldVersion::V10 ? kImageHigh : kImageLow;
    EXPECT_EQ(queryRows(*db, "SELECT note_id, resource_id FROM note_resources ORDER BY note_id, resource_id"),
              (QStringList{QStringLiteral("d000000000000001|") + image, "d000000000000001|e000000000000003",
                           QStringLiteral("d000000000000002|") + image}));

    // Everything else kept as it was.
    EXPECT_EQ(queryRows(*db, "SELECT * FROM sync_metadata"), QStringList{"1|42|1600000000000"});
    // A note without times must not be given any by the upgrade; likewise the tombstone below
    // keeps its NULL deleted_at.
    EXPECT_EQ(queryRows(*db, "SELECT id, title, content, folder_id, sync_state, created_at, updated_at FROM notes "
                             "WHERE id = 'd000000000000003'"),
              QStringList{"d000000000000003|无时间|NULL|NULL|1|NULL|NULL"});
    EXPECT_EQ(queryRows(*db, "SELECT item_type, item_uuid, deleted_at FROM sync_deletions"),
              QStringList{"note|d00000000000beef|NULL"});
    EXPECT_EQ(queryRows(*db, "SELECT COUNT(*) FROM notes"), QStringList{"3"});

    if (c.version < OldVersion::V10) {
        EXPECT_TRUE(log.has(QStringLiteral("合并同名标签「工作」：保留 b000000000000001，去掉 1 行")))
            << log.all().join('\n').toStdString();
        EXPECT_TRUE(log.has(QStringLiteral("合并同路径附件「") + kImagePath + "」：保留 e000000000000001，去掉 1 行"))
            << log.all().join('\n').toStdString();
    }
}

TEST_P(UpgradeFromOldFile, InjectedFailureLeavesTheOldVersion)
{
    const UpgradeCase c = GetParam();
    for (const QString &failing : c.steps) {
        build();
        QStringList before;
        {
            auto db = open();
            before = snapshot(*db);
        }
        setUpgradeStepHookForTesting([failing](const QString &step) {
            if (step == failing)
                throw std::runtime_error("injected");
        });
        {
            auto db = open();
            EXPECT_THROW(prepareDatabase(*db), std::runtime_error) << failing.toStdString();
        }
        // Without this the second prepareDatabase call below would fail at the same step.
        setUpgradeStepHookForTesting({});
        {
            auto db = open();
            // The upgrade is all or nothing: when V6 fails at renameResourcePathColumn, what the
            // four steps before it did must be gone too. The file must then still upgrade
            // normally.
            EXPECT_EQ(snapshot(*db), before) << "after failing at " << failing.toStdString();
            prepareDatabase(*db);
            EXPECT_EQ(userVersion(*db), 11);
        }
        // SQLite may leave -wal and -shm files beside the database; all three go so that the next
        // build() starts from nothing.
        QFile::remove(dbPath());
        QFile::remove(dbPath() + "-wal");
        QFile::remove(dbPath() + "-shm");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Upgrade, UpgradeFromOldFile,
    ::testing::Values(UpgradeCase{OldVersion::V6,
                                  {"addPinyinColumns", "addDeletedAtColumn", "createNoteResources",
                                   "dedupeForUniqueIndexes", "renameResourcePathColumn"}},
                      UpgradeCase{OldVersion::V8, {"createNoteResources", "dedupeForUniqueIndexes",
                                                   "renameResourcePathColumn"}},
                      UpgradeCase{OldVersion::V10, {"renameResourcePathColumn"}}),
    [](const ::testing::TestParamInfo<UpgradeCase> &info) {
        return "V" + std::to_string(static_cast<int>(info.param.version));
    });

class UpgradeStepTest : public DbFileTest
{
};

// Each step, run a second time right after the first, finds nothing left to do.
TEST_F(UpgradeStepTest, EveryStepRunTwiceChangesNothing)
{
    // The order is that of the V6 upgrade, and the steps share one database, so each works on the
    // result of those before it.
    const QList<std::pair<const char *, std::function<void(SQLite::Database &)>>> steps = {
        {"addPinyinColumns", [](SQLite::Database &db) { addPinyinColumns(db); }},
        {"addDeletedAtColumn", [](SQLite::Database &db) { addDeletedAtColumn(db); }},
        {"createNoteResources", [](SQLite::Database &db) { createNoteResources(db); }},
        {"dedupeForUniqueIndexes", [](SQLite::Database &db) { dedupeForUniqueIndexes(db); }},
        {"renameResourcePathColumn", [](SQLite::Database &db) { renameResourcePathColumn(db); }},
    };
    auto db = open();
    buildOldSchema(*db, OldVersion::V6);
    insertSampleData(*db, OldVersion::V6);
    for (const auto &[name, step] : steps) {
        step(*db);
        const QStringList once = snapshot(*db);
        step(*db);
        EXPECT_EQ(snapshot(*db), once) << name;
    }
}

TEST_F(UpgradeStepTest, TriggerThatRejectsTheBackfillFailsTheOpenAndKeepsVersion6)
{
    {
        auto db = open();
        buildOldSchema(*db, OldVersion::V6);
        insertSampleData(*db, OldVersion::V6);
        // The trigger aborts each update of a notes row, so the backfill of title_pinyin cannot
        // succeed.
        db->exec("CREATE TRIGGER no_edit BEFORE UPDATE ON notes BEGIN SELECT RAISE(ABORT, 'read only'); END");
    }
    auto db = open();
    EXPECT_THROW(prepareDatabase(*db), SQLite::Exception);
    EXPECT_EQ(userVersion(*db), 6);
    // The new column must be rolled back with the rest, and the three tags must still be unmerged.
    EXPECT_EQ(columnsOf(*db, "notes").filter("title_pinyin").size(), 0);
    EXPECT_EQ(queryRows(*db, "SELECT COUNT(*) FROM tags"), QStringList{"3"});
}

TEST_F(UpgradeStepTest, AddColumnIfMissingAddsOnce)
{
    auto db = open();
    buildOldSchema(*db, OldVersion::V8);
    const QStringList before = columnsOf(*db, "sync_deletions");
    addColumnIfMissing(*db, "sync_deletions", "deleted_at", "INTEGER");
    EXPECT_EQ(columnsOf(*db, "sync_deletions"), before);
    addColumnIfMissing(*db, "sync_deletions", "note", "TEXT NOT NULL DEFAULT ''");
    // Columns read as name|type|not null|default|primary key.
    EXPECT_EQ(columnsOf(*db, "sync_deletions").last(), "note|TEXT|1|''|0");
    // A table name cannot be bound as a parameter and has to be part of the SQL text, so this one,
    // which is not a plain name, must be refused.
    EXPECT_THROW(addColumnIfMissing(*db, "sync_deletions; DROP TABLE notes", "x"), std::invalid_argument);
}

TEST_F(UpgradeStepTest, FindDuplicateValuesSkipsNullAndSingles)
{
    auto db = open();
    buildOldSchema(*db, OldVersion::V6);
    // p and r occur twice and are reported once each; q occurs once, and the two NULL paths do not
    // count as equal.
    db->exec("INSERT INTO resources (id, filename, local_path) VALUES ('1', 'a', 'p'), ('2', 'a', 'p'), "
             "('3', 'a', NULL), ('4', 'a', NULL), ('5', 'a', 'q'), ('6', 'a', 'r'), ('7', 'a', 'r')");
    EXPECT_EQ(findDuplicateValues(*db, "resources", "local_path"), (QStringList{"p", "r"}));
}

// givenId is the id the caller brings for the path, and expected tells whether that id came out as
// the kept one. With no id, or with an empty path, the result is true.
struct ResourceMergeCase
{
    const char *name;
    std::optional<QString> givenId;
    const char *path;
    bool expected;
    QStringList rowsAfter;
    QStringList linksAfter;
};

void PrintTo(const ResourceMergeCase &c, std::ostream *os)
{
    *os << c.name;
}

class ResourceMergeTest : public DbFileTest, public ::testing::WithParamInterface<ResourceMergeCase>
{
};

TEST_P(ResourceMergeTest, KeepsTheSmallestIdAndMovesLinks)
{
    const ResourceMergeCase c = GetParam();
    auto db = open();
    prepareDatabase(*db);
    // The unique index would refuse the two rows for attachment/a below.
    db->exec("DROP INDEX idx_resources_file_path_unique");
    db->exec("INSERT INTO resources (id, filename, file_path) VALUES ('e3', 'a', 'attachment/a'), "
             "('e2', 'a', 'attachment/a'), ('e9', 'b', 'attachment/b')");
    // n2 links to both e3 and e2, so moving e3's links to e2 would give n2|e2 twice; one row must
    // remain.
    db->exec("INSERT INTO note_resources (note_id, resource_id) VALUES ('n1', 'e3'), ('n2', 'e3'), ('n2', 'e2'), "
             "('n3', 'e9')");
    EXPECT_EQ(mergeResourcesWithSamePath(*db, c.path, c.givenId), c.expected);
    EXPECT_EQ(queryRows(*db, "SELECT id FROM resources ORDER BY id"), c.rowsAfter);
    EXPECT_EQ(queryRows(*db, "SELECT note_id, resource_id FROM note_resources ORDER BY note_id, resource_id"),
              c.linksAfter);
}

// The links as inserted, and after e3 has given way to e2: four rows become three.
const QStringList kAllLinks = {"n1|e3", "n2|e2", "n2|e3", "n3|e9"};
const QStringList kMergedLinks = {"n1|e2", "n2|e2", "n3|e9"};

// LoserGiven passes e3 while e2 is smaller, so the merge still happens but returns false.
// NewSmallestId ends with links to e1 and no e1 row in resources. EmptyPath touches nothing.
INSTANTIATE_TEST_SUITE_P(
    Upgrade, ResourceMergeTest,
    ::testing::Values(
        ResourceMergeCase{"NoId", std::nullopt, "attachment/a", true, {"e2", "e9"}, kMergedLinks},
        ResourceMergeCase{"KeeperGiven", QStringLiteral("e2"), "attachment/a", true, {"e2", "e9"}, kMergedLinks},
        ResourceMergeCase{"LoserGiven", QStringLiteral("e3"), "attachment/a", false, {"e2", "e9"}, kMergedLinks},
        // A new id smaller than every row wins; the rows of the path are dropped.
        ResourceMergeCase{"NewSmallestId", QStringLiteral("e1"), "attachment/a", true, {"e9"}, {"n1|e1", "n2|e1", "n3|e9"}},
        ResourceMergeCase{"SingleRow", std::nullopt, "attachment/b", true, {"e2", "e3", "e9"}, kAllLinks},
        ResourceMergeCase{"EmptyPath", QStringLiteral("e5"), "", true, {"e2", "e3", "e9"}, kAllLinks}),
    [](const ::testing::TestParamInfo<ResourceMergeCase> &info) { return std::string(info.param.name); });

TEST_F(UpgradeStepTest, ResourceMergeRefusesOtherColumns)
{
    auto db = open();
    prepareDatabase(*db);
    // filename is a real column of resources, yet the merge must refuse it as the path column.
    EXPECT_THROW(mergeResourcesWithSamePath(*db, "x", std::nullopt, "filename"), std::invalid_argument);
}

} // namespace
