/*
 * Carries a delivery of shared items through to an open editor. Both entries, the stream callback
 * and the initial content, meet in handleSharedMedia, which admits one delivery at a time through
 * m_busy and turns a failure into a toast. Below it, handle settles the notebook, has
 * buildSharedNote make the note and passes that on to openNote. openNote throws instead of
 * reporting, so its messages reach the user through handleSharedMedia.
 */
#include "screens/ShareIntentController.h"

#include "core/Async.h"
#include "core/Routes.h"
#include "core/StorageService.h"
#include "editor/AttachmentRules.h"
#include "editor/EditorController.h"
#include "screens/HomeController.h"
#include "screens/SharedNoteBuilder.h"
#include "store/AppException.h"
#include "store/DatabaseService.h"

#include <QDebug>
#include <QPointer>

ShareIntentController::ShareIntentController(ServiceRegistry &registry, Ports ports, QObject *parent)
    : QObject(parent), m_registry(registry), m_ports(std::move(ports))
{
}

ShareIntentController::~ShareIntentController()
{
    shutDown();
}

// A missing source or a live subscription ends the call, so a repeated start doesn't subscribe
// twice. After shutDown has dropped the subscription, it can subscribe again.
void ShareIntentController::startUp()
{
    if (!m_ports.source || m_subscription)
        return;
    m_subscription = m_ports.source->listen(
        [this](const QList<SharedItem> &items) { handleSharedMedia(items); },
        [](const QString &error) { qWarning().noquote() << QStringLiteral("getIntentDataStream error: ") + error; });
    takeInitialMedia();
}

void ShareIntentController::shutDown()
{
    if (m_subscription) {
        m_subscription->cancel();
        m_subscription.reset();
    }
}

QFuture<void> ShareIntentController::takeInitialMedia()
{
    const QList<SharedItem> items = co_await inContext(this, m_ports.source->initialMedia());
    co_await inContext(this, handleSharedMedia(items));
}

Navigator *ShareIntentController::navigator() const
{
    // A callback that is set has the last word, even when it returns null; the registry is asked
    // only when there is no callback.
    return m_ports.navigator ? m_ports.navigator() : m_registry.tryFind<Navigator>();
}

void ShareIntentController::toast(const QString &title, const QString &message) const
{
    if (m_ports.toast)
        m_ports.toast(title, message);
    else
        qWarning().noquote() << title + QStringLiteral(": ") + message;
}

// The list is taken by value: the coroutine goes on after its first wait, when a reference to the
// caller's list could dangle.
QFuture<void> ShareIntentController::handleSharedMedia(QList<SharedItem> items)
{
    if (items.isEmpty() || m_busy)
        co_return;
    // Set before the first wait, so that a delivery coming in meanwhile meets the check above.
    m_busy = true;
    std::exception_ptr failure;
    try {
        co_await inContext(this, handle(items));
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared after success and failure alike; left set, it would turn away later deliveries.
    m_busy = false;
    if (failure) {
        qWarning().noquote() << QStringLiteral("Shared content failed: ") + errorDetail(failure);
        toast(QStringLiteral("存储错误"), errorMessage(failure));
    }
}

QFuture<void> ShareIntentController::handle(QList<SharedItem> items)
{
    HomeController &home = m_registry.find<HomeController>();
    // An empty list may only mean that it hasn't been loaded, so it is reloaded before a default
    // notebook is created.
    if (home.notebooks.get().isEmpty())
        co_await inContext(this, home.reloadLists());
    // Stays empty when the picker is cancelled or unset, and then no note is built.
    std::optional<QString> notebookId;
    if (!home.notebooks.get().isEmpty()) {
        if (m_ports.chooseNotebook) {
            QFuture<std::optional<QString>> choosing = m_ports.chooseNotebook();
            notebookId = co_await inContext(this, std::move(choosing));
        }
    } else {
        notebookId = co_await inContext(this, home.notebookCommands().create(QStringLiteral("默认笔记")));
    }
    if (notebookId) {
        // Called while the note is built in the application's context: the controller may go first.
        OversizedShare refused = [self = QPointer<ShareIntentController>(this)](const QString &name, qint64 size) {
            if (!self)
                return;
            self->toast(QStringLiteral("插入失败"), QStringLiteral("附件「") + name + QStringLiteral("」大小 ")
                                                        + formatByteSize(size) + QStringLiteral(" 超过 ")
                                                        + formatByteSize(kMaxAttachmentBytes) + QStringLiteral(" 上限，已跳过"));
        };
        QFuture<std::optional<Note>> building = buildSharedNote(
            m_registry.find<StorageService>(), m_registry.find<DatabaseService>(), *notebookId, items, refused);
        const std::optional<Note> note = co_await inContext(this, std::move(building));
        if (note)
            co_await inContext(this, openNote(*note));
    }
    // Also reached after a cancelled choice and after a delivery that left no content for a note.
    m_ports.source->reset();
}

QFuture<void> ShareIntentController::openNote(Note note)
{
    Navigator *nav = navigator();
    if (!nav)
        throw AppException(QStringLiteral("无法打开编辑页面"));
    if (nav->currentRoute() == Routes::diaryEdit) {
        // The route is current already: the open note is saved and left, then the shared one opens.
        if (EditorController *editor = m_registry.tryFind<EditorController>()) {
            const bool left = co_await inContext(this, editor->leavePage());
            if (!left)
                throw AppException(QStringLiteral("当前笔记未能保存，分享的内容未打开"));
        }
        // Looked up again, since the navigation may have changed while leavePage was awaited.
        nav = navigator();
        if (!nav)
            throw AppException(QStringLiteral("无法打开编辑页面"));
        // The route may have been left during the wait; an unconditional pop would then take away
        // the page beneath.
        if (nav->currentRoute() == Routes::diaryEdit)
            nav->pop();
    }
    EditRouteArgs args;
    args.initialDiary = note;
    args.isNew = true;
    if (!nav->pushNamed(Routes::diaryEdit, args.toMap()))
        throw AppException(QStringLiteral("无法打开编辑页面"));
}

void registerShareIntentController(ServiceRegistry &registry, ShareIntentController::Ports ports)
{
    // Without a source there is nothing to listen to, so no controller is put into the registry.
    if (!ports.source)
        return;
    registry.put(std::make_unique<ShareIntentController>(registry, std::move(ports)));
}
