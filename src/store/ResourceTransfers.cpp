/*
 * Lists the attachment rows waiting for a file transfer and sets them to synced once the files
 * went across. DatabaseService passes each request to run as a lambda, which builds a
 * ResourceTransfers over the connection it is given; both lists share one query that differs only
 * in the bound state.
 */
#include "store/ResourceTransfers.h"

#include "store/DatabaseService.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

QList<ResourceTransferRow> ResourceTransfers::inState(int state)
{
    SQLite::Statement q(m_db, "SELECT id, file_path FROM resources WHERE sync_state = ? ORDER BY rowid");
    q.bind(1, state);
    QList<ResourceTransferRow> rows;
    while (q.executeStep()) {
        ResourceTransferRow row;
        row.id = QString::fromStdString(q.getColumn(0).getString());
        // A NULL file_path becomes a null QString; the row is listed all the same.
        row.filePath = q.getColumn(1).isNull() ? QString() : QString::fromStdString(q.getColumn(1).getString());
        rows.append(std::move(row));
    }
    return rows;
}

void ResourceTransfers::markSynced(const QString &id, std::optional<qint64> version)
{
    if (version) {
        SQLite::Statement q(m_db, "UPDATE resources SET sync_state = 0, version = ? WHERE id = ?");
        q.bind(1, static_cast<int64_t>(*version));
        q.bind(2, id.toStdString());
        q.exec();
    } else {
        SQLite::Statement q(m_db, "UPDATE resources SET sync_state = 0 WHERE id = ?");
        q.bind(1, id.toStdString());
        q.exec();
    }
}

void ResourceTransfers::markSynced(const QList<ResourceSyncMark> &marks)
{
    // If a mark throws, the destructor rolls back the earlier ones. SQLite refuses a nested BEGIN,
    // so no transaction may be open here.
    SQLite::Transaction tx(m_db);
    for (const ResourceSyncMark &mark : marks)
        markSynced(mark.id, mark.version);
    tx.commit();
}

QFuture<QList<ResourceTransferRow>> DatabaseService::getResourcesToUpload()
{
    return run([](SQLite::Database &db) { return ResourceTransfers(db).toUpload(); });
}

QFuture<QList<ResourceTransferRow>> DatabaseService::getResourcesToDownload()
{
    return run([](SQLite::Database &db) { return ResourceTransfers(db).toDownload(); });
}

QFuture<void> DatabaseService::markResourcesSynced(const QList<ResourceSyncMark> &marks)
{
    // Captured by value, so the lambda does not depend on the caller's list staying alive.
    return run([marks](SQLite::Database &db) { ResourceTransfers(db).markSynced(marks); });
}
