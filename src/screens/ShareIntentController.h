#pragma once

#include "core/ServiceRegistry.h"
#include "core/SharedMedia.h"
#include "store/Records.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Navigator;

// Content shared from other apps becomes a new, unsaved note: the controller listens to the
// platform's shared-content stream (and takes the content that started the program), asks for
// the target notebook, builds the note and opens the editor on it. One delivery at a time: one
// that arrives while another is handled is dropped. Android only; UI thread.
class ShareIntentController : public QObject, public Controller
{
    Q_OBJECT
public:
    using ToastSink = std::function<void(const QString &title, const QString &message)>;

    struct Ports
    {
        std::shared_ptr<SharedMediaSource> source;
        // The notebook picker over the home notebooks list: an id, or none when cancelled.
        std::function<QFuture<std::optional<QString>>()> chooseNotebook;
        // The route navigator; the registry's when unset.
        std::function<Navigator *()> navigator;
        ToastSink toast;
    };

    ShareIntentController(ServiceRegistry &registry, Ports ports, QObject *parent = nullptr);
    ~ShareIntentController() override;

    // Registry hooks: startUp and shutDown.
    void onStart() override { startUp(); }
    void onClose() override { shutDown(); }
    // Subscribes to the stream, then hands the initial content to handleSharedMedia.
    void startUp();
    void shutDown();

    QFuture<void> handleSharedMedia(QList<SharedItem> items);
    bool isBusy() const { return m_busy; }

private:
    QFuture<void> takeInitialMedia();
    QFuture<void> handle(QList<SharedItem> items);
    // Saves and leaves an open editor first, then opens the note.
    QFuture<void> openNote(Note note);
    Navigator *navigator() const;
    void toast(const QString &title, const QString &message) const;

    ServiceRegistry &m_registry;
    Ports m_ports;
    std::unique_ptr<SharedMediaSubscription> m_subscription;
    bool m_busy = false;
};

// Registers the controller when the platform has a shared-content source (Android).
void registerShareIntentController(ServiceRegistry &registry, ShareIntentController::Ports ports);
