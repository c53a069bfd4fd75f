#pragma once

#include "store/AppException.h"

#include <QString>

#include <optional>

// A failure of the protected credential storage (unreachable, locked, refused). The message is
// user-facing; it never holds the secret.
class CredentialStoreException : public AppException
{
public:
    using AppException::AppException;
};

// The platform's protected storage for secrets, one secret per key. Every operation either
// succeeds or throws CredentialStoreException; there is no clear-text fallback.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // The stored secret, or none when the store holds nothing under the key.
    virtual std::optional<QString> read(const QString &key) = 0;
    virtual void write(const QString &key, const QString &secret) = 0;
    // Removing a key that holds nothing succeeds.
    virtual void remove(const QString &key) = 0;
};
