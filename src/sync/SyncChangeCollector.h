#pragma once

#include "sync/SyncChange.h"

#include <SQLiteCpp/Database.h>

#include <QList>

// Limits of one push batch.
inline constexpr int kMaxChangesPerBatch = 200;
inline constexpr qint64 kMaxBatchEstimate = 8388608;

// 2, plus for every key its length + 4, plus the value's length for a text and 12 otherwise.
qint64 estimateRowJsonSize(const SyncJson &row);

// Collects the local changes the server has not confirmed and cuts them into push batches.
class SyncChangeCollector
{
public:
    explicit SyncChangeCollector(SQLite::Database &db) : m_db(db) {}

    // Notebooks, notes (states 1 and 2), tags, tag links, attachments (state 10), then the
    // tombstones. A link tombstone whose link exists again is dropped from the store and not
    // sent, so it cannot delete the link on the server. One transaction.
    QList<SyncChange> collectLocalChanges();
    // At most 200 changes and an estimate sum of 8,388,608 per batch (a bigger change alone).
    QList<PushBatch> buildPushBatches();
    static PushBatch buildBatchPayload(const QList<SyncChange> &changes);

private:
    void collectNotebooks(QList<SyncChange> &out);
    void collectNotes(QList<SyncChange> &out);
    void collectTags(QList<SyncChange> &out);
    void collectNoteTags(QList<SyncChange> &out);
    void collectResources(QList<SyncChange> &out);
    void collectTombstones(QList<SyncChange> &out);

    SQLite::Database &m_db;
};
