#pragma once

#include <SQLiteCpp/Database.h>

#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <optional>

// A prepared diary.db (current schema, default notebook, conflict tag) in a fresh temporary
// directory, with small helpers for raw rows and scalar queries.
class TestDatabase
{
public:
    TestDatabase();

    SQLite::Database &db() { return *m_db; }
    QString path() const { return m_path; }
    QString dirPath() const { return m_dir.path(); }
    // Ids merged by the open-time repairs.
    QHash<QString, QString> &mergedTagIds() { return m_mergedTagIds; }

    // Runs a statement with bound values (QString, integers, null QVariant); returns the change count.
    int exec(const QString &sql, const QVariantList &args = {});
    // First column of the first row, or nullopt for no row; NULL gives a null QVariant.
    std::optional<QVariant> scalar(const QString &sql, const QVariantList &args = {});
    qint64 count(const QString &sql, const QVariantList &args = {});

    // Raw rows with a chosen sync_state, bypassing the repositories.
    void insertNotebook(const QString &id, const QString &title, int syncState = 0);
    void insertNote(const QString &id, const QString &notebookId, const QString &title, int syncState = 0,
                    const QString &content = {}, qint64 createdAt = 1000, qint64 updatedAt = 1000);
    void insertTag(const QString &id, const QString &name, int syncState = 0);
    void insertNoteTag(const QString &noteId, const QString &tagId, int syncState = 0, int version = 0);
    void insertResource(const QString &id, const QString &filePath, int syncState = 0);

    // Opens another connection to the same file.
    std::unique_ptr<SQLite::Database> openSecondConnection() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    QHash<QString, QString> m_mergedTagIds;
    std::unique_ptr<SQLite::Database> m_db;
};
