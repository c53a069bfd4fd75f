/*
 * Runs the controller callbacks one after another against a single registry.
 */
#include "core/ui/InitialBinding.h"

#include "core/LayoutSettingsService.h"
#include "core/Os.h"

void InitialBinding::registerControllers(ServiceRegistry &registry) const
{
    // The result is unused; the call stands first so that it throws before any callback has
    // registered a controller.
    LayoutSettingsService::instance();
    for (const Register *step : {&registerHomeController, &registerSearchController, &registerSettingsController}) {
        if (*step)
            (*step)(registry);
    }
    if (currentOs() == Os::Android && registerShareIntentController)
        registerShareIntentController(registry);
}
