#pragma once

#include "core/AttachmentClipboard.h"

class QMimeData;

// The toolkit's clipboard: an image as PNG bytes (the bytes as they are when the clipboard holds
// an encoded image), the local files of its URL list and its plain text. UI thread only.
class QtAttachmentClipboard : public AttachmentClipboard
{
public:
    std::optional<QByteArray> readImage() override;
    QStringList readFiles() override;
    std::optional<QString> readText() override;

    // The same reads on any mime data.
    static std::optional<QByteArray> imageOf(const QMimeData *data);
    static QStringList filesOf(const QMimeData *data);
};
