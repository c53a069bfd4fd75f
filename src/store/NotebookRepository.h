#pragma once

#include "store/Records.h"

#include <SQLiteCpp/Database.h>

#include <QList>
#include <QString>

// Notebooks (rows of folders) over an open connection.
class NotebookRepository
{
public:
    explicit NotebookRepository(SQLite::Database &db) : m_db(db) {}

    // All notebooks by title_pinyin, then title.
    QList<Notebook> getNotebooks();
    // Inserts a notebook (sync_state 1) and returns its new id.
    QString createNotebook(const QString &title);
    void renameNotebook(const QString &notebookId, const QString &title);
    // False (and nothing written) for the default notebook or one that holds notes; the check and
    // the delete run in one transaction.
    bool deleteNotebook(const QString &notebookId);

private:
    SQLite::Database &m_db;
};
