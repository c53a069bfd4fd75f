/*
 * Folds resources rows that share a path into one. Each surplus row has its links moved, then any
 * leftovers deleted, and goes last itself. It opens no transaction, so a caller that needs all or
 * nothing must hold one.
 */
#include "store/ResourceMerge.h"

#include "store/StatementCache.h"

#include <SQLiteCpp/Statement.h>

#include <QDebug>

#include <set>
#include <stdexcept>

bool mergeResourcesWithSamePath(SQLite::Database &db, const QString &path, const std::optional<QString> &id,
                                const QString &column, StatementCache *cache)
{
    // The column name is joined into the SQL text, where it cannot be bound, so only these two
    // names are let through.
    if (column != QLatin1String("file_path") && column != QLatin1String("local_path"))
        throw std::invalid_argument("mergeResourcesWithSamePath: unknown path column " + column.toStdString());
    if (path.isEmpty())
        return true;

    std::set<QString> ids;
    {
        CachedStatement q(db, cache, "SELECT id FROM resources WHERE " + column.toStdString() + " = ? AND id IS NOT NULL");
        q->bind(1, path.toStdString());
        while (q->executeStep())
            ids.insert(QString::fromStdString(q->getColumn(0).getString()));
    }
    // The given id competes even if it has no row yet, and may turn out to be the smallest.
    if (id)
        ids.insert(*id);
    if (ids.size() <= 1)
        return true;

    const QString keeper = *ids.begin();
    // A note linked to both rows already has the keeper's link, so moving the other would be a
    // duplicate; IGNORE leaves it in place and the next statement deletes it.
    SQLite::Statement moveLinks(db, "UPDATE OR IGNORE note_resources SET resource_id = ? WHERE resource_id = ?");
    SQLite::Statement dropLinks(db, "DELETE FROM note_resources WHERE resource_id = ?");
    SQLite::Statement dropRow(db, "DELETE FROM resources WHERE id = ?");
    for (auto it = std::next(ids.begin()); it != ids.end(); ++it) {
        const std::string other = it->toStdString();
        moveLinks.bind(1, keeper.toStdString());
        moveLinks.bind(2, other);
        moveLinks.exec();
        moveLinks.reset();
        dropLinks.bind(1, other);
        dropLinks.exec();
        dropLinks.reset();
        dropRow.bind(1, other);
        dropRow.exec();
        dropRow.reset();
    }
    qDebug().noquote() << QStringLiteral("合并同路径附件「") + path + QStringLiteral("」：保留 ") + keeper
                              + QStringLiteral("，去掉 ") + QString::number(ids.size() - 1) + QStringLiteral(" 行");
    return id ? *id == keeper : true;
}
