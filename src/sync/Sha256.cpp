/*
 * Wraps an OpenSSL digest context that the constructor opens, addData feeds and the destructor
 * frees.
 */
#include "sync/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

struct Sha256::State
{
    EVP_MD_CTX *ctx = nullptr;
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    m_state->ctx = EVP_MD_CTX_new();
    if (!m_state->ctx || EVP_DigestInit_ex(m_state->ctx, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 unavailable");
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_state->ctx);
}

void Sha256::addData(QByteArrayView bytes)
{
    if (!bytes.isEmpty())
        EVP_DigestUpdate(m_state->ctx, bytes.data(), size_t(bytes.size()));
}

QString Sha256::hexDigest() const
{
    // Finalizing ends a context, so the digest is taken from a copy: m_state->ctx stays open and
    // addData can go on after hexDigest. EVP_MD_CTX_free accepts null, so the copy is freed before
    // the throw whichever step failed.
    EVP_MD_CTX *copy = EVP_MD_CTX_new();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = copy && EVP_MD_CTX_copy_ex(copy, m_state->ctx) == 1 && EVP_DigestFinal_ex(copy, out, &length) == 1;
    EVP_MD_CTX_free(copy);
    if (!ok)
        throw std::runtime_error("SHA-256 failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), int(length)).toHex());
}
