/*
 * Starts the application in two stages, each with its own failure dialog and exit code 1. The
 * first fills the registry with the long-lived services through initAppServices; the second, in an
 * inner block, hands RootApp a binding that creates the screen controllers, registers the home,
 * editor and settings pages, and then starts the root and the event loop. The registry is the
 * state both stages share: controllers and page parts look up their services in it. It is
 * therefore declared before the block and cleared only after the widgets in the block are gone.
 */
#include "core/AppServices.h"
#include "core/ServiceRegistry.h"
#include "core/Os.h"
#include "core/ui/DesktopWindow.h"
#include "core/ui/RootApp.h"
#include "core/ui/StartupProgress.h"
#include "editor/ui/EditorCloseHooks.h"
#include "editor/ui/EditorPage.h"
#include "editor/ui/PreviewPageParts.h"
#include "core/ui/Toast.h"
#include "core/platform/AndroidSharedMediaSource.h"
#include "core/ui/ToolkitTranslations.h"
#include "screens/HomeController.h"
#include "screens/HomeEditorHost.h"
#include "screens/HomeSyncReloader.h"
#include "screens/PublicStorageRebind.h"
#include "screens/NoteSearchController.h"
#include "screens/SettingsController.h"
#include "screens/ui/EditorScreenParts.h"
#include "screens/ui/HomePage.h"
#include "screens/ui/ImageGallery.h"
#include "screens/ui/SearchPanel.h"
#include "screens/ui/ShareIntakePart.h"
#include "screens/ui/SettingsPage.h"
#include "store/AppException.h"
#include "sync/SyncService.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>

namespace {

// The log gets the detailed text and the dialog the user-facing one. The message box needs a
// QApplication, so this can be called only after main has constructed it.
void showStartupFailure(const std::exception_ptr &error)
{
    qWarning().noquote() << "Start-up failed: " + errorDetail(error);
    QMessageBox::critical(nullptr, QStringLiteral("Zelvo Notes"), QStringLiteral("启动失败：") + errorMessage(error));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelvo Notes"));
    installToolkitTranslations(app);

    ServiceRegistry registry;
    // Kept outside the try block because ports ends with it, while the settings controller
    // registered later still needs the same picker.
    std::shared_ptr<DirectoryPicker> picker;
    try {
        AppServicePorts ports = desktopAppServicePorts();
        picker = ports.storage.picker;
        ports.storage.toast = [](const QString &title, const QString &message) { showToast(title, message); };
        ports.awaitDatabaseOpen = [](const QFuture<DatabaseService *> &opening) {
            waitShowingProgress(opening, QStringLiteral("正在打开笔记库……\n第一次打开较早版本的笔记库时要为笔记列表建立索引，笔记多时需要几秒钟。"));
        };
        ports.registerSyncService = [](ServiceRegistry &services) {
            // initAppServices calls this hook without a check of its own, so the test for an
            // existing registration has to be here.
            if (!services.isRegistered<SyncService>())
                registerSyncService(services);
        };
        initAppServices(registry, ports);
    } catch (...) {
        showStartupFailure(std::current_exception());
        return 1;
    }

    int status = 0;
    {
        // The binding is declared before root, so root is destroyed first when the block ends.
        InitialBinding binding;
        binding.registerHomeController = [](ServiceRegistry &services) {
            auto home = std::make_unique<HomeController>(services);
            home->setToastSink([](const QString &title, const QString &message) { showToast(title, message); });
            // Ownership moves to the registry; the editor host and the lists reloader are built on
            // the reference it gives back, so the controller has to be registered before them.
            HomeController &registered = services.put(std::move(home));
            services.put<EditorHost>(std::make_unique<HomeEditorHost>(registered));
            HomeListsReloader &reloader = services.put<HomeListsReloader>(std::make_unique<HomeSyncReloader>(registered));
            // The sync service is looked up softly: without one, the home lists simply get no
            // reloader connection.
            if (auto *sync = services.tryFind<SyncService>())
                sync->setHomeListsReloader(&reloader);
            bindPublicStorageRebind(services, registered);
        };
        binding.registerSearchController = registerNoteSearchController;
        // Content shared from other apps (the binding runs this on Android only).
        QWidget *window = nullptr;
        // The root window does not exist yet, so the lambda captures the variable by reference and
        // reads it when called. It yields null until window is set after root is constructed.
        binding.registerShareIntentController =
            shareIntakeRegistration([&window] { return window; }, [] { return createSharedMediaSource(); });
        binding.registerSettingsController = [picker](ServiceRegistry &services) {
            SettingsController::Ports settingsPorts;
            settingsPorts.picker = picker;
            settingsPorts.toast = [](const QString &title, const QString &message) { showToast(title, message); };
            services.put(std::make_unique<SettingsController>(services, std::move(settingsPorts)));
        };
        RootApp root(registry, binding);
        window = &root;
        root.setWindowTitle(QStringLiteral("Zelvo Notes"));
        if (isDesktop()) {
            DesktopWindow::Options options;
            // On close: the open editor saves its note when it has unsaved changes.
            addEditorCloseHooks(options, registry);
            // The options are moved away here, so the close hooks must already have been added.
            setUpDesktopWindow(root, registry, std::move(options));
        }
        HomePage::Parts homeParts;
        homeParts.searchPanel = searchPanelPart(registry);
        homeParts.imageGallery = imageGalleryPart(registry);
        registerHomePage(root, std::move(homeParts));
        // The preview, outline, tools panel, search, merge and paste; then what the editor's
        // libraries cannot link (tag picker, export and read-back, image viewer).
        EditorPageParts editorParts = appEditorPageParts(registry);
        addEditorScreenParts(editorParts, registry);
        registerEditorPage(root, std::move(editorParts));
        registerSettingsPage(root);
        try {
            // Started only after the three pages are registered, so that navigation can find them.
            root.start();
        } catch (...) {
            showStartupFailure(std::current_exception());
            return 1;
        }
        status = app.exec();
    }
    // Runs after root is destroyed but while app is still alive, so services are torn down with no
    // page using them and with the QApplication still present.
    registry.clear();
    return status;
}
