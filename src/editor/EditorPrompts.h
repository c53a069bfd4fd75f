#pragma once

#include "core/UnsavedCloseChoice.h"
#include "store/Records.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The dialogs the editor asks the page for. Unset prompts answer "cancelled".
struct EditorPrompts
{
    // A question with "取消" and "确定" (filled); true for "确定".
    std::function<QFuture<bool>(const QString &title, const QString &message)> confirm;
    // The tag picker over all tags with the ids of the note's tags checked; the checked ids, or
    // none when cancelled.
    std::function<QFuture<std::optional<QStringList>>(const QList<Tag> &tags, const QStringList &selectedIds)>
        pickTags;
    // The note could not be saved as the window closes (message: why); cancelled keeps it open.
    std::function<QFuture<UnsavedCloseChoice>(const QString &message)> askUnsavedClose;
};
