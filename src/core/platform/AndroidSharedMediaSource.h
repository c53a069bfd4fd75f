#pragma once

#include "core/SharedMedia.h"

#include <QList>
#include <QPromise>

#include <memory>
#include <optional>

// The Android share intents as a shared-content source. The activity glue hands over what it
// receives: the intent that started the program (setInitialMedia) and later intents (deliver);
// reset tells it that the content was consumed.
class AndroidSharedMediaSource : public SharedMediaSource
{
public:
    AndroidSharedMediaSource();
    ~AndroidSharedMediaSource() override;

    std::unique_ptr<SharedMediaSubscription> listen(Handler onItems, ErrorHandler onError) override;
    QFuture<QList<SharedItem>> initialMedia() override;
    void reset() override;

    // From the activity glue.
    void setInitialMedia(const QList<SharedItem> &items);
    void deliver(const QList<SharedItem> &items);
    int resetCount() const { return m_resets; }

private:
    struct Listener;
    std::shared_ptr<Listener> m_listener;
    std::optional<QList<SharedItem>> m_initial;
    std::shared_ptr<QPromise<QList<SharedItem>>> m_initialWaiting;
    int m_resets = 0;
};

// The shared-content source of the platform: the intent source on Android, none elsewhere.
std::shared_ptr<SharedMediaSource> createSharedMediaSource();
