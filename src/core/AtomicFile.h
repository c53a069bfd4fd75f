#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

// Who may read a file written here: its owner only, or whoever the process's defaults (umask)
// allow, as for a file the user keeps (attachments, saved images).
enum class FileAccess { ownerOnly, defaults };

// When a written file reaches the disk: synced before its rename, or later, once for a whole batch of
// files, by syncFileSystemOf (the rename still replaces the old file whole).
enum class FileSync { beforeRename, deferred };

// Whole-file replacement: the bytes go to a temporary file beside path, are flushed and synced
// to disk, and then one rename puts them in place of path; the directory is synced after the
// rename. The old file stays whole until the rename succeeds. Errors are descriptions (never the
// content).
class AtomicFileWriter
{
public:
    // An empty tempPath takes a fresh name beside path (never an existing file); that temporary
    // file is removed when the write does not complete. A given tempPath is left as it is on
    // failure (a caller may recover from it).
    explicit AtomicFileWriter(QString path, QString tempPath = QString(), FileAccess access = FileAccess::ownerOnly,
                              FileSync sync = FileSync::beforeRename);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    bool open(QString *error);
    bool write(const QByteArray &bytes, QString *error);
    // Flush, sync, close, rename into place.
    bool commit(QString *error);

private:
    bool fail(QString *error, const QString &what);

    QString m_path;
    QString m_tempPath;
    bool m_ownTemp;
    FileAccess m_access;
    FileSync m_sync;
    QFile m_temp;
    bool m_committed = false;
};

// The bytes in place of path through tempPath (owner-only); false with a description in *error.
bool writeFileAtomically(const QString &path, const QString &tempPath, const QByteArray &bytes,
                         QString *error, FileSync sync = FileSync::beforeRename);
// The bytes in place of path through a fresh temporary file beside it.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, FileAccess access, QString *error);
// The source file's bytes, streamed, in place of target through a fresh temporary file.
bool copyFileAtomically(const QString &source, const QString &target, FileAccess access, QString *error);

// The files' bytes reach the disk: one sync of the file system holding folder where there is one
// (Linux), else each file synced; false with a description in *error.
bool syncFiles(const QStringList &files, const QString &folder, QString *error);

// Everything written so far to the file system that holds path reaches the disk (the end of a
// batch written with FileSync::deferred); false with a description in *error.
bool syncFileSystemOf(const QString &path, QString *error);

// The folder's entries (a rename, a new file or folder in it) reach the disk; false when the
// folder cannot be opened or synced. Nothing to do where folders cannot be synced.
bool syncDirectory(const QString &directory);

// Renames from over to, replacing to; gives false with a description in *error.
bool replaceFile(const QString &from, const QString &to, QString *error);

// Replaces the rename step of the writes above; an empty function restores the real one.
using RenameFunction = std::function<bool(const QString &from, const QString &to, QString *error)>;
void setRenameFunctionForTesting(RenameFunction rename);

// What reached the disk, in order: a file's bytes, a folder's entries, or everything on the file
// system holding a path. Seen by an observer that tests install; an empty function removes it.
enum class SyncKind { file, directory, fileSystem };
using SyncObserver = std::function<void(SyncKind kind, const QString &path)>;
void setSyncObserverForTesting(SyncObserver observer);
