/*
 * Gives the public storage one callback that reopens the database and one that reloads the home
 * lists; without a registered storage service it does nothing.
 */
#include "screens/PublicStorageRebind.h"

#include "core/AndroidPublicStorage.h"
#include "core/ServiceRegistry.h"
#include "core/StorageService.h"
#include "screens/HomeController.h"
#include "store/DatabaseService.h"

void bindPublicStorageRebind(ServiceRegistry &services, HomeController &home)
{
    StorageService *storage = services.tryFind<StorageService>();
    if (!storage)
        return;
    AndroidPublicStorage::RebindHooks hooks;
    if (DatabaseService *database = services.tryFind<DatabaseService>())
        hooks.reopenDatabase = [database] { return database->reopenDatabase(); };
    // Captured by reference: home must outlive the hooks.
    hooks.reloadHomeLists = [&home] { home.reloadLists(); };
    storage->publicStorage().setRebindHooks(std::move(hooks));
}
