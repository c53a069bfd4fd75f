#include "support/PowerCutVfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace {

struct State
{
    sqlite3_vfs *real = nullptr;
    sqlite3_vfs vfs{};
    mutable std::mutex mutex;
    PowerCutVfs::Image image;
    std::function<void(const PowerCutVfs::Image &)> onSync;
};

State *g_state = nullptr;

struct File
{
    sqlite3_file base;
    sqlite3_file *real;
    QString path; // empty: not kept (temporary files, the -shm index)
};

sqlite3_file *realOf(sqlite3_file *file) { return reinterpret_cast<File *>(file)->real; }

QByteArray readWhole(sqlite3_file *real)
{
    sqlite3_int64 size = 0;
    if (real->pMethods->xFileSize(real, &size) != SQLITE_OK)
        throw std::runtime_error("file size");
    QByteArray bytes(qsizetype(size), '\0');
    if (size > 0 && real->pMethods->xRead(real, bytes.data(), int(size), 0) != SQLITE_OK)
        throw std::runtime_error("read");
    return bytes;
}

int xClose(sqlite3_file *file)
{
    File *f = reinterpret_cast<File *>(file);
    const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    f->path.~QString();
    return rc;
}
int xRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    return realOf(file)->pMethods->xRead(realOf(file), buffer, amount, offset);
}
int xWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    return realOf(file)->pMethods->xWrite(realOf(file), buffer, amount, offset);
}
int xTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    return realOf(file)->pMethods->xTruncate(realOf(file), size);
}
int xSync(sqlite3_file *file, int flags)
{
    File *f = reinterpret_cast<File *>(file);
    const int rc = f->real->pMethods->xSync(f->real, flags);
    if (rc != SQLITE_OK || f->path.isEmpty())
        return rc;
    PowerCutVfs::Image image;
    std::function<void(const PowerCutVfs::Image &)> onSync;
    {
        std::lock_guard lock(g_state->mutex);
        g_state->image.insert(f->path, readWhole(f->real));
        image = g_state->image;
        onSync = g_state->onSync;
    }
    if (onSync)
        onSync(image);
    return rc;
}
int xFileSize(sqlite3_file *file, sqlite3_int64 *size) { return realOf(file)->pMethods->xFileSize(realOf(file), size); }
int xLock(sqlite3_file *file, int level) { return realOf(file)->pMethods->xLock(realOf(file), level); }
int xUnlock(sqlite3_file *file, int level) { return realOf(file)->pMethods->xUnlock(realOf(file), level); }
int xCheckReservedLock(sqlite3_file *file, int *out)
{
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out);
}
int xFileControl(sqlite3_file *file, int op, void *arg)
{
    return realOf(file)->pMethods->xFileControl(realOf(file), op, arg);
}
int xSectorSize(sqlite3_file *file) { return realOf(file)->pMethods->xSectorSize(realOf(file)); }
int xDeviceCharacteristics(sqlite3_file *file)
{
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}
int xShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out)
{
    return realOf(file)->pMethods->xShmMap(realOf(file), region, size, extend, out);
}
int xShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, n, flags);
}
void xShmBarrier(sqlite3_file *file) { realOf(file)->pMethods->xShmBarrier(realOf(file)); }
int xShmUnmap(sqlite3_file *file, int deleteFlag) { return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag); }
// No memory-mapped reads: every read goes through xRead.
int xFetch(sqlite3_file *, sqlite3_int64, int, void **out)
{
    *out = nullptr;
    return SQLITE_OK;
}
int xUnfetch(sqlite3_file *, sqlite3_int64, void *) { return SQLITE_OK; }

const sqlite3_io_methods kMethods = {3,         xClose,       xRead,      xWrite,       xTruncate,
                                     xSync,     xFileSize,    xLock,      xUnlock,      xCheckReservedLock,
                                     xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock,
                                     xShmBarrier, xShmUnmap,  xFetch,     xUnfetch};

int vfsOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    File *f = reinterpret_cast<File *>(file);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    std::memset(f->real, 0, size_t(g_state->real->szOsFile));
    const int rc = g_state->real->xOpen(g_state->real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    new (&f->path) QString();
    const bool kept = name && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL));
    if (kept) {
        f->path = QFileInfo(QString::fromUtf8(name)).absoluteFilePath();
        std::lock_guard lock(g_state->mutex);
        // A file found at its first open counts as on the disk already.
        if (!g_state->image.contains(f->path))
            g_state->image.insert(f->path, readWhole(f->real));
    }
    f->base.pMethods = &kMethods;
    return rc;
}

int vfsDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    const int rc = g_state->real->xDelete(g_state->real, name, syncDir);
    if (rc == SQLITE_OK) {
        std::lock_guard lock(g_state->mutex);
        g_state->image.remove(QFileInfo(QString::fromUtf8(name)).absoluteFilePath());
    }
    return rc;
}
int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return g_state->real->xAccess(g_state->real, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
{
    return g_state->real->xFullPathname(g_state->real, name, n, out);
}
void *vfsDlOpen(sqlite3_vfs *, const char *name) { return g_state->real->xDlOpen(g_state->real, name); }
void vfsDlError(sqlite3_vfs *, int n, char *out) { g_state->real->xDlError(g_state->real, n, out); }
void (*vfsDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return g_state->real->xDlSym(g_state->real, handle, symbol);
}
void vfsDlClose(sqlite3_vfs *, void *handle) { g_state->real->xDlClose(g_state->real, handle); }
int vfsRandomness(sqlite3_vfs *, int n, char *out) { return g_state->real->xRandomness(g_state->real, n, out); }
int vfsSleep(sqlite3_vfs *, int micros) { return g_state->real->xSleep(g_state->real, micros); }
int vfsCurrentTime(sqlite3_vfs *, double *out) { return g_state->real->xCurrentTime(g_state->real, out); }
int vfsGetLastError(sqlite3_vfs *, int n, char *out) { return g_state->real->xGetLastError(g_state->real, n, out); }
int vfsCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return g_state->real->xCurrentTimeInt64(g_state->real, out);
}

} // namespace

PowerCutVfs::PowerCutVfs()
{
    if (g_state)
        throw std::logic_error("one PowerCutVfs at a time");
    g_state = new State;
    g_state->real = sqlite3_vfs_find(nullptr);
    sqlite3_vfs &vfs = g_state->vfs;
    vfs.iVersion = 2;
    vfs.szOsFile = int(sizeof(File)) + g_state->real->szOsFile;
    vfs.mxPathname = g_state->real->mxPathname;
    vfs.zName = "power_cut";
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = vfsDlOpen;
    vfs.xDlError = vfsDlError;
    vfs.xDlSym = vfsDlSym;
    vfs.xDlClose = vfsDlClose;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsGetLastError;
    vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    sqlite3_vfs_register(&vfs, 1);
}

PowerCutVfs::~PowerCutVfs()
{
    sqlite3_vfs_unregister(&g_state->vfs);
    delete g_state;
    g_state = nullptr;
}

PowerCutVfs::Image PowerCutVfs::image() const
{
    std::lock_guard lock(g_state->mutex);
    return g_state->image;
}

void PowerCutVfs::setOnSync(std::function<void(const Image &)> onSync)
{
    std::lock_guard lock(g_state->mutex);
    g_state->onSync = std::move(onSync);
}

void PowerCutVfs::restore(const Image &image, const QString &originalDir, const QString &targetDir)
{
    const QString from = QFileInfo(originalDir).absoluteFilePath() + u'/';
    QDir().mkpath(targetDir);
    for (auto it = image.begin(); it != image.end(); ++it) {
        if (!it.key().startsWith(from))
            continue;
        QFile out(QDir(targetDir).filePath(it.key().mid(from.size())));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(it.value()) != it.value().size())
            throw std::runtime_error("restore " + out.fileName().toStdString());
    }
}
