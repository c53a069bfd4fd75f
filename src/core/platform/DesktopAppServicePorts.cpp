/*
 * Assembles the desktop implementations of the directory, credential, permission and folder picker
 * ports. Ports not assigned here keep their defaults, so a caller can fill them in afterwards.
 */
#include "core/AppServices.h"
#include "core/platform/DesktopPlatformDirs.h"
#include "core/platform/DesktopStoragePermissions.h"
#include "core/platform/KeychainCredentialStore.h"
#include "core/platform/QtDirectoryPicker.h"

AppServicePorts desktopAppServicePorts()
{
    AppServicePorts ports;
    ports.dirs = std::make_shared<DesktopPlatformDirs>();
    ports.credentials = std::make_shared<KeychainCredentialStore>();
    ports.storage.permissions = std::make_shared<DesktopStoragePermissions>();
    ports.storage.picker = std::make_shared<QtDirectoryPicker>();
    return ports;
}
