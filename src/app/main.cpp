#include "core/AppServices.h"
#include "core/ServiceRegistry.h"
#include "store/AppException.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QMessageBox>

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

    QLabel root(QStringLiteral("Zelvo Notes"));
    root.setAlignment(Qt::AlignCenter);
    root.setWindowTitle(QStringLiteral("Zelvo Notes"));
    root.resize(1280, 800);
    root.show();
    const int status = app.exec();
    registry.clear();
    return status;
}
