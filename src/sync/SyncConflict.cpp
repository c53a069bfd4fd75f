/*
 * Formats one note conflict as three log lines: phase, type and id first, then the title and
 * version of each side.
 */
#include "sync/SyncConflict.h"

QStringList SyncConflict::toLogLines() const
{
    return {
        QStringLiteral("[冲突][") + phase + QStringLiteral("] ") + itemType + QStringLiteral(" uuid=") + id,
        QStringLiteral("  本地: title=\"") + localTitle + QStringLiteral("\" version=") + QString::number(localVersion),
        QStringLiteral("  服务器: title=\"") + serverTitle + QStringLiteral("\" version=")
            + QString::number(serverVersion),
    };
}
