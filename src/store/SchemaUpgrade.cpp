/*
 * Brings an older database file up to the current schema by running, in ascending order, each step
 * whose threshold lies above the file's version. The steps add columns and fill their sort keys,
 * build the note-attachment links, merge duplicate rows and rename the attachment path column.
 * Order matters: the links are built while the column is still local_path, and duplicates are
 * merged before the unique indexes are tried again. No step opens a transaction here, so the
 * caller's transaction is what makes the upgrade all or nothing.
 */
#include "store/SchemaUpgrade.h"

#include "store/Pinyin.h"
#include "store/ResourceMerge.h"
#include "store/ResourceRepository.h"
#include "store/Schema.h"
#include "store/TagRepository.h"

#include <SQLiteCpp/Statement.h>

#include <QDebug>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// A function-local static, built on first use, so the one hook shared by the whole process exists
// whenever it is set or read.
std::function<void(const QString &)> &stepHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

void afterStep(const char *step)
{
    if (stepHook())
        stepHook()(QString::fromLatin1(step));
}

// Table and column names are spliced into SQL; only plain identifiers are accepted.
const std::string &identifier(const std::string &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(QString::fromStdString(name)).hasMatch())
        throw std::invalid_argument("not a plain SQL identifier: " + name);
    return name;
}

QStringList columnNames(SQLite::Database &db, const std::string &table)
{
    QStringList names;
    SQLite::Statement q(db, "PRAGMA table_info(" + identifier(table) + ")");
    while (q.executeStep())
        names << QString::fromStdString(q.getColumn("name").getString());
    return names;
}

void backfillTable(SQLite::Database &db, const char *table, const char *textColumn, const char *keyColumn)
{
    struct Row
    {
        std::string id;
        QString text;
    };
    // All rows are read before the first UPDATE, so the SELECT is closed by then and never walks a
    // table that is being changed.
    QList<Row> rows;
    {
        SQLite::Statement q(db, std::string("SELECT id, ") + textColumn + " FROM " + table);
        while (q.executeStep()) {
            // A TEXT PRIMARY KEY in SQLite admits NULL, and "WHERE id = ?" could not match such a
            // row anyway.
            if (q.getColumn(0).isNull())
                continue;
            rows.append({q.getColumn(0).getString(), QString::fromStdString(q.getColumn(1).getString())});
        }
    }
    SQLite::Statement update(db, std::string("UPDATE ") + table + " SET " + keyColumn + " = ? WHERE id = ?");
    for (const Row &row : rows) {
        update.bind(1, pinyinSortKey(row.text).toStdString());
        update.bind(2, row.id);
        update.exec();
        // A statement that has run must be reset before it can be bound again for the next row.
        update.reset();
    }
}

} // namespace

void setUpgradeStepHookForTesting(std::function<void(const QString &step)> hook)
{
    stepHook() = std::move(hook);
}

void onUpgrade(SQLite::Database &db, int oldVersion, int newVersion, QHash<QString, QString> *mergedTagIds)
{
    qDebug().noquote() << QStringLiteral("Database upgrade: v") + QString::number(oldVersion) + QStringLiteral(" -> v")
                              + QString::number(newVersion);
    // Separate ifs rather than a switch, so a file enters at its own version and passes through
    // all later steps: one at version 8 skips the first two and runs those below 9, 10 and 11.
    if (oldVersion < 7) {
        addPinyinColumns(db);
        afterStep("addPinyinColumns");
    }
    if (oldVersion < 8) {
        addDeletedAtColumn(db);
        afterStep("addDeletedAtColumn");
    }
    if (oldVersion < 9) {
        createNoteResources(db);
        afterStep("createNoteResources");
    }
    if (oldVersion < 10) {
        dedupeForUniqueIndexes(db, mergedTagIds);
        afterStep("dedupeForUniqueIndexes");
    }
    if (oldVersion < 11) {
        renameResourcePathColumn(db);
        afterStep("renameResourcePathColumn");
    }
}

void addColumnIfMissing(SQLite::Database &db, const QString &table, const QString &column, const QString &type)
{
    const std::string tableName = table.toStdString();
    if (columnNames(db, tableName).contains(column))
        return;
    // SQLite adds a NOT NULL column only with a non-NULL default, which fills the existing rows;
    // the default type therefore carries DEFAULT ''.
    db.exec("ALTER TABLE " + identifier(tableName) + " ADD COLUMN " + identifier(column.toStdString()) + " "
            + type.toStdString());
}

void backfillPinyin(SQLite::Database &db)
{
    backfillTable(db, "folders", "title", "title_pinyin");
    backfillTable(db, "notes", "title", "title_pinyin");
    backfillTable(db, "tags", "name", "name_pinyin");
}

