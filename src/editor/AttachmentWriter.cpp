/*
 * Writes attachments into the day directory under the attachment folder and returns the relative
 * path used in links and in the database. prepare does the work that needs StorageService;
 * storeFile and storeBytes then use only the directories kept in the writer, which lets them run
 * on a pool thread. storeFile reads and perhaps re-encodes a file, then hands the bytes to
 * storeBytes. Failures leave as StorageException.
 */
#include "editor/AttachmentWriter.h"

#include "core/AtomicFile.h"
#include "core/ConfigService.h"
#include "core/Os.h"
#include "core/RealPathConfinement.h"
#include "core/StorageService.h"
#include "store/AppException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Permissions come before the directories, since creating these may depend on them. All-files
// access is requested only for a public base path that does not have it yet.
AttachmentWriter AttachmentWriter::prepare(StorageService &storage, const QDateTime &date)
{
    if (currentOs() == Os::Android) {
        storage.ensureStoragePermission();
        const QString base = storage.config().getString({QStringLiteral("storage"), QStringLiteral("base_path")});
        if (isAndroidPublicPath(base) && !storage.hasAllFilesAccess())
            storage.ensureAllFilesAccess();
    }
    storage.ensureDirectories();
    return AttachmentWriter(storage.attachmentDirectory(), storage.attachmentDirFor(date), attachmentDayDirectory(date));
}

// The dot is kept, while compressImage and sniffImageFormat give extensions without one, so
// storeBytes receives both forms.
QString fileExtensionOf(const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 ? name.mid(dot) : QString();
}

QString AttachmentWriter::storeBytes(const QByteArray &bytes, const QString &extension) const
{
    // The name holds only hex digits, "." and a checked extension: it stays in the day directory.
    const QString name = attachmentFileName(bytes, extension);
    const QString file = m_dayDirectory + u'/' + name;
    const auto fail = [&](const QString &reason) {
        throw StorageException(QStringLiteral("无法写入附件 ") + file + QStringLiteral("：") + reason);
    };
    // A linked folder or file on the way must not carry the write out of the attachment folder.
    if (!staysInsideRealFolder(file, m_attachmentDirectory))
        fail(QStringLiteral("路径指向附件目录之外"));
    // Runs after the containment check, so a path leading outside creates no folder there.
    if (!QDir().mkpath(m_dayDirectory) || !QFileInfo(m_dayDirectory).isDir())
        fail(QStringLiteral("无法创建目录 ") + m_dayDirectory);
    QString error;
    if (!writeFileAtomically(file, bytes, FileAccess::defaults, &error))
        fail(error);
    // Relative and with forward slashes, so it does not depend on where the attachment folder
    // lies.
    return QStringLiteral("attachment/") + m_dayName + u'/' + name;
}

AttachmentWriter::Stored AttachmentWriter::storeFile(const QString &file, bool compress) const
{
    const auto unreadable = [&](const QString &reason) {
        throw StorageException(QStringLiteral("无法读取文件 ") + file + QStringLiteral("：") + reason);
    };
    const QFileInfo info(file);
    // A directory, a pipe or a device is no attachment (and a pipe would block the read).
    if (!info.isFile())
        unreadable(QStringLiteral("不是普通文件"));
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        unreadable(in.errorString());
    // One byte more than the limit is enough to notice a file that is too large, even one that
    // grew since the caller checked it, without reading it whole.
    const QByteArray bytes = in.read(kMaxAttachmentBytes + 1);
    // A failed read can still return some bytes, so the error is checked before they are used.
    if (in.error() != QFileDevice::NoError)
        unreadable(in.errorString());
    if (bytes.size() > kMaxAttachmentBytes)
        unreadable(QStringLiteral("文件超过 ") + formatByteSize(kMaxAttachmentBytes));

    Stored stored;
    if (compress) {
        ImageCompressRequest request;
        request.bytes = bytes;
        request.extension = info.suffix().toLower();
        // On success the stored path and size describe the re-encoded image, not the source file.
        if (const std::optional<CompressedImage> image = compressImage(request)) {
            try {
                stored.path = storeBytes(image->bytes, image->extension);
                stored.size = image->bytes.size();
                return stored;
            } catch (const StorageException &) {
                // Falls back to the unchanged file below.
            }
        }
        // Set when re-encoding gave nothing and also when its result could not be stored;
        // insertBatch counts these files.
        stored.compressFailed = true;
    }
    // Not guarded: if the unchanged file cannot be stored either, the exception reaches the
    // caller.
    stored.path = storeBytes(bytes, fileExtensionOf(file));
    stored.size = bytes.size();
    return stored;
}
