#pragma once

#include "core/AtomicFile.h"
#include "sync/Sha256.h"
#include "sync/SyncBodySink.h"

#include <QString>

#include <memory>

// A downloaded attachment on its way to disk: the body streams into target + ".downloading"
// while its SHA-256 is computed; only commit puts it in place of target (flush, sync, one
// rename), discard removes the temporary file and leaves target as it was.
class AttachmentDownloadFile : public SyncBodySink
{
public:
    explicit AttachmentDownloadFile(QString target);
    ~AttachmentDownloadFile() override;

    QString target() const { return m_target; }
    QString tempPath() const { return m_target + QStringLiteral(".downloading"); }

    // Creates the target's directory and opens the temporary file.
    bool begin(QString *error) override;
    bool write(const QByteArray &bytes, QString *error) override;

    qint64 written() const { return m_written; }
    // Lower-case hex SHA-256 of the bytes written so far.
    QString digestHex() const;
    // Blocking (flush and fsync): run it off the UI thread for large files.
    bool commit(QString *error);
    void discard();

private:
    QString m_target;
    std::unique_ptr<AtomicFileWriter> m_writer;
    Sha256 m_hash;
    qint64 m_written = 0;
    bool m_committed = false;
};