QStringList findDuplicateValues(SQLite::Database &db, const QString &table, const QString &column)
{
    const std::string c = identifier(column.toStdString());
    // NULLs are left out because a unique index accepts any number of them. The values a, a, b,
    // NULL, NULL give only a.
    SQLite::Statement q(db, "SELECT " + c + " AS v FROM " + identifier(table.toStdString()) + " WHERE " + c
                                + " IS NOT NULL GROUP BY " + c + " HAVING COUNT(*) > 1");
    QStringList values;
    while (q.executeStep())
        values << QString::fromStdString(q.getColumn("v").getString());
    return values;
}

void addPinyinColumns(SQLite::Database &db)
{
    addColumnIfMissing(db, QStringLiteral("folders"), QStringLiteral("title_pinyin"));
    addColumnIfMissing(db, QStringLiteral("notes"), QStringLiteral("title_pinyin"));
    addColumnIfMissing(db, QStringLiteral("tags"), QStringLiteral("name_pinyin"));
    backfillPinyin(db);
    // Must follow the column additions, since it indexes the pinyin columns. Duplicate names or
    // paths do no harm yet: createUniqueIndex falls back to a plain index, and the step below 10
    // tries again after merging.
    createIndexes(db);
}

void addDeletedAtColumn(SQLite::Database &db)
{
    addColumnIfMissing(db, QStringLiteral("sync_deletions"), QStringLiteral("deleted_at"), QStringLiteral("INTEGER"));
}

void createNoteResources(SQLite::Database &db)
{
    db.exec(kCreateNoteResourcesSql);
    db.exec("CREATE INDEX IF NOT EXISTS idx_note_resources_resource_id ON note_resources(resource_id)");
    // On a file that came through the step below 7, the unique index may already have replaced
    // this plain one; createIndexes drops it again once the unique index stands.
    db.exec("CREATE INDEX IF NOT EXISTS idx_resources_local_path ON resources(local_path)");
    // The file still names its attachment paths local_path at this step.
    rebuildAllNoteResources(db, QStringLiteral("local_path"));
}

void rebuildAllNoteResources(SQLite::Database &db, const QString &pathColumn)
{
    struct Row
    {
        QString id;
        QString content;
    };
    // Holds the content of every note in memory, so that the SELECT is finished before any links
    // are rewritten.
    QList<Row> notes;
    {
        SQLite::Statement q(db, "SELECT id, content FROM notes");
        while (q.executeStep()) {
            if (q.getColumn(0).isNull())
                continue;
            notes.append({QString::fromStdString(q.getColumn(0).getString()),
                          QString::fromStdString(q.getColumn(1).getString())});
        }
    }
    for (const Row &note : notes)
        rebuildNoteResources(db, note.id, note.content, pathColumn);
}

void dedupeForUniqueIndexes(SQLite::Database &db, QHash<QString, QString> *mergedTagIds)
{
    // The duplicates are collected into a list before the first merge, so merging does not disturb
    // the query that found them.
    for (const QString &name : findDuplicateValues(db, QStringLiteral("tags"), QStringLiteral("name")))
        mergeSameNameTags(db, QString(), name, mergedTagIds);
    const QStringList resourceColumns = columnNames(db, "resources");
    // A file below version 11 normally still has local_path; one whose column is already renamed
    // is handled through file_path.
    const QString pathColumn = resourceColumns.contains(QLatin1String("local_path")) ? QStringLiteral("local_path")
                                                                                     : QStringLiteral("file_path");
    for (const QString &path : findDuplicateValues(db, QStringLiteral("resources"), pathColumn))
        mergeResourcesWithSamePath(db, path, std::nullopt, pathColumn);
    // Only after both merges: a duplicate left in tags or resources would make the unique index
    // fail and leave the plain one in its place.
    createIndexes(db);
}

void renameResourcePathColumn(SQLite::Database &db)
{
    const QStringList columns = columnNames(db, "resources");
    if (columns.contains(QLatin1String("local_path")) && !columns.contains(QLatin1String("file_path"))) {
        // RENAME COLUMN would keep these indexes under their old names, next to the file_path ones
        // that createIndexes makes below.
        db.exec("DROP INDEX IF EXISTS idx_resources_local_path_unique");
        db.exec("DROP INDEX IF EXISTS idx_resources_local_path");
        db.exec("ALTER TABLE resources RENAME COLUMN local_path TO file_path");
    }
    // Runs even when nothing was renamed; its IF NOT EXISTS clauses leave existing indexes alone.
    createIndexes(db);
}
