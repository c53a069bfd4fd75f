#include "store/Schema.h"

#include "store/AppException.h"
#include "store/Clock.h"
#include "store/Pinyin.h"
#include "store/Records.h"
#include "store/SchemaUpgrade.h"
#include "store/SyncState.h"
#include "store/TagRepository.h"

#include <SQLiteCpp/Savepoint.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDebug>
#include <QSet>

namespace {

void logLine(const QString &line)
{
    qDebug().noquote() << line;
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

bool tableExists(SQLite::Database &db, const char *name)
{
    SQLite::Statement q(db, "SELECT name FROM sqlite_master WHERE type='table' AND name=?");
    q.bind(1, name);
    return q.executeStep();
}

bool hasColumn(SQLite::Database &db, const char *table, const char *column)
{
    SQLite::Statement q(db, std::string("PRAGMA table_info(") + table + ")");
    while (q.executeStep()) {
        if (q.getColumn("name").getString() == column)
            return true;
    }
    return false;
}

// The journal counts as WAL only when the PRAGMA answers a first row whose first value is "wal".
bool switchToWal(SQLite::Database &db)
{
    try {
        SQLite::Statement q(db, "PRAGMA journal_mode = WAL");
        if (!q.executeStep())
            return false;
        return QString::fromStdString(q.getColumn(0).getString()).toLower() == QLatin1String("wal");
    } catch (const std::exception &) {
        return false;
    }
}

void runQuery(SQLite::Database &db, const char *sql)
{
    SQLite::Statement q(db, sql);
    while (q.executeStep()) {
    }
}

} // namespace

void onConfigure(SQLite::Database &db)
{
    db.exec("PRAGMA foreign_keys = ON");
    runQuery(db, "PRAGMA secure_delete = ON");
    db.exec("PRAGMA temp_store = MEMORY");
    db.exec("PRAGMA cache_size = -8000");
    // A commit reaches the disk before it is reported done, in WAL too: NORMAL would sync only at
    // checkpoints, and a power cut would take back saves already reported.
    db.exec("PRAGMA synchronous = FULL");
}

void switchJournalToWal(SQLite::Database &db)
{
    switchToWal(db);
    // Setting the journal mode leaves the sync level as it is; said again for clarity.
    db.exec("PRAGMA synchronous = FULL");
}

namespace {

QString fileNameOf(SQLite::Database &db)
{
    return QString::fromStdString(db.getFilename());
}

} // namespace

void checkDatabaseIsOurs(SQLite::Database &db)
{
    const int version = readUserVersion(db);
    if (version > kSchemaVersion || version < 0) {
        throw StorageException(QStringLiteral("diary.db 的数据库版本为 %1，本程序只支持到版本 %2，请升级程序后再打开")
                                   .arg(version)
                                   .arg(kSchemaVersion));
    }
    bool anyObject = false;
    QSet<QString> tables;
    {
        SQLite::Statement q(db, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
        while (q.executeStep()) {
            anyObject = true;
            if (q.getColumn(0).getString() == "table")
                tables.insert(QString::fromStdString(q.getColumn(1).getString()));
        }
    }
    // A file without a version must be empty; a versioned one holds the tables every version had.
    static const char *const kTablesOfEveryVersion[] = {"sync_metadata", "folders", "notes", "tags",
                                                        "note_tags", "resources", "sync_deletions"};
    bool ours = !anyObject;
    if (version > 0) {
        ours = true;
        for (const char *table : kTablesOfEveryVersion)
            ours = ours && tables.contains(QLatin1String(table));
    }
    if (!ours) {
        throw StorageException(QStringLiteral("diary.db 不是本程序的笔记数据库（其中的表不属于本程序），已停止打开，"
                                              "文件未做任何改动：")
                               + fileNameOf(db) + QStringLiteral("。请移走该文件或重新选择存储目录"));
    }
}

void onCreate(SQLite::Database &db)
{
    db.exec("CREATE TABLE sync_metadata ("
            "id INTEGER PRIMARY KEY CHECK (id = 1), "
            "last_server_version INTEGER NOT NULL DEFAULT 0, "
            "last_sync_at INTEGER)");
    db.exec("INSERT INTO sync_metadata (id, last_server_version, last_sync_at) VALUES (1, 0, NULL)");
    db.exec("CREATE TABLE folders ("
            "id TEXT PRIMARY KEY, "
            "title TEXT NOT NULL, "
            "title_pinyin TEXT NOT NULL DEFAULT '', "
            "parent_id TEXT, "
            "sync_state INTEGER NOT NULL DEFAULT 0, "
            "version INTEGER NOT NULL DEFAULT 0, "
            "created_at INTEGER, "
            "updated_at INTEGER)");
    db.exec("CREATE TABLE notes ("
            "id TEXT PRIMARY KEY, "
            "title TEXT NOT NULL, "
            "title_pinyin TEXT NOT NULL DEFAULT '', "
            "content TEXT, "
            "folder_id TEXT, "
            "sync_state INTEGER NOT NULL DEFAULT 0, "
            "version INTEGER NOT NULL DEFAULT 0, "
            "created_at INTEGER, "
            "updated_at INTEGER)");
    db.exec("CREATE TABLE tags ("
            "id TEXT PRIMARY KEY, "
            "name TEXT NOT NULL, "
            "name_pinyin TEXT NOT NULL DEFAULT '', "
            "sync_state INTEGER NOT NULL DEFAULT 0, "
            "version INTEGER NOT NULL DEFAULT 0, "
            "created_at INTEGER, "
            "updated_at INTEGER)");
    db.exec("CREATE TABLE note_tags ("
            "note_id TEXT, "
            "tag_id TEXT, "
            "sync_state INTEGER NOT NULL DEFAULT 0, "
            "version INTEGER NOT NULL DEFAULT 0, "
            "PRIMARY KEY (note_id, tag_id))");
    db.exec("CREATE TABLE resources ("
            "id TEXT PRIMARY KEY, "
            "filename TEXT NOT NULL, "
            "file_path TEXT, "
            "file_size INTEGER, "
            "sync_state INTEGER NOT NULL DEFAULT 0, "
            "version INTEGER NOT NULL DEFAULT 0, "
            "created_at INTEGER, "
            "updated_at INTEGER)");
    db.exec(kCreateNoteResourcesSql);
    db.exec("CREATE TABLE sync_deletions ("
            "id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "item_type TEXT NOT NULL, "
            "item_uuid TEXT NOT NULL, "
            "extra_uuid TEXT, "
            "deleted_at INTEGER)");
    createIndexes(db);
}

void createIndexes(SQLite::Database &db)
{
    db.exec("CREATE INDEX IF NOT EXISTS idx_notes_folder_id ON notes(folder_id)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_notes_updated_at ON notes(updated_at)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_notes_sync_state ON notes(sync_state)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_note_tags_tag_id ON note_tags(tag_id)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_folders_parent_id ON folders(parent_id)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_folders_title_pinyin ON folders(title_pinyin)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_notes_title_pinyin ON notes(title_pinyin)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_tags_name_pinyin ON tags(name_pinyin)");
    if (tableExists(db, "note_resources"))
        db.exec("CREATE INDEX IF NOT EXISTS idx_note_resources_resource_id ON note_resources(resource_id)");
    createUniqueIndex(db, QStringLiteral("name"), QStringLiteral("idx_tags_name"),
                      QStringLiteral("idx_tags_name_unique"), QStringLiteral("tags"));
    if (hasColumn(db, "resources", "file_path")) {
        createUniqueIndex(db, QStringLiteral("file_path"), QStringLiteral("idx_resources_file_path"),
                          QStringLiteral("idx_resources_file_path_unique"), QStringLiteral("resources"));
    } else if (hasColumn(db, "resources", "local_path")) {
        createUniqueIndex(db, QStringLiteral("local_path"), QStringLiteral("idx_resources_local_path"),
                          QStringLiteral("idx_resources_local_path_unique"), QStringLiteral("resources"));
    }
}

void createUniqueIndex(SQLite::Database &db, const QString &column, const QString &plainName,
                       const QString &uniqueName, const QString &table)
{
    try {
        // A savepoint so a failed attempt leaves nothing behind, inside or outside a transaction.
        SQLite::Savepoint attempt(db, "create_unique_index");
        db.exec(utf8(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ") + uniqueName + QStringLiteral(" ON ")
                     + table + QStringLiteral("(") + column + QStringLiteral(")")));
        db.exec(utf8(QStringLiteral("DROP INDEX IF EXISTS ") + plainName));
        attempt.release();
    } catch (const SQLite::Exception &e) {
        logLine(QStringLiteral("创建唯一索引 ") + uniqueName + QStringLiteral(" 失败（存量数据仍有重复）: ")
                + QString::fromUtf8(e.what()));
        db.exec(utf8(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + plainName + QStringLiteral(" ON ") + table
                     + QStringLiteral("(") + column + QStringLiteral(")")));
    }
}

int readUserVersion(SQLite::Database &db)
{
    return db.execAndGet("PRAGMA user_version").getInt();
}

void ensureDefaultNotebook(SQLite::Database &db)
{
    SQLite::Statement q(db, "SELECT id FROM folders WHERE id = ? LIMIT 1");
    q.bind(1, utf8(kDefaultNotebookId));
    if (q.executeStep())
        return;
    const qint64 now = nowMs();
    SQLite::Statement insert(db, stateSql<"INSERT INTO folders (id, title, title_pinyin, sync_state, created_at, "
                                          "updated_at) VALUES (?, ?, ?, {neverPushed}, ?, ?)">());
    insert.bind(1, utf8(kDefaultNotebookId));
    insert.bind(2, utf8(kDefaultNotebookTitle));
    insert.bind(3, utf8(pinyinSortKey(kDefaultNotebookTitle)));
    insert.bind(4, static_cast<int64_t>(now));
    insert.bind(5, static_cast<int64_t>(now));
    insert.exec();
}

void ensureConflictTag(SQLite::Database &db, QHash<QString, QString> *mergedTagIds)
{
    SQLite::Statement q(db, "SELECT id FROM tags WHERE id = ? LIMIT 1");
    q.bind(1, utf8(kConflictTagId));
    if (q.executeStep())
        return;
    // A tag already named "冲突" under another id hands its links to the conflict tag first.
    mergeSameNameTags(db, kConflictTagId, kConflictTagName, mergedTagIds);
    const qint64 now = nowMs();
    SQLite::Statement insert(db, stateSql<"INSERT INTO tags (id, name, name_pinyin, sync_state, created_at, "
                                          "updated_at) VALUES (?, ?, ?, {synced}, ?, ?)">());
    insert.bind(1, utf8(kConflictTagId));
    insert.bind(2, utf8(kConflictTagName));
    insert.bind(3, utf8(pinyinSortKey(kConflictTagName)));
    insert.bind(4, static_cast<int64_t>(now));
    insert.bind(5, static_cast<int64_t>(now));
    insert.exec();
}

void removeOrphanNoteTags(SQLite::Database &db)
{
    // NOT EXISTS rather than NOT IN: a NULL notes.id must not make every link look owned.
    db.exec("DELETE FROM note_tags WHERE NOT EXISTS (SELECT 1 FROM notes WHERE notes.id = note_tags.note_id)");
}

void createListIndexes(SQLite::Database &db)
{
    // Covering indexes: the home list in each sort order (and per notebook in the default one)
    // reads index pages only, never the note bodies.
    db.exec("CREATE INDEX IF NOT EXISTS idx_notes_list_updated ON notes(updated_at, created_at, id, title, folder_id)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_notes_list_created ON notes(created_at, updated_at, id, title, folder_id)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_notes_list_name"
            " ON notes(title_pinyin, title, updated_at DESC, id DESC, folder_id, created_at)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_notes_list_folder ON notes(folder_id, updated_at, created_at, id, title)");
    // Search hits newest change first, ties in row order, without sorting the matches.
    db.exec("CREATE INDEX IF NOT EXISTS idx_notes_search_order ON notes(updated_at DESC)");
    // Tag counts and the tag filter from the index alone.
    db.exec("CREATE INDEX IF NOT EXISTS idx_note_tags_tag_note ON note_tags(tag_id, note_id)");
}

void prepareDatabase(SQLite::Database &db, QHash<QString, QString> *mergedTagIds, bool removeOrphanLinks)
{
    // Reads only: a file refused here is left as it was.
    checkDatabaseIsOurs(db);
    onConfigure(db);
    {
        // IMMEDIATE: the version read and the schema write belong to one writer.
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
        checkDatabaseIsOurs(db);
        const int version = readUserVersion(db);
        if (version != kSchemaVersion) {
            if (version == 0)
                onCreate(db);
            else
                onUpgrade(db, version, kSchemaVersion, mergedTagIds);
            db.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
        }
        tx.commit();
    }
    {
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
        ensureDefaultNotebook(db);
        ensureConflictTag(db, mergedTagIds);
        if (removeOrphanLinks)
            removeOrphanNoteTags(db);
        else
            db.exec("DELETE FROM note_tags WHERE 0"); // a write all the same: a read-only file fails here
        tx.commit();
    }
    {
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
        createListIndexes(db);
        tx.commit();
    }
    // Last: the journal switch rewrites the file's header, so it waits until every step above
    // has succeeded (a failed one rolls back and leaves the file as it was).
    switchJournalToWal(db);
}
