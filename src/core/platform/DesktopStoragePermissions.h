#pragma once

#include "core/StoragePermissions.h"

// Desktop systems gate no storage behind permissions: everything is granted and there is no
// settings page to open.
class DesktopStoragePermissions : public StoragePermissions
{
public:
    PermissionStatus status(StoragePermission permission) override;
    QMap<StoragePermission, PermissionStatus> request(const QList<StoragePermission> &permissions) override;
    bool openAppSettings() override;
};
