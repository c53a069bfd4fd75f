/*
 * Holds the rules for recognising, naming, linking and re-encoding attachments. The functions keep
 * no state between calls beyond constant tables, and serve both the UI thread, which builds links,
 * and the pool threads, which re-encode. A format is judged in two ways: sniffImageFormat reads
 * the content, for clipboard bytes without a name, while isImageFileName looks at the name alone.
 */
#include "editor/AttachmentRules.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace {

// The magic is read as a C string, so it cannot contain a zero byte. An offset past the end gives
// an empty rest and no match.
bool startsWith(const QByteArray &bytes, qsizetype offset, const char *magic)
{
    return bytes.mid(offset).startsWith(QByteArray(magic));
}

} // namespace

QString sniffImageFormat(const QByteArray &bytes)
{
    // The minimum sizes can exceed the bytes compared: four bytes decide here, but shorter data
    // than eight is not taken for a PNG.
    if (bytes.size() >= 8 && startsWith(bytes, 0, "\x89PNG"))
        return QStringLiteral("png");
    if (bytes.size() >= 3 && startsWith(bytes, 0, "\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    if (bytes.size() >= 6 && startsWith(bytes, 0, "GIF8"))
        return QStringLiteral("gif");
    // Bytes 4 to 7 hold the RIFF chunk size, which varies, so they are skipped.
    if (bytes.size() >= 12 && startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP"))
        return QStringLiteral("webp");
    if (bytes.size() >= 2 && startsWith(bytes, 0, "BM"))
        return QStringLiteral("bmp");
    return QStringLiteral("png");
}

QString formatByteSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    // 1536 bytes give 1.5 and so "1.5 KB"; 33554432 bytes are 32768 KB, no longer below 1024, and
    // come out as "32.0 MB".
    const double kb = double(bytes) / 1024.0;
    if (kb < 1024)
        return QString::number(kb, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

bool isImageFileName(const QString &fileName)
{
    // Dropping the folders first keeps a dot in a folder name, as in "a.b/file", from being taken
    // for an extension.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    static const QStringList images = {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                       QStringLiteral(".gif"), QStringLiteral(".webp"), QStringLiteral(".bmp")};
    return images.contains(name.mid(dot).toLower());
}

QString attachmentLink(const QString &name, const QString &attachmentPath, bool image)
{
    static const QString prefix = QStringLiteral("attachment/");
    QString rest = attachmentPath;
    // "attachment/day/x.png" becomes "day/x.png" and gets the prefix back below. A path without
    // the prefix is used whole, so the link has it either way.
    if (const qsizetype at = rest.indexOf(prefix); at >= 0)
        rest.remove(at, prefix.size());
    return (image ? QStringLiteral("![") : QStringLiteral("[")) + escapeLinkText(name) +
           QStringLiteral("](attachment/") + rest + QStringLiteral(")\n");
}

QString escapeLinkText(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Unescaped, a bracket could end the link text early: "a[1].png" becomes "a\[1\].png".
        if (c == u'\\' || c == u'[' || c == u']') {
            out.append(u'\\');
            out.append(c);
        } else if (c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029)) {
            // A "\r\n" pair is one break.
            if (c == u'\r' && i + 1 < name.size() && name.at(i + 1) == u'\n')
                ++i;
            out.append(u' ');
        } else {
            out.append(c);
        }
    }
    return out;
}

std::optional<CompressedImage> compressImage(const ImageCompressRequest &request)
{
    const QByteArray bytes = request.bytes;  // own copy for the worker
    const QString extension = request.extension.toLower();
    // The read only proves that the data decodes; the original bytes are returned, so maxSide does
    // not apply to a GIF.
    if (extension == QStringLiteral("gif")) {
        QBuffer probe;
        probe.setData(bytes);
        QImageReader check(&probe);
        if (check.read().isNull())
            return std::nullopt;
        return CompressedImage{bytes, QStringLiteral("gif")};
    }

    QBuffer input;
    input.setData(bytes);
    // The reader detects the format from the content; the extension only chooses the output format
    // below.
    QImageReader reader(&input);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;

    const int maxSide = request.maxSide;
    if (maxSide > 0 && qMax(image.width(), image.height()) > maxSide) {
        // Scaling the longer side keeps the proportions: with a limit of 2048, 4000 x 1000 becomes
        // 2048 x 512 and 3000 x 4000 becomes 1536 x 2048. A limit of 0 or less turns scaling off.
        image = image.height() > image.width() ? image.scaledToHeight(maxSide, Qt::SmoothTransformation)
                                               : image.scaledToWidth(maxSide, Qt::SmoothTransformation);
    }

    // The default also takes in WebP, so the written extension can differ from the requested one,
    // and the caller must name the file by the returned one.
    QByteArray format = "png";
    QString written = QStringLiteral("png");
    // A negative value leaves the writer's own default quality in place.
    int quality = -1;
    if (extension == QStringLiteral("jpg") || extension == QStringLiteral("jpeg")) {
        format = "jpeg";
        written = QStringLiteral("jpg");
        quality = 100;
    } else if (extension == QStringLiteral("bmp")) {
        format = "bmp";
        written = QStringLiteral("bmp");
    } else if (extension == QStringLiteral("tif") || extension == QStringLiteral("tiff")) {
        format = "tiff";
        written = QStringLiteral("tif");
    }

    QByteArray out;
    QBuffer output(&out);
    if (!output.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&output, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return std::nullopt;
    output.close();
    return CompressedImage{out, written};
}
