/*
 * Replaces files so that a reader sees either the old content or the complete new one.
 * AtomicFileWriter goes through open, write and commit in that order: bytes go to a temporary
 * file, which commit flushes, syncs if required, closes and renames over the target. Syncing can
 * be deferred for a batch of writes, which the caller then settles with one syncFiles call. The
 * helper functions wrap the writer for whole buffers and file copies, and two mutex-guarded hooks
 * let tests replace the rename and observe the syncs.
 */
#include "core/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Decides how deferred writes become durable: when true, commit skips their sync and syncFiles
// flushes the whole file system once.
constexpr bool kBatchSync = true;
#else
constexpr bool kBatchSync = false; // no file-system-wide sync: deferred files are synced one by one
#endif

// Guards both test hooks below, not only the rename.
std::mutex g_renameMutex;
RenameFunction g_renameOverride;
SyncObserver g_syncObserver;

void reportSync(SyncKind kind, const QString &path)
{
    SyncObserver observer;
    {
        // Copied under the lock and called outside it, so an observer that sets a hook itself does
        // not deadlock.
        std::lock_guard lock(g_renameMutex);
        observer = g_syncObserver;
    }
    if (observer)
        observer(kind, path);
}

std::filesystem::path toFsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Covers only what the operating system already holds, so the QFile buffer must be flushed first,
// as commit does. Only a successful sync is reported to the observer.
bool syncHandle(QFile &file)
{
#ifdef Q_OS_UNIX
    const bool synced = ::fsync(file.handle()) == 0;
#elif defined(Q_OS_WIN)
    const bool synced = ::_commit(file.handle()) == 0;
#else
    const bool synced = true;
#endif
    if (synced)
        reportSync(SyncKind::file, file.fileName());
    return synced;
}

// Makes the rename itself durable.
void syncDirectoryOf(const QString &path) { syncDirectory(QFileInfo(path).absolutePath()); }

} // namespace

bool syncDirectory(const QString &directory)
{
#ifdef Q_OS_UNIX
    const QByteArray dir = QFile::encodeName(directory);
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (synced)
        reportSync(SyncKind::directory, QFileInfo(directory).absoluteFilePath());
    return synced;
#else
    Q_UNUSED(directory);
    return true;
#endif
}

bool replaceFile(const QString &from, const QString &to, QString *error)
{
    RenameFunction override;
    {
        std::lock_guard lock(g_renameMutex);
        override = g_renameOverride;
    }
    if (override)
        return override(from, to, error);
    std::error_code ec;
    // Overwrites an existing target. A rename cannot cross file systems, so a caller naming its
    // own temporary file has to keep it on the target's file system.
    std::filesystem::rename(toFsPath(from), toFsPath(to), ec);
    if (ec) {
        if (error)
            *error = QStringLiteral("rename %1 -> %2: %3").arg(from, to, QString::fromStdString(ec.message()));
        return false;
    }
    return true;
}

// Whether the writer owns its temporary file is settled here, because open later fills m_tempPath
// with a generated name.
AtomicFileWriter::AtomicFileWriter(QString path, QString tempPath, FileAccess access, FileSync sync)
    : m_path(std::move(path)), m_tempPath(std::move(tempPath)), m_ownTemp(m_tempPath.isEmpty()), m_access(access),
      m_sync(sync)
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (m_temp.isOpen())
        m_temp.close();
    // Only a generated file is removed, and only when it did not become the target; one named by
    // the caller stays after a failure. It is closed first because Windows may refuse to delete an
    // open file.
    if (m_ownTemp && !m_committed && !m_tempPath.isEmpty())
        QFile::remove(m_tempPath);
}

// Callers build the message before the call, so errorString() is read before close() can change
// it. The constant false lets them return the call directly.
bool AtomicFileWriter::fail(QString *error, const QString &what)
{
    if (error)
        *error = what;
    if (m_temp.isOpen())
        m_temp.close();
    return false;
}

bool AtomicFileWriter::open(QString *error)
{
    // Passed at opening rather than set afterwards, so a newly created file never exists with
    // wider rights.
    const QFileDevice::Permissions permissions = m_access == FileAccess::ownerOnly
        ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
        : QFileDevice::Permissions();
    // The caller's name is fixed, so a file left there by an earlier run is truncated and reused.
    if (!m_ownTemp) {
        m_temp.setFileName(m_tempPath);
        const bool opened = m_access == FileAccess::ownerOnly
            ? m_temp.open(QIODevice::WriteOnly | QIODevice::Truncate, permissions)
            : m_temp.open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (!opened)
            return fail(error, QStringLiteral("open %1: %2").arg(m_tempPath, m_temp.errorString()));
        return true;
    }
    // A name of our own: opening with NewOnly never takes over a file that is there.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The name extends the target path, for example "note.md.tmp-9f3a", so the file sits in
        // the same folder and the rename stays within one file system.
        const QString candidate = m_path + QStringLiteral(".tmp-")
            + QString::number(QRandomGenerator::system()->generate64(), 16);
        m_temp.setFileName(candidate);
        const bool opened = m_access == FileAccess::ownerOnly
            ? m_temp.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions)
            : m_temp.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (opened) {
            m_tempPath = candidate;
            return true;
        }
        // Only a taken name is worth another attempt. Other errors, such as a missing folder,
        // would recur with a new name and are reported at once.
        if (QFileInfo::exists(candidate))
            continue;
        return fail(error, QStringLiteral("open %1: %2").arg(candidate, m_temp.errorString()));
    }
    return fail(error, QStringLiteral("open %1: no free temporary name").arg(m_path));
}

