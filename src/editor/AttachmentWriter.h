#pragma once

#include "editor/AttachmentRules.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class StorageService;

// Where the attachments of one date go, settled on the UI thread (permissions, the storage
// directories, the day directory); the reading, hashing and writing below run on any thread, so
// that a large file never holds up the window. The files land exactly where
// StorageService::storeAttachmentBytes puts them.
class AttachmentWriter
{
public:
    // UI thread; throws StorageException when the storage directories cannot be made.
    static AttachmentWriter prepare(StorageService &storage, const QDateTime &date);

    // What one file became.
    struct Stored
    {
        QString path;      // "attachment/<day>/<name>"
        qint64 size = 0;   // the bytes written
        bool compressFailed = false;
    };

    // Writes the bytes under their content-addressed name; gives the attachment path. Throws
    // StorageException.
    QString storeBytes(const QByteArray &bytes, const QString &extension) const;
    // Reads the regular file (at most kMaxAttachmentBytes) and stores it under its own extension,
    // or re-encoded first when compress is set (the unchanged bytes when that fails). Throws
    // StorageException.
    Stored storeFile(const QString &file, bool compress) const;

    const QString &dayDirectory() const { return m_dayDirectory; }

private:
    AttachmentWriter(QString attachmentDirectory, QString dayDirectory, QString dayName)
        : m_attachmentDirectory(std::move(attachmentDirectory)), m_dayDirectory(std::move(dayDirectory)),
          m_dayName(std::move(dayName))
    {
    }

    QString m_attachmentDirectory;  // absolute
    QString m_dayDirectory;  // absolute
    QString m_dayName;       // "3_5"
};

// The part of the base name from its last "." on; empty without one.
QString fileExtensionOf(const QString &file);
