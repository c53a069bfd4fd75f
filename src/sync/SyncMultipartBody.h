#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class RequestBodyDevice;

// The multipart form of an attachment upload: the field "sha256" and the file as the part
// "file" (its base name as the file name, application/octet-stream), the file streamed.
struct SyncMultipartBody
{
    std::unique_ptr<RequestBodyDevice> body;
    QByteArray contentType; // "multipart/form-data; boundary=..."
};

// Opens the file; throws SyncException "无法读取本地附件文件: <name>" when it cannot.
SyncMultipartBody buildMultipartUpload(const QString &localFile, const QString &sha256Hex);

// A percent-escaped value for a quoted multipart parameter (as browsers write file names).
QByteArray quotedMultipartParameter(const QString &value);
