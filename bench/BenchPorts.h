#pragma once
// Platform ports for benchmarks that build the app's services: a storage root of their own and
// no credential store.

#include "core/CredentialStore.h"
#include "core/PlatformDirs.h"

#include <QString>

#include <optional>

class BenchDirs : public PlatformDirs
{
public:
    explicit BenchDirs(QString base) : m_base(std::move(base)) {}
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
