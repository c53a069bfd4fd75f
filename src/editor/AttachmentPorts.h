#pragma once

#include "core/AttachmentClipboard.h"
#include "core/AttachmentPicker.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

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
