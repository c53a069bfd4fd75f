#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One note conflict of a run, for the log.
struct SyncConflict
{
    QString phase;    // "push" or "fetch"
    QString itemType; // "note"
    QString id;
    QString localTitle;
    QString serverTitle;
    qint64 localVersion = 0;
    qint64 serverVersion = 0;

    // The three lines the run logs for it.
    QStringList toLogLines() const;

    bool operator==(const SyncConflict &) const = default;
};

using SyncConflictList = QList<SyncConflict>;
