#pragma once

#include <functional>

class ServiceRegistry;

// Creates the screen controllers when the root application first builds. Each callback creates
// one controller and registers it (permanent); an empty callback is skipped.
struct InitialBinding
{
    using Register = std::function<void(ServiceRegistry &)>;

    Register registerHomeController;
    Register registerSearchController;
    Register registerSettingsController;
    Register registerShareIntentController; // Android only

    // Needs a loaded LayoutSettingsService (throws LayoutSettingsNotInitialized otherwise), then
    // runs the callbacks in order: home, search, settings, and on Android share intake.
    void registerControllers(ServiceRegistry &registry) const;
};
