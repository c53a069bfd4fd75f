#pragma once

#include "core/StorageService.h"

#include <QFuture>

#include <functional>
#include <memory>

class CredentialStore;
class DatabaseService;
class PlatformDirs;
class ServiceRegistry;

// What start-up needs from the platform, so tests can give their own.
struct AppServicePorts
{
    std::shared_ptr<PlatformDirs> dirs;
    std::shared_ptr<CredentialStore> credentials;
    StorageService::Ports storage;
    // Step 7: registers the sync service; empty until the sync client joins start-up.
    std::function<void(ServiceRegistry &)> registerSyncService;
    // Step 5 waits for the database open (on its own thread) through this when given, so that a
    // long open (the first one of an older file builds indexes) can show its progress.
    std::function<void(const QFuture<DatabaseService *> &)> awaitDatabaseOpen;
};

// The long-lived services in their order: ConfigService, LayoutSettingsService,
// EditorSettingsService, StorageService, DatabaseService, FontSettingsService, SyncService.
// Each step is skipped when its type is registered already; a failing step throws and leaves
// the later steps undone.
void initAppServices(ServiceRegistry &registry, const AppServicePorts &ports);

// The ports of the running desktop program (Linux, macOS, Windows).
AppServicePorts desktopAppServicePorts();
