#pragma once

#include "core/AppServices.h"
#include "core/ConfigService.h"
#include "core/CredentialStore.h"
#include "core/ServiceRegistry.h"
#include "core/StorageService.h"
#include "store/DatabaseService.h"
#include "support/FakePlatform.h"
#include "sync/SyncService.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The services as start-up builds them (sync included) over a temporary documents folder, with a
// scripted folder picker. The storage root starts at <dir>/docs/zelvo_notes, where cfg.json is.
struct SettingsTestServices
{
    SettingsTestServices(ServiceRegistry &services, QString directory, std::shared_ptr<CredentialStore> credentials)
        : registry(services), dir(std::move(directory))
    {
        auto dirs = std::make_shared<FakePlatformDirs>();
        dirs->documents = path(QStringLiteral("docs"));
        dirs->executable = path(QStringLiteral("exe"));
        AppServicePorts ports;
        ports.dirs = dirs;
        ports.credentials = std::move(credentials);
        ports.storage.permissions = permissions;
        ports.storage.picker = picker;
        ports.storage.toast = storageToasts.sink();
        ports.registerSyncService = [](ServiceRegistry &r) { registerSyncService(r); };
        initAppServices(registry, ports);
    }

    ConfigService &config() const { return registry.find<ConfigService>(); }
    StorageService &storage() const { return registry.find<StorageService>(); }
    DatabaseService &database() const { return registry.find<DatabaseService>(); }
    SyncService &sync() const { return registry.find<SyncService>(); }
    QString cfgPath() const { return config().filePath(); }
    QString path(const QString &relative) const { return dir + u'/' + relative; }

    // Makes every later write of cfg.json fail, also for root: the temporary file it is written
    // through cannot be created.
    void blockConfigWrites() const
    {
        const QString blocker = cfgPath() + QStringLiteral(".tmp");
        QFile::remove(blocker);
        EXPECT_TRUE(QDir().mkpath(blocker + QStringLiteral("/blocked")));
    }
    QByteArray cfgOnDisk() const
    {
        QFile file(cfgPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ServiceRegistry &registry;
    QString dir;
    std::shared_ptr<FakeDirectoryPicker> picker = std::make_shared<FakeDirectoryPicker>();
    std::shared_ptr<FakeStoragePermissions> permissions = std::make_shared<FakeStoragePermissions>();
    ToastRecorder storageToasts;
};

// Holds the database worker until released, so that a run waiting on the store stays running.
class DatabaseGate
{
public:
    explicit DatabaseGate(DatabaseService &database) : m_state(std::make_shared<State>())
    {
        database.run([state = m_state](SQLite::Database &) {
            state->entered.release();
            state->open.acquire();
            return 0;
        });
        m_state->entered.acquire();
    }
    ~DatabaseGate() { release(); }
    DatabaseGate(const DatabaseGate &) = delete;
    DatabaseGate &operator=(const DatabaseGate &) = delete;

    void release()
    {
        if (!m_released) {
            m_released = true;
            m_state->open.release();
        }
    }

private:
    struct State
    {
        QSemaphore entered;
        QSemaphore open;
    };
    std::shared_ptr<State> m_state;
    bool m_released = false;
};
