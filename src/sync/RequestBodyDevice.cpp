/*
 * Strings byte blocks and open files together into one forward-only stream. The append methods
 * queue segments and add their sizes to m_total; readData then walks the queue with m_current and
 * counts what it hands out in m_read. Segments are to be queued before reading starts, because an
 * exhausted queue is reported as the end of the body.
 */
#include "sync/RequestBodyDevice.h"

#include <QFile>

#include <cstring>

RequestBodyDevice::RequestBodyDevice(QObject *parent) : QIODevice(parent) {}

RequestBodyDevice::~RequestBodyDevice() = default;

void RequestBodyDevice::appendBytes(const QByteArray &bytes)
{
    Segment s;
    s.bytes = bytes;
    s.size = bytes.size();
    m_total += s.size;
    m_segments.push_back(std::move(s));
}

void RequestBodyDevice::appendFile(std::unique_ptr<QFile> file)
{
    Segment s;
    // Counts from the current position: a 100-byte file already read up to 30 adds 70.
    s.size = file->size() - file->pos();
    s.file = std::move(file);
    m_total += s.size;
    m_segments.push_back(std::move(s));
}

qint64 RequestBodyDevice::bytesAvailable() const
{
    // QIODevice may buffer bytes that m_read already counts as gone, so the base value adds them
    // back.
    return (m_total - m_read) + QIODevice::bytesAvailable();
}

bool RequestBodyDevice::atEnd() const
{
    return m_read >= m_total && QIODevice::bytesAvailable() == 0;
}

qint64 RequestBodyDevice::readData(char *data, qint64 maxSize)
{
    qint64 copied = 0;
    while (copied < maxSize && m_current < m_segments.size()) {
        Segment &s = m_segments[m_current];
        const qint64 want = std::min(maxSize - copied, s.size - s.done);
        qint64 got = 0;
        if (want > 0) {
            if (s.file) {
                got = s.file->read(data + copied, want);
                if (got < 0) {
                    setErrorString(s.file->errorString());
                    return copied > 0 ? copied : -1;
                }
                if (got == 0) {
                    // The file became shorter than announced.
                    setErrorString(QStringLiteral("file shrank while it was sent"));
                    return copied > 0 ? copied : -1;
                }
            } else {
                std::memcpy(data + copied, s.bytes.constData() + s.done, size_t(want));
                got = want;
            }
        }
        s.done += got;
        copied += got;
        m_read += got;
        // Also true for an empty segment, where want is 0, so the loop moves on instead of
        // spinning. Resetting the pointer closes a file once it is sent.
        if (s.done >= s.size) {
            s.file.reset();
            s.bytes.clear();
            ++m_current;
        }
    }
    if (copied == 0 && m_current >= m_segments.size())
        return -1; // end of body
    return copied;
}
