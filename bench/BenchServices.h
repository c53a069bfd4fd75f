/*
 * Implements two ports without touching the platform: each non-empty path is derived from one base
 * string, and credentials are accepted but not kept.
 */
#pragma once

// The platform ports the benchmarks give initAppServices: folders under a temporary directory
// and no credential store.

#include "core/CredentialStore.h"
#include "core/PlatformDirs.h"

#include <QString>

#include <optional>
#include <utility>

class TempDirs : public PlatformDirs
{
public:
    // Only stores the base; no folder is created here.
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
    // Gives nullopt even for a key just passed to write().
    std::optional<QString> read(const QString &) override { return std::nullopt; }
    void write(const QString &, const QString &) override {}
    void remove(const QString &) override {}
};
