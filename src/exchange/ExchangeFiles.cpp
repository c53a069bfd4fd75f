/*
 * Small stateless file helpers for the exchange runs. Reading a file and making a folder fail by
 * throwing with the path in the message, while a failed time change is only a false result the
 * caller can pass over.
 */
#include "exchange/ExchangeFiles.h"

#include "core/AtomicFile.h"
#include "core/PlatformPaths.h"
#include "exchange/ExchangeExceptions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

QString tempPathBeside(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // 64 random bits make at most 16 hex digits, so the name is never longer than 24 characters.
    return folder + QStringLiteral("/.zx-") + QString::number(QRandomGenerator::system()->generate64(), 16)
        + QStringLiteral(".tmp");
}

QByteArray readWholeFile(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw ExportException(QStringLiteral("无法读取 ") + path + QStringLiteral("：") + in.errorString());
    QByteArray bytes = in.readAll();
    // readAll has no failure result of its own: a read that breaks off just returns fewer bytes,
    // so the error state decides.
    if (in.error() != QFileDevice::NoError)
        throw ExportException(QStringLiteral("无法读取 ") + path + QStringLiteral("：") + in.errorString());
    return bytes;
}

void makeFolder(const QString &folder)
{
    try {
        // Each new folder is synced into its parent.
        makeDirectories(folder);
    } catch (const std::exception &) {
        throw ExportException(QStringLiteral("无法创建目录：") + folder);
    }
}

bool setModifiedTime(const QString &path, qint64 msecsSinceEpoch)
{
    QFile file(path);
    // setFileTime needs an open file; this mode opens it without cutting its content.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    return file.setFileTime(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch), QFileDevice::FileModificationTime);
}
