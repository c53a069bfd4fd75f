#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>

#include <memory>

class QFile;

// A request body read once from start to end: byte blocks and files in order, the files
// streamed. It is sequential on purpose: the network stack cannot rewind it, so a request
// whose connection drops is reported instead of being sent a second time.
class RequestBodyDevice : public QIODevice
{
    Q_OBJECT
public:
    explicit RequestBodyDevice(QObject *parent = nullptr);
    ~RequestBodyDevice() override;

    void appendBytes(const QByteArray &bytes);
    // Takes ownership of an open file; it is read from its current position to its end.
    void appendFile(std::unique_ptr<QFile> file);

    qint64 totalSize() const { return m_total; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;
    // Only an untouched body can start again.
    bool reset() override { return m_read == 0 && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    struct Segment
    {
        QByteArray bytes;
        std::unique_ptr<QFile> file;
        qint64 size = 0;
        qint64 done = 0;
    };
    std::vector<Segment> m_segments;
    size_t m_current = 0;
    qint64 m_total = 0;
    qint64 m_read = 0;
};
