#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

class EditorPage;

// The editor page's actions that live beyond the editor's libraries (the single-note export and
// read-back, the image viewer); main fills them in. An empty member does nothing.
struct EditorScreenActions
{
    // The tools panel's "导出" and "导入".
    std::function<QFuture<void>(EditorPage &page)> exportNote;
    std::function<QFuture<void>(EditorPage &page)> importExportedCopy;
    // An image activated in the preview: its file and the id of the open note.
    std::function<void(EditorPage &page, const QString &file, const std::optional<QString> &noteId)> openImage;
};
