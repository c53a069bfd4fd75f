/*
 * Feeds a file through SHA-256 piece by piece, so the memory needed does not grow with the file's
 * size.
 */
#include "sync/FileSha256.h"

#include "sync/Sha256.h"
#include "sync/SyncException.h"

#include <QFile>
#include <QFileInfo>

QString fileSha256Hex(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw SyncException(QStringLiteral("无法读取本地附件文件: ") + QFileInfo(file).fileName());
    Sha256 hash;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            throw SyncException(QStringLiteral("无法读取本地附件文件: ") + QFileInfo(file).fileName());
        if (n == 0)
            break;
        // Only the n bytes just read count; after a short read the buffer still holds older bytes
        // behind them.
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    return hash.hexDigest();
}

