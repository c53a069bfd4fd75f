#pragma once

#include "store/Records.h"

#include <QCoreApplication>
#include <QFuture>
#include <QList>
#include <QObject>

#include <functional>

class DatabaseService;
class StorageService;

// What the import and export runs use. The services live as long as the process; the two
// functions stand for the home screen's notebook list and its reload.
//
// The runs are coroutines on the UI thread (core/Async.h): storage and database calls are made
// there, file reading, copying and writing go to the thread pool and are awaited.
struct ExchangeServices
{
    StorageService *storage = nullptr;
    DatabaseService *database = nullptr;
    std::function<QList<Notebook>()> notebooks;
    std::function<QFuture<void>()> reloadHomeLists;
};

// A line of a run's log; called on the UI thread.
using ExchangeLog = std::function<void(const QString &line)>;

// What a run awaits on behalf of: like its services, it lives as long as the process.
inline QObject *exchangeContext()
{
    return QCoreApplication::instance();
}

inline void writeLog(const ExchangeLog &log, const QString &line)
{
    if (log)
        log(line);
}
