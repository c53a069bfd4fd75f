/*
 * Reads and writes notebook rows over a connection it only borrows, which must outlive the
 * repository. Creating and renaming both recompute the pinyin key that the listing sorts by, so a
 * title must not be written without it. Changes are marked in sync_state, while a deletion is
 * recorded as a tombstone.
 */
#include "store/NotebookRepository.h"

#include "store/Clock.h"
#include "store/Ids.h"
#include "store/Pinyin.h"
#include "store/SqlSupport.h"
#include "store/SyncState.h"
#include "store/Tombstones.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

QList<Notebook> NotebookRepository::getNotebooks()
{
    SQLite::Statement query(m_db, "SELECT * FROM folders ORDER BY title_pinyin ASC, title ASC");
    QList<Notebook> out;
    while (query.executeStep())
        out.append(Notebook::fromRow(query));
    return out;
}

QString NotebookRepository::createNotebook(const QString &title)
{
    const QString id = newId();
    const qint64 now = nowMs();
    SQLite::Statement insert(m_db, stateSql<"INSERT INTO folders (id, title, title_pinyin, sync_state, created_at, "
                                            "updated_at) VALUES (?, ?, ?, {neverPushed}, ?, ?)">());
    bindValues(insert, {id, title, pinyinSortKey(title), now, now});
    insert.exec();
    return id;
}

void NotebookRepository::renameNotebook(const QString &notebookId, const QString &title)
{
    // A notebook that was never pushed keeps that state through a rename; any other state becomes
    // changed. An unknown id matches no row and changes nothing.
    SQLite::Statement update(m_db, stateSql<"UPDATE folders SET title = ?, title_pinyin = ?, updated_at = ?, "
                                            "sync_state = CASE WHEN sync_state = {neverPushed} THEN {neverPushed} "
                                            "ELSE {changed} END WHERE id = ?">());
    bindValues(update, {title, pinyinSortKey(title), nowMs(), notebookId});
    update.exec();
}

bool NotebookRepository::deleteNotebook(const QString &notebookId)
{
    if (isDefaultNotebookId(notebookId))
        return false;
    // The count and the delete share one write transaction, so no note can be filed into the
    // notebook between them.
    WriteScope scope(m_db);
    SQLite::Statement count(m_db, "SELECT COUNT(*) FROM notes WHERE folder_id = ?");
    bindText(count, 1, notebookId);
    count.executeStep();
    if (count.getColumn(0).getInt64() > 0)
        return false;
    // The tombstone goes into the same transaction as the delete, so neither can be committed
    // without the other. The early return above leaves before anything is written.
    writeTombstone(m_db, QStringLiteral("folder"), notebookId, QStringLiteral("folders"));
    SQLite::Statement del(m_db, "DELETE FROM folders WHERE id = ?");
    bindText(del, 1, notebookId);
    del.exec();
    scope.commit();
    return true;
}
