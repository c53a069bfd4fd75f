#pragma once

#include <QByteArray>
#include <QString>

// SHA-256 of the file's bytes, read as a stream, as 64 lower-case hex digits; throws
// SyncException "无法读取本地附件文件: <name>" when the file cannot be read.
QString fileSha256Hex(const QString &file);
