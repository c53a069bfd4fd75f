#pragma once

#include "core/PlatformPaths.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// ---- How attachment files are named and found ----

// The first 16 lower-case hex digits of the MD5 digest.
QString md5Prefix16(const QByteArray &bytes);
// md5Prefix16 + "." + the extension without its first "." and in lower case; "bin" when that is
// empty or holds anything but letters, digits, "_", "-" and inner dots.
QString attachmentFileName(const QByteArray &bytes, const QString &extension);
// Month and day of the local date, without leading zeros: "3_5".
QString attachmentDayDirectory(const QDateTime &date);
// The link path of the bytes stored on that date: "attachment/<day>/<name>".
QString attachmentLinkPath(const QByteArray &bytes, const QString &extension, const QDateTime &date);

// The file under the attachment directory that a link path "attachment/..." names (with the
// platform's rules of style); none for a path that is not a plain relative path below
// "attachment/" ("..", ".", empty segments, roots, drive letters, ":", NUL and control
// characters, names Windows cannot hold).
std::optional<QString> attachmentFileUnder(const QString &linkPath, const QString &attachmentDir, PathStyle style);
