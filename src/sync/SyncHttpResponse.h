#pragma once

#include "sync/SyncJson.h"

#include <QByteArray>
#include <QList>
#include <QPair>

// A whole HTTP response as received from the sync server.
struct SyncHttpResponse
{
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Body bytes received, also those handed to a sink.
    qint64 bodySize = 0;

    // The first header of that name, compared without regard to case; empty when absent.
    QByteArray header(QByteArrayView name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return {};
    }
};

// The decoded JSON object of a fetch or delta response.
struct SyncResponseBody
{
    SyncJson data = SyncJson::object();
};
