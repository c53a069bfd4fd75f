#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

// SHA-256 fed piece by piece (OpenSSL's implementation, which uses the CPU's SHA instructions).
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void addData(QByteArrayView bytes);
    // 64 lower-case hex digits of what was added so far.
    QString hexDigest() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
