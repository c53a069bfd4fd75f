#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

class ServiceRegistry;

// The actions of the image viewer: a copy of the shown image into the image folder under the
// storage root, and the jump to the note that links the image.
namespace ImageFolderActions {

struct SaveOutcome
{
    bool ok = false;
    QString title;   // "已导出" or "导出失败"
    QString message; // the copy's path, or the failure's text
    QString copyPath;
};

// Copies the file into the image folder of the registry's StorageService: the folder is found on
// the calling (UI) thread, the file is checked and copied on a worker. The future never fails.
QFuture<SaveOutcome> saveToImageFolder(ServiceRegistry &registry, const QString &imageFile);

// With a note id: closes the viewer, then opens "/diary/edit" with {"id": noteId} through the
// registry's Navigator; true when it did so. Without a note id nothing happens.
bool openNote(ServiceRegistry &registry, const std::optional<QString> &noteId,
              const std::function<void()> &closeViewer);

} // namespace ImageFolderActions
