/*
 * Turns the state of a SQLite file into lists of plain strings, so that a test can compare it with
 * a fixed list or an earlier state by simple equality. queryRows is the base that the table,
 * column, index and snapshot helpers build on. A test on an old file calls buildOldSchema first
 * and then insertSampleData with the same version, because the rows depend on the columns and
 * indexes that version has. DbFileTest supplies the path and the clock, and its open() makes a new
 * connection at each call. Captured log lines sit in static storage behind one mutex, shared by
 * the LogCapture objects.
 */
#pragma once

// Helpers for tests over real diary.db files: log capture, schema and data snapshots, and
// builders of the older schema versions a file may still carry.

#include "store/Clock.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace dbtest {

// Collects debug lines (from any thread) while alive.
class LogCapture
{
public:
    LogCapture()
    {
        // The list outlives the object, so it is emptied before the handler goes in; otherwise
        // lines of an earlier capture would satisfy has() in this one.
        QMutexLocker lock(&mutex());
        lines().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    // Returns a copy made under the lock, so a caller can loop over it while other threads go on
    // logging.
    QStringList all() const
    {
        QMutexLocker lock(&mutex());
        return lines();
    }
    bool has(const QString &line) const { return all().contains(line); }
    bool hasPrefix(const QString &prefix) const
    {
        for (const QString &l : all())
            if (l.startsWith(prefix))
                return true;
        return false;
    }

private:
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    // Static because Qt takes a plain function pointer, which is also why the lines are static and
    // not members. Messages of any type are stored, not just debug ones, and they are not passed
    // on to the previous handler, so they do not show in the test output.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        // The mutex is not recursive: code that logs while holding it would come back here and
        // deadlock.
        QMutexLocker lock(&mutex());
        lines().append(msg);
    }
    QtMessageHandler m_previous = nullptr;
};

inline std::unique_ptr<SQLite::Database> openFile(const QString &path)
{
    return std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
}

// NULL becomes the word NULL, which keeps it apart from an empty string. A stored text 'NULL'
// would look the same, so expected rows must not depend on that difference.
inline QString text(const SQLite::Column &c)
{
    return c.isNull() ? QStringLiteral("NULL") : QString::fromStdString(c.getString());
}

inline int userVersion(SQLite::Database &db)
{
    return db.execAndGet("PRAGMA user_version").getInt();
}

inline QString pragmaText(SQLite::Database &db, const char *pragma)
{
    return text(db.execAndGet(std::string("PRAGMA ") + pragma));
}

