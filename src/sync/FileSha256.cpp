#include "sync/FileSha256.h"

#include "sync/SyncException.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

QString fileSha256Hex(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw SyncException(QStringLiteral("无法读取本地附件文件: ") + QFileInfo(file).fileName());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            throw SyncException(QStringLiteral("无法读取本地附件文件: ") + QFileInfo(file).fileName());
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString sha256HexOfBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
