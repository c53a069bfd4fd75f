/*
 * Creates a temporary on-disk SQLite database, prepares it through prepareDatabase, and lets tests
 * write and read it with raw SQL. The insert helpers go through exec, and count goes through
 * scalar; both paths share bindAll for their parameters. SQL errors surface as SQLiteCpp
 * exceptions, so a bad row fails at the insert.
 */
#include "support/TestDatabase.h"

#include "store/Pinyin.h"
#include "store/Schema.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <stdexcept>

namespace {

// SQLite numbers parameters from 1, so args[0] goes to index 1. Only a null or invalid QVariant
// binds NULL: in Qt 6 a QVariant holding a null QString is not itself null, so insertNote's
// default content is stored as empty text.
void bindAll(SQLite::Statement &stmt, const QVariantList &args)
{
    for (int i = 0; i < args.size(); ++i) {
        const QVariant &v = args.at(i);
        const int index = i + 1;
        if (v.isNull() || !v.isValid())
            stmt.bind(index);
        else if (v.typeId() == QMetaType::QString)
            stmt.bind(index, v.toString().toStdString());
        else
            stmt.bind(index, static_cast<int64_t>(v.toLongLong()));
    }
}

} // namespace

TestDatabase::TestDatabase()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary directory");
    // m_db is declared after m_dir, so it is destroyed first and the file is closed before the
    // directory is removed.
    m_path = m_dir.filePath(QStringLiteral("diary.db"));
    m_db = std::make_unique<SQLite::Database>(m_path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    prepareDatabase(*m_db, &m_mergedTagIds);
}

int TestDatabase::exec(const QString &sql, const QVariantList &args)
{
    SQLite::Statement stmt(*m_db, sql.toStdString());
    bindAll(stmt, args);
    // SQLiteCpp's exec throws if the statement yields a row, so SELECTs belong in scalar.
    return stmt.exec();
}

std::optional<QVariant> TestDatabase::scalar(const QString &sql, const QVariantList &args)
{
    SQLite::Statement stmt(*m_db, sql.toStdString());
    bindAll(stmt, args);
    if (!stmt.executeStep())
        return std::nullopt;
    if (stmt.isColumnNull(0))
        return QVariant();
    const auto column = stmt.getColumn(0);
    // Integers keep their type; any other non-NULL value, REAL included, is returned as text.
    if (column.isInteger())
        return QVariant(qint64(column.getInt64()));
    return QVariant(QString::fromStdString(column.getString()));
}

qint64 TestDatabase::count(const QString &sql, const QVariantList &args)
{
    // Both no row and a NULL result become 0, as with SUM over an empty table.
    return scalar(sql, args).value_or(QVariant(0)).toLongLong();
}

void TestDatabase::insertNotebook(const QString &id, const QString &title, int syncState)
{
    exec(QStringLiteral("INSERT INTO folders (id, title, title_pinyin, sync_state, created_at, updated_at) "
                        "VALUES (?, ?, ?, ?, 1000, 1000)"),
         {id, title, pinyinSortKey(title), syncState});
}

void TestDatabase::insertNote(const QString &id, const QString &notebookId, const QString &title, int syncState,
                              const QString &content, qint64 createdAt, qint64 updatedAt)
{
    exec(QStringLiteral("INSERT INTO notes (id, title, title_pinyin, content, folder_id, sync_state, created_at, "
                        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
         {id, title, pinyinSortKey(title), content, notebookId, syncState, createdAt, updatedAt});
}

void TestDatabase::insertTag(const QString &id, const QString &name, int syncState)
{
    exec(QStringLiteral("INSERT INTO tags (id, name, name_pinyin, sync_state, created_at, updated_at) "
                        "VALUES (?, ?, ?, ?, 1000, 1000)"),
         {id, name, pinyinSortKey(name), syncState});
}

void TestDatabase::insertNoteTag(const QString &noteId, const QString &tagId, int syncState, int version)
{
    exec(QStringLiteral("INSERT INTO note_tags (note_id, tag_id, sync_state, version) VALUES (?, ?, ?, ?)"),
         {noteId, tagId, syncState, version});
}

void TestDatabase::insertResource(const QString &id, const QString &filePath, int syncState)
{
    // The filename is the part after the last slash: "a/b.png" gives "b.png". Only the row is
    // written, with a fixed file_size of 1; no file is created.
    exec(QStringLiteral("INSERT INTO resources (id, filename, file_path, file_size, sync_state, created_at, "
                        "updated_at) VALUES (?, ?, ?, 1, ?, 1000, 1000)"),
         {id, filePath.section(QLatin1Char('/'), -1), filePath, syncState});
}

std::unique_ptr<SQLite::Database> TestDatabase::openSecondConnection() const
{
    // Without OPEN_CREATE, a missing file throws instead of yielding a new empty database.
    return std::make_unique<SQLite::Database>(m_path.toStdString(), SQLite::OPEN_READWRITE);
}
