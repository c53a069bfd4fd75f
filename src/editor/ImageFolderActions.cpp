/*
 * Exports a viewed image and jumps from the viewer to a note. An export first resolves its folders
 * on the calling thread, then hands plain paths to a worker, so the registry is not touched there.
 * Exceptions at either stage are turned into a SaveOutcome by the same helper, which lets callers
 * handle one result type.
 */
#include "editor/ImageFolderActions.h"

#include "core/RealPathConfinement.h"
#include "core/ServiceRegistry.h"
#include "core/StorageService.h"
#include "core/Routes.h"
#include "store/AppException.h"
#include "store/ReadyFuture.h"

#include <QDebug>
#include <QFileInfo>
#include <QtConcurrent>

#include <exception>

namespace ImageFolderActions {

namespace {

SaveOutcome failure(std::exception_ptr error)
{
    qWarning().noquote() << QStringLiteral("Image export failed: ") + errorDetail(error);
    return {false, QStringLiteral("导出失败"), errorMessage(error), {}};
}

SaveOutcome copyInto(const QString &imageFile, const QString &attachments, const QString &folder)
{
    // Exceptions end here, so the worker's future delivers a failed outcome instead of throwing
    // when its result is read.
    try {
        // The viewer shows attachment files only; one reached through a link leading out of the
        // attachment folder is not copied anywhere.
        if (QFileInfo(imageFile).isFile() && !staysInsideRealFolder(imageFile, attachments))
            throw StorageException(QStringLiteral("图片不在附件目录内，未保存"));
        const QString copy = StorageService::copyImageIntoFolder(imageFile, folder);
        return {true, QStringLiteral("已导出"), QStringLiteral("图片已保存到 image 目录：\n") + copy, copy};
    } catch (...) {
        return failure(std::current_exception());
    }
}

} // namespace

QFuture<SaveOutcome> saveToImageFolder(ServiceRegistry &registry, const QString &imageFile)
{
    QString attachments;
    QString folder;
    try {
        StorageService &storage = registry.find<StorageService>();
        attachments = storage.attachmentDirectory();
        folder = storage.imageFolder();
    } catch (...) {
        // No worker is started when the folders cannot be determined; the caller gets an already
        // finished future.
        return readyFuture(failure(std::current_exception()));
    }
    return QtConcurrent::run(copyInto, imageFile, attachments, folder);
}

bool openNote(ServiceRegistry &registry, const std::optional<QString> &noteId,
              const std::function<void()> &closeViewer)
{
    if (!noteId)
        return false;
    Navigator *navigator = registry.tryFind<Navigator>();
    if (closeViewer)
        closeViewer();
    // The viewer has been closed by now, so false here does not mean that nothing happened.
    if (!navigator) {
        qWarning().noquote() << "Image viewer: no navigator";
        return false;
    }
    EditRouteArgs args;
    args.id = *noteId;
    navigator->pushNamed(Routes::diaryEdit, args.toMap());
    return true;
}

} // namespace ImageFolderActions
