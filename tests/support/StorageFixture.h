#pragma once

#include "support/FakePlatform.h"
#include "core/ConfigService.h"
#include "core/StorageService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A temp directory holding cfg.json (under "cfg") and a loaded ConfigService over it.
class StorageFixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    QString cfgDir() const { return tmp.path() + QStringLiteral("/cfg"); }
    QString path(const QString &relative) const { return tmp.path() + u'/' + relative; }

    // Writes cfg.json with the given storage section and loads it.
    ConfigService &loadConfig(const ConfigService::Json &storage = ConfigService::Json::object())
    {
        QDir().mkpath(cfgDir());
        ConfigService::Json file = ConfigService::Json::object();
        file["storage"] = storage;
        QFile out(cfgDir() + QStringLiteral("/cfg.json"));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(file.dump(2)));
        out.close();
        config = std::make_unique<ConfigService>(cfgDir());
        config->load();
        return *config;
    }

    StorageService::Ports ports()
    {
        StorageService::Ports p;
        p.permissions = permissions;
        p.picker = picker;
        p.toast = toasts.sink();
        return p;
    }

    std::unique_ptr<StorageService> makeService()
    {
        return std::make_unique<StorageService>(*config, ports());
    }

    static void touch(const QString &file, const QByteArray &bytes = {})
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    static QByteArray readAll(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir tmp;
    std::unique_ptr<ConfigService> config;
    std::shared_ptr<FakeStoragePermissions> permissions = std::make_shared<FakeStoragePermissions>();
    std::shared_ptr<FakeDirectoryPicker> picker = std::make_shared<FakeDirectoryPicker>();
    ToastRecorder toasts;
};
