#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The system clipboard as the editor's paste reads it. Each read may throw; the callers log and
// go on.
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
