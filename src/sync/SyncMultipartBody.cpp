#include "sync/SyncMultipartBody.h"

#include "sync/RequestBodyDevice.h"
#include "sync/SyncException.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

QByteArray quotedMultipartParameter(const QString &value)
{
    QByteArray out;
    for (char c : value.toUtf8()) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            out += '_';
        else
            out += c;
    }
    return out;
}

SyncMultipartBody buildMultipartUpload(const QString &localFile, const QString &sha256Hex)
{
    auto file = std::make_unique<QFile>(localFile);
    if (!file->open(QIODevice::ReadOnly))
        throw SyncException(QStringLiteral("无法读取本地附件文件: ") + QFileInfo(localFile).fileName());
    const QByteArray boundary = "zelvo-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16)
        + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    SyncMultipartBody out;
    out.body = std::make_unique<RequestBodyDevice>();
    out.body->appendBytes("--" + boundary + "\r\nContent-Disposition: form-data; name=\"sha256\"\r\n\r\n"
                          + sha256Hex.toUtf8() + "\r\n--" + boundary
                          + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\""
                          + quotedMultipartParameter(QFileInfo(localFile).fileName())
                          + "\"\r\nContent-Type: application/octet-stream\r\n\r\n");
    out.body->appendFile(std::move(file));
    out.body->appendBytes("\r\n--" + boundary + "--\r\n");
    out.contentType = "multipart/form-data; boundary=" + boundary;
    return out;
}
