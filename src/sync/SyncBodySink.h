#pragma once

#include <QByteArray>
#include <QString>

// Where the body of a successful (HTTP 200) response goes piece by piece instead of into memory.
// Each call gives false with a description in *error to end the request.
class SyncBodySink
{
public:
    virtual ~SyncBodySink() = default;

    // Once, before the first bytes of a 200 response.
    virtual bool begin(QString *error) = 0;
    virtual bool write(const QByteArray &bytes, QString *error) = 0;
};