// Gives one string per row with the cells joined by '|', for example "1|0|NULL". Cells are not
// escaped, so a value holding '|' cannot be told from two cells. Without ORDER BY in the query the
// row order is up to SQLite.
inline QStringList queryRows(SQLite::Database &db, const std::string &sql)
{
    QStringList rows;
    SQLite::Statement q(db, sql);
    while (q.executeStep()) {
        QStringList cells;
        for (int i = 0; i < q.getColumnCount(); ++i)
            cells << text(q.getColumn(i));
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

inline QStringList tableNames(SQLite::Database &db)
{
    // The filter drops SQLite's own tables, such as sqlite_sequence, which appears because
    // sync_deletions uses AUTOINCREMENT.
    return queryRows(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
}

// "name|type|notnull|default|pk" per column, in table order.
inline QStringList columnsOf(SQLite::Database &db, const QString &table)
{
    // "notnull" is quoted because it is an SQL keyword. The default is the SQL text of the
    // expression, so an empty string shows as ''. The last field is the column's place in the
    // primary key counted from 1, or 0 outside it.
    return queryRows(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + table.toStdString()
                             + "')");
}

// "name|table|unique|columns" for every index made by CREATE INDEX, sorted by name.
inline QStringList indexesOf(SQLite::Database &db)
{
    // Origin 'c' means made by CREATE INDEX; the automatic indexes behind primary keys have
    // another origin and stay out. The inner query joins the column names with commas, as in
    // "idx_note_tags_tag_note|note_tags|0|tag_id,note_id".
    return queryRows(db, "SELECT il.name, m.name, il.\"unique\", "
                         "(SELECT group_concat(ii.name) FROM pragma_index_info(il.name) ii) "
                         "FROM sqlite_master m, pragma_index_list(m.name) il "
                         "WHERE m.type='table' AND il.origin='c' ORDER BY il.name");
}

inline bool hasIndex(SQLite::Database &db, const QString &name)
{
    // Compares the whole first field, not a prefix, so idx_tags_name is not found when just
    // idx_tags_name_unique exists.
    for (const QString &row : indexesOf(db))
        if (row.section(QLatin1Char('|'), 0, 0) == name)
            return true;
    return false;
}

// Everything a step could change: the schema objects, the version and every row.
inline QStringList snapshot(SQLite::Database &db)
{
    // The sql column holds the CREATE text, so a changed constraint or default shows up even when
    // the object names stay the same.
    QStringList out = queryRows(db, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    out << QStringLiteral("user_version=%1").arg(userVersion(db));
    for (const QString &table : tableNames(db)) {
        out << QStringLiteral("[%1]").arg(table);
        // A fixed order makes two snapshots of the same data equal. It relies on tables having a
        // rowid; one made WITHOUT ROWID would make this query fail.
        out << queryRows(db, "SELECT * FROM " + table.toStdString() + " ORDER BY rowid");
    }
    return out;
}

// Files of older versions, as those versions made them.
enum class OldVersion { V6 = 6, V8 = 8, V10 = 10 };

// Expects an empty database, since the CREATE statements have no IF NOT EXISTS.
inline void buildOldSchema(SQLite::Database &db, OldVersion version)
{
    const int v = static_cast<int>(version);
    // The limits fall between the enum values: 6 gets none of these features, 8 gets the pinyin
    // columns and deleted_at, 10 gets all four. A new enum value such as 7 would get pinyin
    // without deleted_at.
    const bool pinyin = v >= 7;
    const bool deletedAt = v >= 8;
    const bool noteResources = v >= 9;
    const bool unique = v >= 10;
    db.exec("CREATE TABLE sync_metadata (id INTEGER PRIMARY KEY CHECK (id = 1), "
            "last_server_version INTEGER NOT NULL DEFAULT 0, last_sync_at INTEGER)");
    // 42 and the time differ from the defaults 0 and NULL, so an upgrade that recreated this row
    // would be noticed.
    db.exec("INSERT INTO sync_metadata (id, last_server_version, last_sync_at) VALUES (1, 42, 1600000000000)");
    db.exec(std::string("CREATE TABLE folders (id TEXT PRIMARY KEY, title TEXT NOT NULL, ")
            + (pinyin ? "title_pinyin TEXT NOT NULL DEFAULT '', " : "")
            + "parent_id TEXT, sync_state INTEGER NOT NULL DEFAULT 0, version INTEGER NOT NULL DEFAULT 0, "
              "created_at INTEGER, updated_at INTEGER)");
    db.exec(std::string("CREATE TABLE notes (id TEXT PRIMARY KEY, title TEXT NOT NULL, ")
            + (pinyin ? "title_pinyin TEXT NOT NULL DEFAULT '', " : "")
            + "content TEXT, folder_id TEXT, sync_state INTEGER NOT NULL DEFAULT 0, "
              "version INTEGER NOT NULL DEFAULT 0, created_at INTEGER, updated_at INTEGER)");
    db.exec(std::string("CREATE TABLE tags (id TEXT PRIMARY KEY, name TEXT NOT NULL, ")
            + (pinyin ? "name_pinyin TEXT NOT NULL DEFAULT '', " : "")
            + "sync_state INTEGER NOT NULL DEFAULT 0, version INTEGER NOT NULL DEFAULT 0, "
              "created_at INTEGER, updated_at INTEGER)");
    db.exec("CREATE TABLE note_tags (note_id TEXT, tag_id TEXT, sync_state INTEGER NOT NULL DEFAULT 0, "
            "version INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (note_id, tag_id))");
    db.exec("CREATE TABLE resources (id TEXT PRIMARY KEY, filename TEXT NOT NULL, local_path TEXT, "
            "file_size INTEGER, sync_state INTEGER NOT NULL DEFAULT 0, version INTEGER NOT NULL DEFAULT 0, "
            "created_at INTEGER, updated_at INTEGER)");
    if (noteResources)
        db.exec("CREATE TABLE note_resources (note_id TEXT NOT NULL, resource_id TEXT NOT NULL, "
                "PRIMARY KEY (note_id, resource_id))");
    // The closing bracket of the statement is part of either branch.
    db.exec(std::string("CREATE TABLE sync_deletions (id INTEGER PRIMARY KEY AUTOINCREMENT, item_type TEXT NOT NULL, "
                        "item_uuid TEXT NOT NULL, extra_uuid TEXT")
            + (deletedAt ? ", deleted_at INTEGER)" : ")"));

    db.exec("CREATE INDEX idx_notes_folder_id ON notes(folder_id)");
    db.exec("CREATE INDEX idx_notes_updated_at ON notes(updated_at)");
    db.exec("CREATE INDEX idx_notes_sync_state ON notes(sync_state)");
    db.exec("CREATE INDEX idx_note_tags_tag_id ON note_tags(tag_id)");
    db.exec("CREATE INDEX idx_folders_parent_id ON folders(parent_id)");
    if (pinyin) {
        db.exec("CREATE INDEX idx_folders_title_pinyin ON folders(title_pinyin)");
        db.exec("CREATE INDEX idx_notes_title_pinyin ON notes(title_pinyin)");
        db.exec("CREATE INDEX idx_tags_name_pinyin ON tags(name_pinyin)");
        // Version 6 has no index on the tag name at all, 8 has the plain one and 10 the unique
        // one. This decides whether insertSampleData may add two tags of the same name.
        db.exec(unique ? "CREATE UNIQUE INDEX idx_tags_name_unique ON tags(name)"
                       : "CREATE INDEX idx_tags_name ON tags(name)");
    }
    // The path index came with note_resources, so versions 6 and 8 have none and accept two
    // attachment rows with the same path.
    if (noteResources) {
        db.exec("CREATE INDEX idx_note_resources_resource_id ON note_resources(resource_id)");
        db.exec(unique ? "CREATE UNIQUE INDEX idx_resources_local_path_unique ON resources(local_path)"
                       : "CREATE INDEX idx_resources_local_path ON resources(local_path)");
    }
    // The version is written last, after the tables and indexes it stands for.
    db.exec("PRAGMA user_version = " + std::to_string(v));
}

// Ids used by the sample data.
inline constexpr const char *kWorkNotebook = "a000000000000001";
// The SQL in insertSampleData spells these ids and paths out again, so a change here must be made
// there too.
inline constexpr const char *kNoteA = "d000000000000001";
inline constexpr const char *kNoteB = "d000000000000002";
inline constexpr const char *kNoteNullTimes = "d000000000000003";
inline constexpr const char *kTagWorkLow = "b000000000000001";
inline constexpr const char *kTagWorkHigh = "b000000000000002";
inline constexpr const char *kTagOldConflict = "c000000000000001";
inline constexpr const char *kImageLow = "e000000000000001";
inline constexpr const char *kImageHigh = "e000000000000002";
inline constexpr const char *kPdf = "e000000000000003";
inline constexpr const char *kImagePath = "attachment/1_2/0123456789abcdef.png";
inline constexpr const char *kPdfPath = "attachment/1_2/fedcba9876543210.pdf";

// Notebooks, notes linking attachments, a note without times, tags named alike, a tag named like
// the conflict tag, a link whose note is gone and a tombstone. Files before version 10 also get a
// second attachment row of the same path (version 10 already refuses it).
inline void insertSampleData(SQLite::Database &db, OldVersion version)
{
    const int v = static_cast<int>(version);
    db.exec("INSERT INTO folders (id, title, sync_state, created_at, updated_at) VALUES "
            "('0000000000000001', '默认笔记', 0, 1, 1), ('a000000000000001', '工作笔记', 2, 5, 6)");
    // Title and content cover mixed scripts, an image link, an empty link text and a NULL body.
    // The PDF link ends in "#page=2", which is not part of the path stored in resources, so a
    // lookup by the raw link text would miss it.
    db.exec("INSERT INTO notes (id, title, content, folder_id, sync_state, created_at, updated_at) VALUES "
            "('d000000000000001', 'Hello 世界', 'see ![shot](attachment/1_2/0123456789abcdef.png) and "
            "[doc](attachment/1_2/fedcba9876543210.pdf#page=2)', 'a000000000000001', 0, 10, 20), "
            "('d000000000000002', '第二篇', '![](attachment/1_2/0123456789abcdef.png)', '0000000000000001', 2, 11, 21), "
            "('d000000000000003', '无时间', NULL, NULL, 1, NULL, NULL)");
    if (v < 10) {
        // The higher id is inserted first and has the earlier created_at (1 against 2). Picking
        // the survivor by lowest id therefore gives a different tag than picking by age or by
        // insertion order.
        db.exec("INSERT INTO tags (id, name, sync_state, created_at, updated_at) VALUES "
                "('b000000000000002', '工作', 0, 1, 1), ('b000000000000001', '工作', 0, 2, 2), "
                "('c000000000000001', '冲突', 0, 3, 3)");
    } else {
        db.exec("INSERT INTO tags (id, name, sync_state, created_at, updated_at) VALUES "
                "('b000000000000001', '工作', 0, 2, 2), ('c000000000000001', '冲突', 0, 3, 3)");
    }
    db.exec("INSERT INTO note_tags (note_id, tag_id, sync_state, version) VALUES "
            "('d000000000000001', 'b000000000000001', 0, 3), ('d000000000000002', 'b000000000000001', 0, 3), "
            "('d000000000000001', 'c000000000000001', 0, 1), ('d00000000000dead', 'b000000000000001', 0, 1)");
    // Both notes now carry both tags named alike. Moving the links from one tag to the other would
    // meet the existing pair (note_id, tag_id) in the primary key, so a merge has to cope with
    // that.
    if (v < 10)
        db.exec("INSERT INTO note_tags (note_id, tag_id, sync_state, version) VALUES "
                "('d000000000000001', 'b000000000000002', 0, 4), ('d000000000000002', 'b000000000000002', 0, 4)");
    db.exec("INSERT INTO resources (id, filename, local_path, file_size, sync_state, created_at, updated_at) VALUES "
            "('e000000000000002', 'shot.png', 'attachment/1_2/0123456789abcdef.png', 10, 0, 1, 1), "
            "('e000000000000003', 'doc.pdf', 'attachment/1_2/fedcba9876543210.pdf', 30, 0, 1, 1)");
    if (v < 10)
        db.exec("INSERT INTO resources (id, filename, local_path, file_size, sync_state, created_at, updated_at) VALUES "
                "('e000000000000001', 'shot.png', 'attachment/1_2/0123456789abcdef.png', 10, 0, 1, 1)");
    // Below version 9 the table does not exist, and the link between note and attachment is found
    // just in the note's content.
    if (v >= 9)
        db.exec("INSERT INTO note_resources (note_id, resource_id) VALUES "
                "('d000000000000001', 'e000000000000002'), ('d000000000000001', 'e000000000000003'), "
                "('d000000000000002', 'e000000000000002')");
    db.exec("INSERT INTO sync_deletions (item_type, item_uuid) VALUES ('note', 'd00000000000beef')");
    // The inserts above leave the pinyin columns at their default '', which is what lets them
    // serve version 6 as well; the keys are filled in here when the columns exist.
    if (v >= 7) {
        // The keys the program wrote along with the rows.
        db.exec("UPDATE folders SET title_pinyin = CASE id WHEN '0000000000000001' THEN 'mrbj' ELSE 'gzbj' END");
        db.exec("UPDATE notes SET title_pinyin = CASE id WHEN 'd000000000000001' THEN 'hellosj' "
                "WHEN 'd000000000000002' THEN 'dep' ELSE 'wsj' END");
        db.exec("UPDATE tags SET name_pinyin = CASE name WHEN '工作' THEN 'gz' ELSE 'ct' END");
    }
}

// A temporary directory with a diary.db path in it and a fixed clock.
class DbFileTest : public ::testing::Test
{
protected:
    static constexpr qint64 kNow = 1700000000000;

    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an
        // unusable path.
        ASSERT_TRUE(m_dir.isValid());
        setNowSourceForTesting([] { return kNow; });
    }
    // Also clears a source that a test put in place of the one from SetUp.
    void TearDown() override { setNowSourceForTesting({}); }

    QString dirPath() const { return m_dir.path(); }
    QString dbPath() const { return QDir(m_dir.path()).filePath(QStringLiteral("diary.db")); }
    // Two calls give two connections to one file. Tests close the first by leaving its scope, then
    // open again to act as a second start.
    std::unique_ptr<SQLite::Database> open() const { return openFile(dbPath()); }

    QTemporaryDir m_dir;
};

} // namespace dbtest
