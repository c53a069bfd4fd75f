#pragma once

#include <SQLiteCpp/Database.h>

#include <QList>
#include <QString>

#include <optional>

// An attachment row whose file travels on its own.
struct ResourceTransferRow
{
    QString id;
    QString filePath; // as stored: relative to the storage root, below "attachment/"

    bool operator==(const ResourceTransferRow &) const = default;
};

// An attachment whose file went across: its row becomes synced, with the version when given.
struct ResourceSyncMark
{
    QString id;
    std::optional<qint64> version;
};

// The attachment rows of the file transfers over an open connection.
class ResourceTransfers
{
public:
    static constexpr int kUploadState = 11;
    static constexpr int kDownloadState = 12;

    explicit ResourceTransfers(SQLite::Database &db) : m_db(db) {}

    // Rows in state 11 (file to upload), in the table's order.
    QList<ResourceTransferRow> toUpload() { return inState(kUploadState); }
    // Rows in state 12 (file to download), in the table's order.
    QList<ResourceTransferRow> toDownload() { return inState(kDownloadState); }
    // sync_state 0, and the version when one is given.
    void markSynced(const QString &id, std::optional<qint64> version);
    // Each of them, in one transaction.
    void markSynced(const QList<ResourceSyncMark> &marks);

private:
    QList<ResourceTransferRow> inState(int state);

    SQLite::Database &m_db;
};
