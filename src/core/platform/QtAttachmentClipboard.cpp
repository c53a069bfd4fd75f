/*
 * Converts clipboard content to PNG bytes, local paths or text. The instance methods fetch the
 * current mime data and the static ones convert it. Missing content gives an empty answer, while a
 * missing clipboard or a failed encoding throws.
 */
#include "core/platform/QtAttachmentClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <stdexcept>

namespace {

// The returned data belongs to the clipboard: read it at once and do not delete or keep it. It may
// be null, which the callers check.
const QMimeData *clipboardData()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw std::runtime_error("no clipboard");
    return clipboard->mimeData(QClipboard::Clipboard);
}

} // namespace

std::optional<QByteArray> QtAttachmentClipboard::imageOf(const QMimeData *data)
{
    if (!data)
        return std::nullopt;
    // An encoded image as the source put it: no decode and encode round.
    const QByteArray png = data->data(QStringLiteral("image/png"));
    // Without PNG bytes, a decoded image in the clipboard is encoded as PNG below, so callers get
    // one format either way.
    if (!png.isEmpty())
        return png;
    if (!data->hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("the clipboard image could not be encoded");
    return bytes;
}

QStringList QtAttachmentClipboard::filesOf(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    // One local file and one web address in the list give a single path; the web address is
    // dropped.
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url.toLocalFile());
    }
    return files;
}

std::optional<QByteArray> QtAttachmentClipboard::readImage()
{
    return imageOf(clipboardData());
}

QStringList QtAttachmentClipboard::readFiles()
{
    return filesOf(clipboardData());
}

std::optional<QString> QtAttachmentClipboard::readText()
{
    const QMimeData *data = clipboardData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}
