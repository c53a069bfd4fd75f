#include "core/AppServices.h"
#include "core/ServiceRegistry.h"
#include "core/ui/RootApp.h"
#include "core/ui/Toast.h"
#include "screens/HomeController.h"
#include "store/AppException.h"

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace {

void showStartupFailure(const QString &message)
{
    qWarning().noquote() << "Start-up failed: " + message;
    QMessageBox::critical(nullptr, QStringLiteral("Zelvo Notes"), QStringLiteral("启动失败：") + message);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelvo Notes"));

    ServiceRegistry registry;
    try {
        initAppServices(registry, desktopAppServicePorts());
    } catch (const AppException &e) {
        showStartupFailure(e.message());
        return 1;
    } catch (const std::exception &e) {
        showStartupFailure(QString::fromUtf8(e.what()));
        return 1;
    }

    int status = 0;
    {
        InitialBinding binding;
        binding.registerHomeController = [](ServiceRegistry &services) {
            auto home = std::make_unique<HomeController>(services);
            home->setToastSink([](const QString &title, const QString &message) { showToast(title, message); });
            services.put(std::move(home));
        };
        RootApp root(registry, binding);
        root.setWindowTitle(QStringLiteral("Zelvo Notes"));
        try {
            root.start();
        } catch (const std::exception &e) {
            showStartupFailure(QString::fromUtf8(e.what()));
            return 1;
        }
        root.resize(RootApp::defaultWidth, RootApp::defaultHeight);
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = root.frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            root.move(frame.topLeft());
        }
        root.show();
        root.raise();
        root.activateWindow();
        status = app.exec();
    }
    registry.clear();
    return status;
}
