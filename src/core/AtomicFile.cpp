#include "core/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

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

std::mutex g_renameMutex;
RenameFunction g_renameOverride;

std::filesystem::path toFsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

bool syncHandle(QFile &file)
{
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#elif defined(Q_OS_WIN)
    return ::_commit(file.handle()) == 0;
#else
    Q_UNUSED(file);
    return true;
#endif
}

// Makes the rename itself durable.
void syncDirectoryOf(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

} // namespace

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
    std::filesystem::rename(toFsPath(from), toFsPath(to), ec);
    if (ec) {
        if (error)
            *error = QStringLiteral("rename %1 -> %2: %3").arg(from, to, QString::fromStdString(ec.message()));
        return false;
    }
    return true;
}

bool writeFileAtomically(const QString &path, const QString &tempPath, const QByteArray &bytes,
                         QString *error)
{
    auto fail = [error](const QString &what) {
        if (error)
            *error = what;
        return false;
    };

    QFile temp(tempPath);
    if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(QStringLiteral("open %1: %2").arg(tempPath, temp.errorString()));
    if (temp.write(bytes) != bytes.size()) {
        const QString why = temp.errorString();
        temp.close();
        return fail(QStringLiteral("write %1: %2").arg(tempPath, why));
    }
    if (!temp.flush() || !syncHandle(temp)) {
        const QString why = temp.errorString();
        temp.close();
        return fail(QStringLiteral("sync %1: %2").arg(tempPath, why));
    }
    temp.close();
    if (temp.error() != QFileDevice::NoError)
        return fail(QStringLiteral("close %1: %2").arg(tempPath, temp.errorString()));

    if (!replaceFile(tempPath, path, error))
        return false;
    syncDirectoryOf(path);
    return true;
}

void setRenameFunctionForTesting(RenameFunction rename)
{
    std::lock_guard lock(g_renameMutex);
    g_renameOverride = std::move(rename);
}
