/*
 * Bridges share intents to one listener and to a future for the starting content. The starting
 * items may arrive before or after initialMedia is called: whichever side comes first leaves its
 * half in m_initial or m_initialWaiting for the other. Later items go straight to the listener and
 * are not kept.
 */
#include "core/platform/AndroidSharedMediaSource.h"

#include "core/Os.h"

struct AndroidSharedMediaSource::Listener
{
    Handler onItems;
    ErrorHandler onError;
    bool active = true;
};

namespace {

class ListenerSubscription : public SharedMediaSubscription
{
public:
    explicit ListenerSubscription(std::weak_ptr<bool> active) : m_active(std::move(active)) {}
    void cancel() override
    {
        if (auto flag = m_active.lock())
            *flag = false;
    }

private:
    std::weak_ptr<bool> m_active;
};

} // namespace

AndroidSharedMediaSource::AndroidSharedMediaSource() = default;

AndroidSharedMediaSource::~AndroidSharedMediaSource()
{
    // A caller still waiting gets an empty list, not a future that never gets its result.
    if (m_initialWaiting) {
        m_initialWaiting->addResult(QList<SharedItem>());
        m_initialWaiting->finish();
    }
}

std::unique_ptr<SharedMediaSubscription> AndroidSharedMediaSource::listen(Handler onItems, ErrorHandler onError)
{
    // A new listener replaces the previous one; cancelling the old subscription cannot silence the
    // new one, since each flag lives in its own Listener.
    m_listener = std::make_shared<Listener>();
    m_listener->onItems = std::move(onItems);
    m_listener->onError = std::move(onError);
    // The subscription holds only the flag: cancelling after the source went is harmless.
    auto flag = std::shared_ptr<bool>(m_listener, &m_listener->active);
    return std::make_unique<ListenerSubscription>(flag);
}

QFuture<QList<SharedItem>> AndroidSharedMediaSource::initialMedia()
{
    auto promise = std::make_shared<QPromise<QList<SharedItem>>>();
    promise->start();
    QFuture<QList<SharedItem>> future = promise->future();
    if (m_initial) {
        promise->addResult(*m_initial);
        promise->finish();
    } else {
        m_initialWaiting = promise;
    }
    return future;
}

void AndroidSharedMediaSource::setInitialMedia(const QList<SharedItem> &items)
{
    if (m_initialWaiting) {
        // The member is cleared before the promise finishes, so code run by the completion sees no
        // waiting promise.
        auto promise = std::exchange(m_initialWaiting, nullptr);
        promise->addResult(items);
        promise->finish();
        return;
    }
    m_initial = items;
}

void AndroidSharedMediaSource::deliver(const QList<SharedItem> &items)
{
    // This copy keeps the listener alive while its handler runs, even if the handler calls listen
    // and replaces m_listener.
    const std::shared_ptr<Listener> listener = m_listener;
    if (listener && listener->active && listener->onItems)
        listener->onItems(items);
}

void AndroidSharedMediaSource::reset()
{
    ++m_resets;
    // An empty list, not an empty optional: a later initialMedia answers at once with no items.
    m_initial = QList<SharedItem>();
}

std::shared_ptr<SharedMediaSource> createSharedMediaSource()
{
    if (currentOs() == Os::Android)
        return std::make_shared<AndroidSharedMediaSource>();
    return nullptr;
}
