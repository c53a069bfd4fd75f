/*
 * Checks creating, listing and deleting notebooks through NotebookRepository, reading the tables
 * directly to confirm what was written. The clock is fixed, so timestamps can be compared exactly.
 * A parameterized test covers when a delete is refused and when it leaves a row in sync_deletions.
 * The last test uses a trace callback to let a second connection write in the middle of a delete.
 */
#include "store/NotebookRepository.h"

#include "store/Clock.h"
#include "support/TestDatabase.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

const QString kNb = QStringLiteral("00000000000000aa");

class NotebookRepositoryTest : public ::testing::Test
{
protected:
    // Rows created or deleted during a test carry the time 5000, which the queries below rely on.
    // TearDown passes an empty source so that the fixed clock does not stay installed for later
    // tests.
    void SetUp() override { setNowSourceForTesting([] { return qint64(5000); }); }
    void TearDown() override { setNowSourceForTesting({}); }

    // Must be declared before repo, which is constructed from its database.
    TestDatabase t;
    NotebookRepository repo{t.db()};
};

// The notebooks are created in an order unlike the expected one, so insertion order cannot pass.
// 默认笔记 is not created here: it already exists in the database and sorts by its key between 笔记 and
// Zoo.
TEST_F(NotebookRepositoryTest, ListsByPinyinKeyThenTitleAndCreatesUnpushedRows)
{
    const QString zoo = repo.createNotebook(QStringLiteral("Zoo"));
    const QString biji = repo.createNotebook(QStringLiteral("笔记"));
    const QString a = repo.createNotebook(QStringLiteral("阿"));
    const QString upperA = repo.createNotebook(QStringLiteral("A"));

    QStringList titles;
    for (const Notebook &nb : repo.getNotebooks())
        titles << nb.title;
    // "A" and "阿" share the key "a"; the title breaks the tie.
    EXPECT_EQ(titles, (QStringList{"A", "阿", "笔记", "默认笔记", "Zoo"}));

    EXPECT_EQ(t.count("SELECT COUNT(*) FROM folders WHERE id = ? AND sync_state = 1 AND created_at = 5000 "
                      "AND updated_at = 5000 AND title_pinyin = 'bj'",
                      {biji}),
              1);
    for (const QString &id : {zoo, a, upperA})
        EXPECT_EQ(id.size(), 16);
}

// syncState is 1 for a row never pushed, 0 for a synced one and 2 for one changed since.
// tombstones is the number of sync_deletions rows expected afterwards.
struct DeleteCase
{
    const char *name;
    bool defaultNotebook;
    int syncState;
    bool holdsNote;
    bool deleted;
    int tombstones;
};

class NotebookDeleteTest : public NotebookRepositoryTest, public ::testing::WithParamInterface<DeleteCase>
{
};

TEST_P(NotebookDeleteTest, RefusesOrDeletesWithTombstoneRule)
{
    const DeleteCase c = GetParam();
    const QString id = c.defaultNotebook ? QStringLiteral("0000000000000001") : kNb;
    if (!c.defaultNotebook)
        t.insertNotebook(id, QStringLiteral("nb"), c.syncState);
    else
        t.exec("UPDATE folders SET sync_state = ? WHERE id = ?", {c.syncState, id});
    if (c.holdsNote)
        t.insertNote(QStringLiteral("00000000000000n1"), id, QStringLiteral("n"));

    EXPECT_EQ(repo.deleteNotebook(id), c.deleted);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM folders WHERE id = ?", {id}), c.deleted ? 0 : 1);
    // The total and the filtered count below must agree, so a tombstone with the wrong type, id or
    // time fails, and so does an extra one.
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_deletions"), c.tombstones);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_deletions WHERE item_type = 'folder' AND item_uuid = ? "
                      "AND extra_uuid IS NULL AND deleted_at = 5000",
                      {id}),
              c.tombstones);
    EXPECT_EQ(t.count("SELECT COUNT(*) FROM notes"), c.holdsNote ? 1 : 0);
}

