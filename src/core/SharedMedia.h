#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// What another app shared, as the platform reports it.
enum class SharedItemKind { text, url, image, video, file };

struct SharedItem
{
    SharedItemKind kind = SharedItemKind::text;
    QString value; // the text, or the file's path

    bool isFile() const { return kind != SharedItemKind::text && kind != SharedItemKind::url; }
    bool operator==(const SharedItem &) const = default;
};

// A running subscription to the shared-content stream; cancel ends it.
class SharedMediaSubscription
{
public:
    virtual ~SharedMediaSubscription() = default;
    virtual void cancel() = 0;
};

// The platform's shared content: the stream of lists shared while the program runs, the list
// that started it, and the reset after a delivery was handled (so it is not delivered again).
class SharedMediaSource
{
public:
    using Handler = std::function<void(const QList<SharedItem> &)>;
    using ErrorHandler = std::function<void(const QString &)>;

    virtual ~SharedMediaSource() = default;

    virtual std::unique_ptr<SharedMediaSubscription> listen(Handler onItems, ErrorHandler onError) = 0;
    virtual QFuture<QList<SharedItem>> initialMedia() = 0;
    virtual void reset() = 0;
};