bool AtomicFileWriter::write(const QByteArray &bytes, QString *error)
{
    if (m_temp.write(bytes) != bytes.size())
        return fail(error, QStringLiteral("write %1: %2").arg(m_tempPath, m_temp.errorString()));
    return true;
}

bool AtomicFileWriter::commit(QString *error)
{
    // Moves Qt's buffered bytes to the operating system; a sync before this would miss them.
    if (!m_temp.flush())
        return fail(error, QStringLiteral("write %1: %2").arg(m_tempPath, m_temp.errorString()));
    // With beforeRename the sync always happens now. With deferred syncing it is skipped on Unix
    // and still done here elsewhere, where no batch sync exists.
    const bool syncNow = m_sync == FileSync::beforeRename || !kBatchSync;
    if (syncNow && !syncHandle(m_temp))
        return fail(error, QStringLiteral("sync %1: %2").arg(m_tempPath, m_temp.errorString()));
    m_temp.close();
    // close() returns nothing, so a late write error shows only in error(). It must be checked
    // before the target is replaced.
    if (m_temp.error() != QFileDevice::NoError)
        return fail(error, QStringLiteral("close %1: %2").arg(m_tempPath, m_temp.errorString()));
    // replaceFile has filled in the error and the file is already closed, so fail() is not needed.
    if (!replaceFile(m_tempPath, m_path, error))
        return false;
    m_committed = true;
    // The result is ignored: the target has been replaced by now, and reporting a failure would
    // suggest the old content is still there.
    if (syncNow)
        syncDirectoryOf(m_path);
    return true;
}

bool syncFileSystemOf(const QString &path, QString *error)
{
#if defined(Q_OS_LINUX)
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const bool synced = ::syncfs(fd) == 0;
    // Saved at once because close() may overwrite errno.
    const int reason = errno;
    ::close(fd);
    if (synced)
        reportSync(SyncKind::fileSystem, path);
    if (!synced && error)
        *error = QStringLiteral("sync %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(reason)));
    return synced;
#elif defined(Q_OS_UNIX)
    Q_UNUSED(error);
    ::sync();
    reportSync(SyncKind::fileSystem, path);
    return true;
#else
    // Deferred writes were synced one by one here (kBatchSync).
    Q_UNUSED(path);
    Q_UNUSED(error);
    return true;
#endif
}

// In batch mode the list matters only for being non-empty: 300 files cost one file-system sync.
// The folder must therefore be on the same file system as the files.
bool syncFiles(const QStringList &files, const QString &folder, QString *error)
{
    if (files.isEmpty())
        return true;
    if (kBatchSync)
        return syncFileSystemOf(folder, error);
    for (const QString &path : files) {
        QFile file(path);
        // Opened for writing although nothing is written, because Windows needs write access to
        // commit a file's buffers.
        if (!file.open(QIODevice::ReadWrite) || !syncHandle(file)) {
            if (error)
                *error = QStringLiteral("sync %1: %2").arg(path, file.errorString());
            return false;
        }
    }
    return true;
}

bool writeFileAtomically(const QString &path, const QString &tempPath, const QByteArray &bytes, QString *error,
                         FileSync sync)
{
    AtomicFileWriter writer(path, tempPath, FileAccess::ownerOnly, sync);
    // The first failing step stops the chain with its error, and the writer's destructor then
    // cleans up.
    return writer.open(error) && writer.write(bytes, error) && writer.commit(error);
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, FileAccess access, QString *error)
{
    AtomicFileWriter writer(path, QString(), access);
    return writer.open(error) && writer.write(bytes, error) && writer.commit(error);
}

bool copyFileAtomically(const QString &source, const QString &target, FileAccess access, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("open %1: %2").arg(source, in.errorString());
        return false;
    }
    AtomicFileWriter writer(target, QString(), access);
    if (!writer.open(error))
        return false;
    while (!in.atEnd()) {
        // Reads at most 1 MiB at a time, so a 2.5 MiB file takes three rounds and is never held
        // whole in memory. An empty source skips the loop and commits an empty target.
        const QByteArray chunk = in.read(1 << 20);
        // An empty chunk alone could also mean the end of the file, so the error state decides.
        // Returning here leaves the target untouched.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            if (error)
                *error = QStringLiteral("read %1: %2").arg(source, in.errorString());
            return false;
        }
        if (!writer.write(chunk, error))
            return false;
    }
    return writer.commit(error);
}

// An empty function restores the real rename.
void setRenameFunctionForTesting(RenameFunction rename)
{
    std::lock_guard lock(g_renameMutex);
    g_renameOverride = std::move(rename);
}

void setSyncObserverForTesting(SyncObserver observer)
{
    std::lock_guard lock(g_renameMutex);
    g_syncObserver = std::move(observer);
}
