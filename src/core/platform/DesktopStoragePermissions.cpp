/*
 * Answers permission queries without any system call or dialog.
 */
#include "core/platform/DesktopStoragePermissions.h"

PermissionStatus DesktopStoragePermissions::status(StoragePermission) { return PermissionStatus::Granted; }

QMap<StoragePermission, PermissionStatus> DesktopStoragePermissions::request(const QList<StoragePermission> &permissions)
{
    // The map holds one entry per distinct permission, so duplicates collapse and an empty request
    // gives an empty map.
    QMap<StoragePermission, PermissionStatus> answer;
    for (StoragePermission permission : permissions)
        answer.insert(permission, PermissionStatus::Granted);
    return answer;
}

bool DesktopStoragePermissions::openAppSettings() { return false; }
