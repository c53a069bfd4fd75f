/*
 * Gives tests settings services that work on a cfg.json in a temporary directory, and a clock that
 * moves only when told to. The registry owns the services, and the pointers beside it are
 * shortcuts for the tests.
 */
#pragma once

#include "core/ConfigService.h"
#include "core/FontSettingsService.h"
#include "core/LayoutSettingsService.h"
#include "core/ServiceRegistry.h"
#include "store/Clock.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A registry over a cfg.json in a temporary directory, with the layout and font services loaded.
class UiServices
{
public:
    explicit UiServices(const QByteArray &cfg = {})
    {
        // The file has to exist before the services are made, since they load their values from
        // it.
        if (!cfg.isEmpty()) {
            QFile file(cfgPath());
            if (file.open(QIODevice::WriteOnly))
                file.write(cfg);
        }
        config = &registry.put(createConfigService(dir.path(), nullptr));
        layout = &LayoutSettingsService::load(registry);
        auto font = std::make_unique<FontSettingsService>(*config);
        font->load();
        fonts = &registry.put(std::move(font));
    }

    QString cfgPath() const { return dir.filePath(QStringLiteral("cfg.json")); }

    // Declared before the registry and so destroyed after it: the services are gone before their
    // directory is removed.
    QTemporaryDir dir;
    ServiceRegistry registry;
    ConfigService *config = nullptr;
    LayoutSettingsService *layout = nullptr;
    FontSettingsService *fonts = nullptr;
};

// A clock under the test's control for the scope.
class FakeClock
{
public:
    explicit FakeClock(qint64 start = 1'700'000'000'000) : now(start)
    {
        setNowSourceForTesting([this] { return now; });
    }
    ~FakeClock() { setNowSourceForTesting({}); }
    // The installed time source captures this, so a copy would leave it pointing at the first
    // object.
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    void advance(qint64 ms) { now += ms; }

    qint64 now;
};
