#pragma once

#include <QList>
#include <QMap>

// The storage-related permissions of a mobile platform.
enum class StoragePermission {
    AllFilesAccess,  // manage all files on shared storage
    Storage,         // read and write shared storage
    Photos,
    Videos,
};

enum class PermissionStatus { Denied, Granted, Limited, Restricted, PermanentlyDenied };

// Permission status, requests and the application's settings page. Requests wait for the
// user's answer (a platform implementation runs a local event loop while its dialog is up).
class StoragePermissions
{
public:
    virtual ~StoragePermissions() = default;

    virtual PermissionStatus status(StoragePermission permission) = 0;
    // Asks for the permissions; the answer maps each permission the platform answered for to
    // its status. A permission missing from the answer counts as denied.
    virtual QMap<StoragePermission, PermissionStatus> request(const QList<StoragePermission> &permissions) = 0;
    // Opens the application's page in the system settings; false when it cannot be opened.
    virtual bool openAppSettings() = 0;
};
