#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// The files of one export, written as temporary files beside their targets and put in place
// together: commit syncs every temporary file once, then renames each over its target, then syncs
// the folders the renames changed. Until then every target holds its old bytes, and a power cut
// can never leave an empty or half-written file in place of an old one. Each write names its
// owner (a note), so that a failed rename can be charged to the notes that wrote the file.
// Any thread, one call at a time; errors throw ExportException with the reason.
class StagedFiles
{
public:
    struct Failure
    {
        QString path;
        QString error;
        QList<int> owners;
    };

    StagedFiles() = default;
    ~StagedFiles(); // removes the temporary files of a run that was not committed
    StagedFiles(const StagedFiles &) = delete;
    StagedFiles &operator=(const StagedFiles &) = delete;

    // Whether path will be written by commit.
    bool isStaged(const QString &path) const;
    // The bytes as the whole new content of path, replacing what was staged for it.
    void write(const QString &path, const QByteArray &bytes, int owner);
    // The bytes after what was staged for path, else after the bytes of the file at path.
    void append(const QString &path, const QByteArray &bytes, int owner);
    // The source file's bytes as the new content of path.
    void copy(const QString &source, const QString &path, int owner);
    // The staged file's modification time (kept by the rename); false when it cannot be set.
    bool setModifiedTime(const QString &path, qint64 msecsSinceEpoch);

    // One sync of the temporary files (of the file system holding syncPath), the renames, then a
    // sync of each folder renamed into. A failed sync throws before anything is renamed; each
    // failed rename is given back and its target keeps its old bytes. Nothing is staged after.
    QList<Failure> commit(const QString &syncPath);

private:
    struct Entry
    {
        QString temp;  // empty when its write failed
        QString error; // why, then
        QList<int> owners;
    };

    Entry &stageNew(const QString &path, int owner);
    // A fresh temporary file for entry filled by writeAll; on failure it is removed and the
    // entry keeps the reason.
    void fill(Entry &entry, const QString &path, const std::function<void(QFile &)> &writeAll);
    void removeTemporaries();

    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
    QStringList m_order; // targets in the order first staged
};
