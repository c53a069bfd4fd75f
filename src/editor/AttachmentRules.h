#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Size limits of the editor's attachment commands.
inline constexpr qint64 kMaxAttachmentBytes = 33554432;   // 32 MiB: never stored
inline constexpr qint64 kCompressQuestionBytes = 2097152; // 2 MiB: asks whether to re-encode
inline constexpr int kMaxImageSide = 2048;

// What the background worker re-encodes: the file's bytes, its lower-case extension without dot
// and the longest side allowed.
struct ImageCompressRequest
{
    QByteArray bytes;
    QString extension;
    int maxSide = kMaxImageSide;
};

// The encoded image and the format written: "jpg", "bmp", "gif", "tif" or "png".
struct CompressedImage
{
    QByteArray bytes;
    QString extension;
};

// "png", "jpg", "gif", "webp" or "bmp" by the leading bytes; "png" when nothing matches.
QString sniffImageFormat(const QByteArray &bytes);

// "512 B", "1.5 KB", "32.0 MB".
QString formatByteSize(qint64 bytes);

// A file name whose lower-cased extension is .png .jpg .jpeg .gif .webp or .bmp.
bool isImageFileName(const QString &fileName);

// The file name as link text: a backslash before each "\", "[" and "]"; each line break a blank.
QString escapeLinkText(const QString &name);

// "![name](attachment/rest)\n" for an image, "[name](attachment/rest)\n" otherwise; rest is the
// attachment path without its first "attachment/"; name is escaped.
QString attachmentLink(const QString &name, const QString &attachmentPath, bool image);

// Decodes the bytes (format detected), shrinks the longer side to maxSide when it is longer and
// encodes again by the request's extension: jpg/jpeg as JPEG at quality 100, bmp, tif/tiff as
// TIFF, anything else as PNG. GIF is given back unchanged (Qt writes no GIF, and a re-encode
// would drop its frames). None when decoding or encoding fails. Safe on any thread.
std::optional<CompressedImage> compressImage(const ImageCompressRequest &request);
