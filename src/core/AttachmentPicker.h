#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

// The platform's file pickers for the editor's attachment commands. None when cancelled.
class AttachmentPicker
{
public:
    virtual ~AttachmentPicker() = default;
    // Multiple selection, no type filter.
    virtual QFuture<std::optional<QStringList>> pickFiles() = 0;
    // Multiple selection of images.
    virtual QFuture<std::optional<QStringList>> pickImages() = 0;
};
