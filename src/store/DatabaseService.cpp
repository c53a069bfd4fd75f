#include "store/DatabaseService.h"

#include "store/AppException.h"
#include "store/ReadyFuture.h"
#include "store/Schema.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <SQLiteCpp/Transaction.h>

namespace {

void logLine(const QString &line)
{
    qDebug().noquote() << line;
}

} // namespace

DatabaseService::DatabaseService(DataLocation &location, std::function<bool()> isAndroid, QObject *parent)
    : QObject(parent), m_location(location), m_isAndroid(std::move(isAndroid))
{
    m_thread.setObjectName(QStringLiteral("DatabaseService"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

DatabaseService::~DatabaseService()
{
    // Posted last, so every job queued before it still runs on the open handle.
    post([this] {
        m_keptStatements.reset();
        m_db.reset();
        m_thread.quit();
    });
    m_thread.wait();
    delete m_worker;
}

bool DatabaseService::android() const
{
    return m_isAndroid && m_isAndroid();
}

QFuture<void> DatabaseService::init()
{
    // The engine is the system's shared SQLite library on every platform here, so selecting it
    // needs nothing beyond linking it.
    return openDatabase();
}

QString DatabaseService::databasePath() const
{
    const QString dir = m_location.dataDirectory();
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("diary.db"));
}

StatementCache &DatabaseService::keptStatements()
{
    SQLite::Database &db = requireDb();
    if (!m_keptStatements)
        m_keptStatements = std::make_unique<StatementCache>(db);
    return *m_keptStatements;
}

QFuture<void> DatabaseService::dropKeptStatements()
{
    return runOnWorker([this] { m_keptStatements.reset(); });
}

SQLite::Database &DatabaseService::requireDb()
{
    if (!m_db)
        throw DatabaseStateError("Database not initialized");
    return *m_db;
}

namespace {

// An existing file is first read through a read-only handle: a refused file is never opened for
// writing, so not even closing a write handle (which checkpoints a WAL) can change it.
void checkExistingFile(const QString &path)
{
    const QFileInfo info(path);
    // Nothing to read in an empty file; anything but a file fails the open itself.
    if (!info.isFile() || info.size() == 0)
        return;
    // Engine errors (a damaged file, a folder) become the store's texts at the job boundary.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    checkDatabaseIsOurs(db);
}

} // namespace

std::unique_ptr<SQLite::Database> DatabaseService::openPrepared(const QString &path,
                                                                QHash<QString, QString> &mergedTagIds)
{
    checkExistingFile(path);
    // A handle that fails anywhere in here is closed when the pointer goes.
    auto db = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    prepareDatabase(*db, &mergedTagIds, false);
    return db;
}

void DatabaseService::scheduleOrphanLinkRemoval()
{
    // On the worker, inside the open's job: the timer runs there too.
    QTimer::singleShot(kOrphanLinkRemovalDelayMs, m_worker, [this] {
        if (!m_db)
            return;
        try {
            SQLite::Transaction tx(*m_db, SQLite::TransactionBehavior::IMMEDIATE);
            removeOrphanNoteTags(*m_db);
            tx.commit();
        } catch (...) {
            logLine(QStringLiteral("Orphan tag links not removed: ") + errorDetail(storeJobError(std::current_exception())));
        }
    });
}

QFuture<void> DatabaseService::openDatabase()
{
    const QString path = databasePath();
    if (!m_location.isDataDirectoryWritable()) {
        const QString dir = m_location.dataDirectory();
        const QString message = android()
            ? QStringLiteral("无法在 ") + dir + QStringLiteral(" 创建 diary.db，请检查存储权限")
            : QStringLiteral("无法在 ") + dir + QStringLiteral(" 创建 diary.db，请检查目录权限或重新选择存储目录");
        return failedFuture<void>(StorageException(message));
    }
    return runOnWorker([this, path] {
        try {
            // Tag merges of an open that fails are not kept.
            QHash<QString, QString> merged = m_mergedTagIds;
            std::unique_ptr<SQLite::Database> opened = openPrepared(path, merged);
            m_keptStatements.reset();
            std::unique_ptr<SQLite::Database> previous = std::move(m_db);
            m_db = std::move(opened);
            m_mergedTagIds = std::move(merged);
            previous.reset();
            scheduleOrphanLinkRemoval();
        } catch (...) {
            const std::exception_ptr error = storeJobError(std::current_exception());
            logLine(QStringLiteral("openDatabase failed: ") + path + QStringLiteral(" (") + errorDetail(error)
                    + QStringLiteral(")"));
            std::rethrow_exception(error);
        }
        logLine(QStringLiteral("Database opened: ") + path);
    });
}

QFuture<void> DatabaseService::reopenDatabase()
{
    QString path;
    try {
        path = databasePath();
        if (!m_location.isDataDirectoryWritable()) {
            const QString dir = m_location.dataDirectory();
            const QString message = android()
                ? QStringLiteral("无法在 ") + dir + QStringLiteral(" 写入 diary.db，请开启「所有文件访问权限」")
                : QStringLiteral("无法在 ") + dir + QStringLiteral(" 写入 diary.db，请检查目录权限或重新选择存储目录");
            throw StorageException(message);
        }
    } catch (...) {
        logLine(QStringLiteral("reopenDatabase failed: ") + errorDetail(std::current_exception()));
        return failedFuture<void>(std::current_exception());
    }
    return reopenAt(path);
}

QFuture<void> DatabaseService::reopenDatabaseIn(const QString &dataDirectory)
{
    if (!QDir().mkpath(dataDirectory)) {
        const QString message = QStringLiteral("无法创建目录 ") + dataDirectory;
        logLine(QStringLiteral("reopenDatabase failed: ") + message);
        return failedFuture<void>(std::make_exception_ptr(StorageException(message)));
    }
    return reopenAt(QDir(dataDirectory).filePath(QStringLiteral("diary.db")));
}

QFuture<void> DatabaseService::reopenAt(const QString &path)
{
    return runOnWorker([this, path] {
        try {
            QHash<QString, QString> merged = m_mergedTagIds;
            std::unique_ptr<SQLite::Database> opened = openPrepared(path, merged);
            // The new handle becomes current first; only then is the old one closed.
            m_keptStatements.reset();
            std::unique_ptr<SQLite::Database> old = std::move(m_db);
            m_db = std::move(opened);
            m_mergedTagIds = std::move(merged);
            old.reset();
            scheduleOrphanLinkRemoval();
        } catch (...) {
            const std::exception_ptr error = storeJobError(std::current_exception());
            logLine(QStringLiteral("reopenDatabase failed: ") + errorDetail(error));
            std::rethrow_exception(error);
        }
        logLine(QStringLiteral("Database opened: ") + path);
    });
}

QFuture<DatabaseService *> createDatabaseService(DataLocation &location, std::function<bool()> isAndroid)
{
    auto *service = new DatabaseService(location, std::move(isAndroid));
    QFuture<void> opened;
    try {
        opened = service->init();
    } catch (...) {
        opened = failedFuture<void>(std::current_exception());
    }
    // Jobs run in the order posted, so the open has finished when this job runs.
    return service->runOnWorker([opened, service]() mutable {
        try {
            opened.waitForFinished();
        } catch (...) {
            logLine(QStringLiteral("Database init failed: ") + errorDetail(std::current_exception()));
            // On the worker thread here, which the destructor waits for.
            service->deleteLater();
            throw;
        }
        return service;
    });
}
