/*
 * Connects the window's two close callbacks to the editor. Each looks the editor up when it is
 * called, not when it is installed, so an editor registered later or already gone is handled; the
 * registry must outlive the callbacks.
 */
#include "editor/ui/EditorCloseHooks.h"

#include "core/Async.h"
#include "core/ServiceRegistry.h"
#include "editor/EditorController.h"

void addEditorCloseHooks(DesktopWindow::Options &options, ServiceRegistry &registry)
{
    ServiceRegistry *services = &registry;
    options.saveOpenEditor = [services]() -> QFuture<bool> {
        if (auto *editor = services->tryFind<EditorController>())
            return editor->onWindowClose();
        // Without an editor there is nothing to save, which counts as success.
        return readyFuture(true);
    };
    options.askUnsavedClose = [services]() -> QFuture<UnsavedCloseChoice> {
        if (auto *editor = services->tryFind<EditorController>())
            return editor->askUnsavedClose();
        // The editor went meanwhile: nothing is left to save.
        return readyFuture(UnsavedCloseChoice::discard);
    };
}
