#pragma once

#include "core/CredentialStore.h"

// The credential store on the system keychain (Secret Service on Linux). Each call waits for
// its keychain job in a local event loop, up to a time-out.
class KeychainCredentialStore : public CredentialStore
{
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("zelvo_notes"), int timeoutMs = 30000);

    std::optional<QString> read(const QString &key) override;
    void write(const QString &key, const QString &secret) override;
    void remove(const QString &key) override;

private:
    QString m_service;
    int m_timeoutMs;
};