// The default notebook is refused even when empty, and a notebook holding a note is refused in
// either sync state. A successful delete leaves a tombstone for states 0 and 2 but none for 1.
INSTANTIATE_TEST_SUITE_P(Cases, NotebookDeleteTest,
                         ::testing::Values(DeleteCase{"DefaultNotebook", true, 0, false, false, 0},
                                           DeleteCase{"HoldsNote", false, 0, true, false, 0},
                                           DeleteCase{"HoldsNoteUnpushed", false, 1, true, false, 0},
                                           DeleteCase{"NeverPushed", false, 1, false, true, 0},
                                           DeleteCase{"Synced", false, 0, false, true, 1},
                                           DeleteCase{"Changed", false, 2, false, true, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// Right before deleteNotebook removes the row, another connection tries to file a note into the
// notebook. Whatever the interleaving, a deleted notebook must not end up holding a note.
TEST_F(NotebookRepositoryTest, DeleteCheckAndDeleteAreAtomicAgainstAnotherWriter)
{
    t.insertNotebook(kNb, QStringLiteral("nb"), 0);
    auto other = t.openSecondConnection();

    struct Ctx
    {
        SQLite::Database *other;
        QString notebookId;
        bool fired = false;
        bool inserted = false;
    } ctx{other.get(), kNb};

    // SQLite calls this on the same thread as the delete statement starts, before its row is
    // removed. That fixes the interleaving without threads or sleeps.
    sqlite3_trace_v2(
        t.db().getHandle(), SQLITE_TRACE_STMT,
        [](unsigned, void *p, void *, void *x) -> int {
            auto *c = static_cast<Ctx *>(p);
            // fired limits the attempt to the first matching statement. The prefix has to match
            // the SQL that deleteNotebook runs.
            if (c->fired || !QByteArray(static_cast<const char *>(x)).startsWith("DELETE FROM folders"))
                return 0;
            c->fired = true;
            // The exception is caught here because it must not unwind through SQLite's C code,
            // which called this function.
            try {
                SQLite::Statement insert(*c->other, "INSERT INTO notes (id, title, folder_id, created_at, updated_at) "
                                                    "VALUES ('00000000000000n9', 'late', ?, 1, 1)");
                insert.bind(1, c->notebookId.toStdString());
                insert.exec();
                c->inserted = true;
            } catch (const SQLite::Exception &) {
                // busy: the delete holds the write lock
            }
            return 0;
        },
        &ctx);
    bool deleted = false;
    // A delete that throws counts as not deleted; the checks below then require the folder to be
    // still there.
    try {
        deleted = repo.deleteNotebook(kNb);
    } catch (const SQLite::Exception &) {
        deleted = false;
    }
    // Tracing stops before the counting queries and before ctx, a local the callback points to,
    // goes out of scope.
    sqlite3_trace_v2(t.db().getHandle(), 0, nullptr, nullptr);

    // If the callback never fired, no competing write was tried and the remaining checks would
    // prove nothing.
    ASSERT_TRUE(ctx.fired);
    const qint64 folders = t.count("SELECT COUNT(*) FROM folders WHERE id = ?", {kNb});
    const qint64 notes = t.count("SELECT COUNT(*) FROM notes WHERE folder_id = ?", {kNb});
    EXPECT_EQ(folders, deleted ? 0 : 1);
    if (folders == 0) {
        EXPECT_EQ(notes, 0) << "a note landed in the deleted notebook";
        EXPECT_FALSE(ctx.inserted);
    }
    if (!deleted) {
        // The tombstone must stand or fall with the delete: a leftover one would record the
        // deletion of a notebook that still exists.
        EXPECT_EQ(t.count("SELECT COUNT(*) FROM sync_deletions"), 0);
    }
}

} // namespace
