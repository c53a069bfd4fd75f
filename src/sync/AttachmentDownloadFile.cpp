/*
 * Streams one downloaded attachment into a temporary file and hashes it on the way. begin opens
 * the writer, write feeds each chunk to the hash and then to the writer, and commit puts the
 * finished file in place. The destructor calls discard unless a commit has succeeded.
 */
#include "sync/AttachmentDownloadFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

AttachmentDownloadFile::AttachmentDownloadFile(QString target) : m_target(std::move(target)) {}

AttachmentDownloadFile::~AttachmentDownloadFile()
{
    if (!m_committed)
        discard();
}

bool AttachmentDownloadFile::begin(QString *error)
{
    const QString dir = QFileInfo(m_target).absolutePath();
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("无法创建目录 ") + dir;
        return false;
    }
    m_writer = std::make_unique<AtomicFileWriter>(m_target, tempPath(), FileAccess::defaults);
    if (!m_writer->open(error)) {
        m_writer.reset();
        return false;
    }
    return true;
}

bool AttachmentDownloadFile::write(const QByteArray &bytes, QString *error)
{
    if (!m_writer) {
        if (error)
            *error = QStringLiteral("下载文件未打开");
        return false;
    }
    m_hash.addData(bytes);
    m_written += bytes.size();
    return m_writer->write(bytes, error);
}

QString AttachmentDownloadFile::digestHex() const
{
    return m_hash.hexDigest();
}

bool AttachmentDownloadFile::commit(QString *error)
{
    if (!m_writer && !begin(error)) // an empty body never opened the file
        return false;
    // A failed commit keeps the writer, so a later discard still removes the temporary file.
    if (!m_writer->commit(error))
        return false;
    m_committed = true;
    m_writer.reset();
    return true;
}

void AttachmentDownloadFile::discard()
{
    // Without a writer nothing is removed, so discard does nothing after a successful commit.
    if (m_writer) {
        m_writer.reset();
        QFile::remove(tempPath());
    }
}
