/*
 * Connects the editor page to the exchange commands, the tag picker and the image viewer.
 * addEditorScreenParts stores callbacks in the page's parts; export and import each make an
 * EditorPageExchangeHost, which the command uses as its view of the page. The host holds the page
 * weakly, so each call checks again whether it still exists. Commands run asynchronously and take
 * the host by reference, so the host has to be kept alive until their future finishes. The
 * callbacks capture the registry by reference, so it must outlive them.
 */
#include "screens/ui/EditorScreenParts.h"

#include "core/Async.h"
#include "core/ServiceRegistry.h"
#include "core/StorageService.h"
#include "core/ui/Toast.h"
#include "editor/EditorController.h"
#include "editor/EditorHost.h"
#include "editor/ui/EditorConfirmDialog.h"
#include "screens/ui/ImageViewer.h"
#include "screens/ui/TagPickerDialog.h"
#include "store/DatabaseService.h"

#include <QCoreApplication>
#include <QPromise>

#include <memory>

EditorController *EditorPageExchangeHost::controller() const
{
    return m_page ? m_page->controller() : nullptr;
}

QObject *EditorPageExchangeHost::context()
{
    // The application object stands in once the page is gone, so that a command still running has
    // a live context object.
    return m_page ? static_cast<QObject *>(m_page.data()) : QCoreApplication::instance();
}

QFuture<bool> EditorPageExchangeHost::saveNote()
{
    EditorController *c = controller();
    // Without a controller the save reports false at once, so a command waiting on the future is
    // not left hanging.
    return c ? c->saveNote() : readyFuture(false);
}

std::optional<Note> EditorPageExchangeHost::currentNote() const
{
    EditorController *c = controller();
    return c ? c->note() : std::nullopt;
}

void EditorPageExchangeHost::flushPendingSnapshot()
{
    if (EditorController *c = controller())
        c->flushPendingSnapshot();
}

void EditorPageExchangeHost::replaceEditorText(const QString &text)
{
    EditorController *c = controller();
    if (!c)
        return;
    // The editor pane is brought up before the text is applied, because applyCommand also moves
    // the focus to the field.
    c->showEditorPane();
    EditorValue value;
    value.text = text;
    value.selection = TextSelection::collapsed(0);
    value.composing = TextRange::empty();
    // One undo step, the outline refreshed and the focus on the field.
    c->applyCommand(value);
}

void EditorPageExchangeHost::showToast(const QString &title, const QString &message)
{
    ::showToast(m_page.data(), title, message);
}

bool EditorPageExchangeHost::showMessageDialog(const QString &title, const QString &message)
{
    if (!m_page)
        return false;
    // The return value only tells that the page was there to ask on; the button pressed is not
    // passed back.
    EditorConfirmDialog::ask(m_page, title, message, {EditorConfirmDialog::Button{QStringLiteral("确定"), ButtonLook::Filled, 1}},
                             0);
    return true;
}

ExchangeServices editorExchangeServices(ServiceRegistry &registry)
{
    ExchangeServices services;
    // Either pointer is null when the service is not registered. Both are looked up once here,
    // whereas the lambdas below look up the EditorHost on each call and give an empty list or a
    // finished future without one.
    services.storage = registry.tryFind<StorageService>();
    services.database = registry.tryFind<DatabaseService>();
    services.notebooks = [&registry]() {
        EditorHost *host = registry.tryFind<EditorHost>();
        return host ? host->notebooks() : QList<Notebook>();
    };
    services.reloadHomeLists = [&registry]() {
        EditorHost *host = registry.tryFind<EditorHost>();
        return host ? host->loadNotes() : readyFuture();
    };
    return services;
}

namespace {

// The by-value shared_ptr lives in the coroutine frame, which keeps the host alive across the
// co_await. Taking it by reference would leave the running command with a dangling host.
QFuture<void> holdWhileRunning(std::shared_ptr<EditorPageExchangeHost> host, QFuture<void> running)
{
    co_await inContext(QCoreApplication::instance(), std::move(running));
    host.reset();
}

// Runs a command on a host that lives until the command has finished.
QFuture<void> onPageHost(EditorPage &page, ServiceRegistry &registry,
                         QFuture<void> (*command)(NoteExchangeHost &, ExchangeServices))
{
    auto host = std::make_shared<EditorPageExchangeHost>(page);
    return holdWhileRunning(host, command(*host, editorExchangeServices(registry)));
}

} // namespace

void addEditorScreenParts(EditorPageParts &parts, ServiceRegistry &registry)
{
    parts.pickTags = [](EditorPage &page, const QList<Tag> &tags, const QStringList &selectedIds) {
        // QPromise can only be moved, so a shared_ptr lets both the dialog's callback and the
        // failure branch below complete the same promise.
        auto promise = std::make_shared<QPromise<std::optional<QStringList>>>();
        promise->start();
        QFuture<std::optional<QStringList>> future = promise->future();
        const QSet<QString> selection(selectedIds.cbegin(), selectedIds.cend());
        TagPickerDialog *dialog = TagPickerDialog::showPicker(&page, tags, selection, [promise, selectedIds](const TagPickerDialog::Result &result) {
            std::optional<QStringList> ids;
            // A missing result leaves ids as nullopt, which stays distinct from an empty list,
            // where every tag was deselected. With selectedIds b, a and a result of a and c, the
            // first loop gives a and the second adds c.
            if (result) {
                ids = QStringList();
                // Kept in the order of the note's tags first, then the order the tags are listed.
                for (const QString &id : selectedIds)
                    if (result->contains(id))
                        ids->append(id);
                for (const QString &id : *result)
                    if (!ids->contains(id))
                        ids->append(id);
            }
            promise->addResult(ids);
            promise->finish();
        });
        // No dialog means no choice will arrive, so the future is finished here with nullopt.
        if (!dialog) {
            promise->addResult(std::nullopt);
            promise->finish();
        }
        return future;
    };
    parts.actions.exportNote = [&registry](EditorPage &page) {
        return onPageHost(page, registry, &onEditorExportCommand);
    };
    parts.actions.importExportedCopy = [&registry](EditorPage &page) {
        return onPageHost(page, registry, &importExportedCopyIntoEditor);
    };
    parts.actions.openImage = [&registry](EditorPage &page, const QString &file, const std::optional<QString> &noteId) {
        openImageViewer(&page, registry, file, noteId);
    };
}
