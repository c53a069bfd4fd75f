#pragma once

#include "store/Records.h"

#include <QCoreApplication>
#include <QFuture>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>

class DatabaseService;
class StorageService;

// How a run splits its files into batches for its worker: a batch ends after budget, or after
// maxItems items, whichever comes first (at least one item). Each batch is one hand-off to the UI
// thread, so progress comes at most every budget, and one store transaction.
struct ExchangeBatching
{
    int maxItems = 1000;
    std::chrono::milliseconds budget{100};
};

// What the import and export runs use. The services live as long as the process; the two
// functions stand for the home screen's notebook list and its reload.
//
// The runs are coroutines on the UI thread (core/Async.h): they hand their files to the thread
// pool and their rows to the database a batch at a time, and await each batch.
struct ExchangeServices
{
    StorageService *storage = nullptr;
    DatabaseService *database = nullptr;
    std::function<QList<Notebook>()> notebooks;
    std::function<QFuture<void>()> reloadHomeLists;
    ExchangeBatching batching;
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
