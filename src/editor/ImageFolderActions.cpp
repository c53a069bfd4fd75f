#include "editor/ImageFolderActions.h"

#include "core/ServiceRegistry.h"
#include "core/StorageService.h"
#include "core/Routes.h"
#include "store/AppException.h"

#include <QDebug>
#include <QFileInfo>

#include <exception>

namespace ImageFolderActions {

SaveOutcome saveToImageFolder(ServiceRegistry &registry, const QString &imageFile)
{
    const QString failed = QStringLiteral("导出失败");
    try {
        StorageService &storage = registry.find<StorageService>();
        // The viewer shows attachment files only; one reached through a link leading out of the
        // attachment folder is not copied anywhere.
        if (QFileInfo(imageFile).isFile() && !storage.isAttachmentFile(imageFile))
            throw StorageException(QStringLiteral("图片不在附件目录内，未保存"));
        const QString copy = storage.copyImageToImageFolder(imageFile);
        return {true, QStringLiteral("已导出"), QStringLiteral("图片已保存到 image 目录：\n") + copy, copy};
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Image export failed: ") + errorDetail(std::current_exception());
        return {false, failed, errorMessage(std::current_exception()), {}};
    }
}

bool openNote(ServiceRegistry &registry, const std::optional<QString> &noteId,
              const std::function<void()> &closeViewer)
{
    if (!noteId)
        return false;
    Navigator *navigator = registry.tryFind<Navigator>();
    if (closeViewer)
        closeViewer();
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
