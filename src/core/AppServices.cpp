/*
 * Brings up the long-lived services one after another in the registry, where later steps find what
 * earlier ones put: the configuration feeds the editor and font settings, and the storage service
 * feeds the database. Because registered types are skipped, a call repeated after a failure
 * resumes at the step that threw.
 */
#include "core/AppServices.h"

#include "core/ConfigService.h"
#include "core/EditorSettingsService.h"
#include "core/FontSettingsService.h"
#include "core/LayoutSettingsService.h"
#include "core/Os.h"
#include "core/PlatformDirs.h"
#include "core/ServiceRegistry.h"
#include "store/DatabaseService.h"

void initAppServices(ServiceRegistry &registry, const AppServicePorts &ports)
{
    if (!registry.isRegistered<ConfigService>())
        registry.put(createConfigService(defaultBaseDirectory(*ports.dirs), ports.credentials));
    ConfigService &config = registry.find<ConfigService>();

    if (!registry.isRegistered<LayoutSettingsService>())
        LayoutSettingsService::load(registry);

    if (!registry.isRegistered<EditorSettingsService>())
        registry.put(createEditorSettingsService(config));

    if (!registry.isRegistered<StorageService>())
        registry.put(createStorageService(registry, ports.storage));

    if (!registry.isRegistered<DatabaseService>()) {
        QFuture<DatabaseService *> opened =
            createDatabaseService(registry.find<StorageService>(), [] { return currentOs() == Os::Android; });
        // The service runs on its own worker, so waiting here cannot block its open.
        if (ports.awaitDatabaseOpen)
            ports.awaitDatabaseOpen(opened);
        // result() waits if no wait hook was given and rethrows a failed open, so nothing is
        // registered then.
        registry.put(std::unique_ptr<DatabaseService>(opened.result()));
    }

    if (!registry.isRegistered<FontSettingsService>()) {
        auto font = std::make_unique<FontSettingsService>(config);
        // Loaded before it is registered, so a throwing load leaves no half-ready service behind.
        font->load();
        registry.put(std::move(font));
    }

    if (ports.registerSyncService)
        ports.registerSyncService(registry);
}
