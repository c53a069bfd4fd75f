/*
 * Wires the share controller to its surroundings by filling its ports with a media source, a
 * notebook chooser and a toast function. Nothing is created until the returned registration runs
 * with a service registry.
 */
#include "screens/ui/ShareIntakePart.h"

#include "core/ui/Toast.h"
#include "screens/HomeController.h"
#include "screens/ShareIntentController.h"
#include "screens/ui/TargetNotebookDialog.h"

#include <QPointer>

InitialBinding::Register shareIntakeRegistration(std::function<QWidget *()> window,
                                                 std::function<std::shared_ptr<SharedMediaSource>()> source)
{
    return [window = std::move(window), source = std::move(source)](ServiceRegistry &services) {
        ShareIntentController::Ports ports;
        ports.source = source ? source() : nullptr;
        // The window is asked for at each use, not stored. The registry is captured by reference
        // and must outlive this port.
        ports.chooseNotebook = [&services, window]() {
            return TargetNotebookDialog::choose(window(), services.find<HomeController>());
        };
        ports.toast = [window](const QString &title, const QString &message) {
            // Without a window the toast goes through the overload that takes none.
            if (QWidget *w = window())
                showToast(w, title, message);
            else
                showToast(title, message);
        };
        registerShareIntentController(services, std::move(ports));
    };
}
