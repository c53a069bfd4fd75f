#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The file pickers the editor page provides. None when cancelled.
class AttachmentPicker
{
public:
    virtual ~AttachmentPicker() = default;
    // Multiple selection, no type filter.
    virtual QFuture<std::optional<QStringList>> pickFiles() = 0;
    // Multiple selection of images.
    virtual QFuture<std::optional<QStringList>> pickImages() = 0;
};

// The system clipboard. Each read may throw; the callers log and go on.
class AttachmentClipboard
{
public:
    virtual ~AttachmentClipboard() = default;
    // The clipboard's image encoded as a file, or none.
    virtual std::optional<QByteArray> readImage() = 0;
    // The local file paths on the clipboard; empty when none.
    virtual QStringList readFiles() = 0;
    // The plain text, or none.
    virtual std::optional<QString> readText() = 0;
};

// A platform method channel with the standard codec whose reply is a byte array or null.
class AttachmentMethodChannel
{
public:
    virtual ~AttachmentMethodChannel() = default;
    virtual std::optional<QByteArray> invokeBytes(const QString &channel, const QString &method) = 0;
};

inline const QString kClipboardChannel = QStringLiteral("com.zelvonotes/clipboard");
inline const QString kClipboardImageMethod = QStringLiteral("getClipboardImage");

// The page's dialogs for the image commands. Unset functions behave as without a screen: the
// question answers none, the progress row shows nothing.
struct AttachmentDialogs
{
    // true: compress, false: insert unchanged, none: cancel.
    std::function<QFuture<std::optional<bool>>(int count)> askCompressImages;
    std::function<void(const QString &message)> showImageProgress;
    std::function<void()> hideImageProgress;
};
