/*
 * Turns a status into fixed text; a value outside the enum falls past the switch and gives a null
 * QString.
 */
#include "sync/SyncStatus.h"

QString syncStatusName(SyncStatus status)
{
    switch (status) {
    case SyncStatus::idle: return QStringLiteral("SyncStatus.idle");
    case SyncStatus::running: return QStringLiteral("SyncStatus.running");
    case SyncStatus::success: return QStringLiteral("SyncStatus.success");
    case SyncStatus::error: return QStringLiteral("SyncStatus.error");
    }
    return QString();
}
