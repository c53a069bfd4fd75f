/*
 * Builds the application inside the benchmark process over a folder the caller supplies, and gives
 * the means to wait on it and time it. App fills the ports with TempDirs and NoCredentials,
 * initialises the services in its registry, then creates the root window on that same registry and
 * shows it, so openSettings() works on a started window. await() and Heartbeat both depend on the
 * calling thread's event loop: await() turns it until a future finishes, and a Heartbeat ticks
 * only while it turns.
 */
#pragma once

// The application as main builds it (services, controllers, root window with the home and
// settings pages) over a temporary folder, for the benchmarks of the settings screen.

#include "core/AppServices.h"
#include "core/CredentialStore.h"
#include "core/PlatformDirs.h"
#include "core/ServiceRegistry.h"
#include "core/ui/RootApp.h"
#include "screens/HomeController.h"
#include "screens/SettingsController.h"
#include "screens/ui/HomePage.h"
#include "screens/ui/SettingsPage.h"
#include "sync/SyncService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace BenchApp {

class TempDirs : public PlatformDirs
{
public:
    explicit TempDirs(QString base) : m_base(std::move(base)) {}
    QString executableDirectory() const override { return m_base + QStringLiteral("/exe"); }
    QString documentsDirectory() const override { return m_base + QStringLiteral("/docs"); }
    QString externalStorageDirectory() const override { return {}; }

private:
    QString m_base;
};

class NoCredentials : public CredentialStore
{
public:
    std::optional<QString> read(const QString &) override { return std::nullopt; }
    void write(const QString &, const QString &) override {}
    void remove(const QString &) override {}
};

template <typename T>
T await(QFuture<T> future)
{
    // Events are handled in slices of up to 5 ms, so work the future needs on this thread can
    // still run; a blocking wait could hang here.
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// The longest gap between the ticks of a 2 ms timer on the UI thread while it runs, in ms.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
            m_clock.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        // The gap still open counts too: with a longest gap of 3 ms and the last tick 40 ms ago
        // this gives 40, so a stall that runs up to stop() is not lost.
        return std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};

struct App
{
    explicit App(const QString &base)
    {
        AppServicePorts ports;
        ports.dirs = std::make_shared<TempDirs>(base);
        ports.credentials = std::make_shared<NoCredentials>();
        ports.registerSyncService = [](ServiceRegistry &r) { registerSyncService(r); };
        initAppServices(registry, ports);
        InitialBinding binding;
        binding.registerHomeController = [](ServiceRegistry &r) { r.put(std::make_unique<HomeController>(r)); };
        binding.registerSettingsController = [](ServiceRegistry &r) {
            r.put(std::make_unique<SettingsController>(r, SettingsController::Ports{}));
        };
        root = std::make_unique<RootApp>(registry, binding);
        registerHomePage(*root);
        registerSettingsPage(*root);
        root->resize(1280, 800);
        root->start();
        root->show();
        QCoreApplication::processEvents();
    }
    ~App()
    {
        // The window goes first because it was built on the registry. Objects queued with
        // deleteLater() are then destroyed while the services still exist, and only after that is
        // the registry emptied.
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        registry.clear();
    }

    SettingsPage *openSettings()
    {
        root->pushRoute(Routes::settings);
        QCoreApplication::processEvents();
        // Null when the current page is not a SettingsPage.
        return qobject_cast<SettingsPage *>(root->currentPage());
    }

    ServiceRegistry registry;
    std::unique_ptr<RootApp> root;
};

} // namespace BenchApp
