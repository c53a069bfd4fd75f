/*
 * Carries out the editor page's commands, from bottom bar, app bar, paste key and tools panel
 * alike, mostly by handing them to the controller, a command object or a dialog. Bar commands come
 * in through a switch, while the panel's items carry their actions with them. The command objects
 * exist only with tool commands on and once the page is ready with a controller; until then their
 * pointers are null and the methods that use them do nothing. Callbacks given to longer-lived
 * objects or dialogs go through guarded pointers and look up page and controller again when they
 * run. Longer commands return a future that ends with their work.
 */
#include "editor/ui/EditorPageCommands.h"

#include "core/Async.h"
#include "core/EditorSettingsService.h"
#include "core/LayoutSettingsService.h"
#include "core/ServiceRegistry.h"
#include "core/StorageService.h"
#include "core/platform/QtAttachmentClipboard.h"
#include "core/platform/QtAttachmentPicker.h"
#include "core/ui/ErrorGuard.h"
#include "core/ui/Toast.h"
#include "editor/AttachmentInserter.h"
#include "editor/ConflictMergeMode.h"
#include "editor/InNoteSearch.h"
#include "editor/LineTools.h"
#include "editor/PositionSync.h"
#include "editor/QtScheduler.h"
#include "editor/ToolbarSnippets.h"
#include "editor/ui/EditorConfirmDialog.h"
#include "editor/ui/EditorSettingsDialog.h"
#include "editor/ui/EditorTextField.h"
#include "editor/ui/FindReplaceDialog.h"
#include "editor/ui/ImageInsertDialogs.h"
#include "editor/ui/InNoteSearchDialog.h"
#include "editor/ui/InsertTableDialog.h"
#include "editor/ui/LineCopyDialog.h"
#include "editor/ui/NoteInfoDialog.h"
#include "editor/ui/PreviewBlockLayout.h"
#include "editor/ui/PreviewPageParts.h"
#include "editor/ui/PreviewPane.h"
#include "editor/ui/PreviewPaneBinding.h"
#include "editor/ui/ToolsPanelIcons.h"
#include "store/DatabaseService.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace {

// Wraps a command's future so that a caller can wait for its end without seeing its result or its
// failure: the value is dropped and an exception ends here. The future is taken by value, so the
// coroutine owns it while suspended.
template <typename T>
QFuture<void> finished(QObject *context, QFuture<T> future)
{
    try {
        co_await inContext(context, std::move(future));
    } catch (...) {
        // The commands report their own failures.
    }
}

// An already finished future, for commands that ran to their end at once or had nothing to act on,
// so that panel items can all share one action type.
QFuture<void> done()
{
    return readyFuture();
}

const QString kSelectModeTitle = QStringLiteral("选择模式");
const QString kSelectModeOn = QStringLiteral("已开启：先点起点，再点终点选中区间");
const QString kSelectModeOff = QStringLiteral("已关闭：恢复拖动选择");

} // namespace

// The page becomes the QObject parent and thereby the owner. Layout settings are required and
// fetched here as a reference, so later code uses m_layout without a null check; the storage,
// database and editor settings services are looked up with tryFind when needed and may be absent.
// Nothing that needs the controller is made here: that waits for readyChanged.
EditorPageCommands::EditorPageCommands(EditorPage &page, ServiceRegistry &registry, bool toolCommands)
    : QObject(&page), m_page(&page), m_registry(registry), m_scheduler(std::make_unique<QtScheduler>()),
      m_layout(&registry.find<LayoutSettingsService>()), m_toolCommands(toolCommands)
{
    setObjectName(QStringLiteral("editorPageCommands"));
    connect(&page, &EditorPage::readyChanged, this, [this] { bind(); });
}

// Defined in this file because the header only forward-declares several of the types held by
// unique_ptr, and deleting them needs their full definitions.
EditorPageCommands::~EditorPageCommands()
{
    // The search's pending steps go before the scheduler.
    m_search.reset();
}

EditorPageCommands *EditorPageCommands::of(EditorPage &page)
{
    return &page.commands();
}

// Asked for anew on each use and null once the page is gone. The page's controller can change or
// close, so a pointer from before a wait or a callback must not be reused after it.
EditorController *EditorPageCommands::controller() const
{
    return m_page ? m_page->controller() : nullptr;
}

void EditorPageCommands::toast(const QString &title, const QString &message, int durationMs) const
{
    showToast(m_page.data(), title, message, std::chrono::milliseconds(durationMs));
}

// Builds the command objects on the first readyChanged that finds a ready page with a controller.
// m_search doubles as the mark that this has happened: later signals return at the guard, so
// nothing is made or connected twice. Without tool commands it returns at once and those members
// stay null.
void EditorPageCommands::bind()
{
    EditorController *c = controller();
    if (!m_toolCommands || m_search || !c || !m_page || !m_page->isReady())
        return;
    // The callbacks below are stored in other objects and may run late, so they capture this
    // guarded pointer, which turns null when the dispatcher is destroyed, and test it before each
    // use.
    const QPointer<EditorPageCommands> self(this);
    const EditorCommandToast commandToast = [self](const QString &title, const QString &message, int ms) {
        if (self)
            self->toast(title, message, ms);
    };
    // Shared by search and merge. With a position sync on the page, the given range is scrolled
    // into view; without one, the range is ignored and the field just brings its cursor into view.
    const auto scrollRange = [self](int offset, int length) {
        if (!self || !self->m_page)
            return;
        if (PositionSync *sync = previewPositionSync(*self->m_page))
            sync->scrollRangeIntoView(offset, length);
        else
            self->m_page->editorField()->ensureCursorVisible();
    };

    // The search reaches the preview through these functions alone. Each finds the pane, binding
    // or sync again at call time, so a missing preview yields an empty or neutral answer instead
    // of a stale pointer.
    InNoteSearchView view;
    view.scrollRangeIntoView = scrollRange;
    view.requestPreviewScroll = [self](int line, double alignment) {
        if (self && self->m_page)
            if (PositionSync *sync = previewPositionSync(*self->m_page))
                sync->requestPreviewScroll(line, alignment);
    };
    view.scrollPreviewBy = [self](double pixels) {
        if (self && self->m_page)
            if (PositionSync *sync = previewPositionSync(*self->m_page))
                sync->scrollPreviewBy(pixels);
    };
    view.hitBlocks = [self]() -> QList<int> {
        PreviewPaneBinding *binding = self && self->m_page ? previewBindingOf(*self->m_page) : nullptr;
        return binding ? binding->result().hitToBlock : QList<int>();
    };
    // Returns -1 both for a missing binding and for a block index outside the current result,
    // which can shrink when the text changes.
    view.blockFirstLine = [self](int block) -> int {
        PreviewPaneBinding *binding = self && self->m_page ? previewBindingOf(*self->m_page) : nullptr;
        if (!binding || block < 0 || block >= binding->result().blocks.size())
            return -1;
        return binding->result().blocks.at(block).firstLine;
    };
    // Finds the current hit's top edge in the pane in two steps: hit index to block index, then
    // the hit's rectangle inside that block's layout. With hitToBlock [0, 3, 3] and hit 2 the
    // block is 3; if its item starts at 400 and the hit lies 25 below that, the result is 425. It
    // is nullopt when no hit is current, the index is out of range, or the block has no item or
    // layout.
    view.currentHitTop = [self]() -> std::optional<double> {
        if (!self || !self->m_page || !self->controller())
            return std::nullopt;
        PreviewPane *pane = previewPaneOf(*self->m_page);
        PreviewPaneBinding *binding = previewBindingOf(*self->m_page);
        const int hit = self->controller()->previewHit.get();
        if (!pane || !binding || hit < 0 || hit >= binding->result().hitToBlock.size())
            return std::nullopt;
        const int block = binding->result().hitToBlock.at(hit);
        const PreviewPaneItem *item = pane->itemAt(block);
        if (!item || !item->layout())
            return std::nullopt;
        const std::optional<QRectF> rect = item->layout()->hitRect(hit);
        if (!rect)
            return std::nullopt;
        return pane->itemRect(block).top() + rect->top();
    };
    view.previewViewportHeight = [self]() -> double {
        PreviewPane *pane = self && self->m_page ? previewPaneOf(*self->m_page) : nullptr;
        return pane ? pane->viewportHeight() : 0.0;
    };
    // From here on the guard at the top of bind() holds. The view is moved, as this is its last
    // use, while scrollRange was copied into it and is still valid for the merge mode on the next
    // line.
    m_search = std::make_unique<InNoteSearch>(*c, *m_scheduler, commandToast, std::move(view));
    m_merge = std::make_unique<ConflictMergeMode>(*c, commandToast, scrollRange);
    m_snippets = std::make_unique<ToolbarSnippets>(*c);
    m_lineTools = std::make_unique<LineTools>(*c, [](const QString &text) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    });

    m_picker = std::make_unique<QtAttachmentPicker>(m_page);
    m_clipboard = std::make_unique<QtAttachmentClipboard>();
    m_imageDialogs = new ImageInsertDialogs(m_page);
    // Both services are needed for attachments. If either is missing, m_attachments stays null,
    // and paste(), insertImages() and insertAttachments() return a finished future without doing
    // anything.
    StorageService *storage = m_registry.tryFind<StorageService>();
    DatabaseService *database = m_registry.tryFind<DatabaseService>();
    if (storage && database) {
        AttachmentInserter::Ports ports;
        // Picker and clipboard are lent as raw pointers; the unique_ptr members remain their
        // owners.
        ports.picker = m_picker.get();
        ports.clipboard = m_clipboard.get();
        ports.dialogs = m_imageDialogs->ports();
        ports.toast = [self](const QString &title, const QString &message) {
            if (self)
                self->toast(title, message);
        };
        // Owned by the controller it edits: a controller that goes first (a new page took over the
        // registration) ends the inserter's waits with it.
        m_attachments = new AttachmentInserter(*c, *storage, *database, std::move(ports), c);
    }

    // Serves panels made before the page was ready; makeToolsPanel() does the same for those made
    // afterwards. The panel is the connection's context, so the connection ends with it, and
    // entries of deleted panels are null and skipped.
    for (const QPointer<ToolsPanel> &panel : std::as_const(m_panels)) {
        if (panel) {
            panel->setTags(c->tags.get());
            connect(&c->tags, &ObservableSignal::changed, panel, [panel = panel.data(), c] { panel->setTags(c->tags.get()); });
        }
    }
    bindPreview();
    // The preview's binding may come a moment later.
    QTimer::singleShot(0, this, [this] { bindPreview(); });
}

// Joins search and preview: the preview asks for the keywords to highlight, and a click on an
// image opens the viewer. It needs m_search, so it must follow the search's creation in bind(),
// whose two calls are the only ones; pane and binding have to exist by the second.
void EditorPageCommands::bindPreview()
{
    if (m_previewBound || !m_page || !m_search)
        return;
    PreviewPaneBinding *binding = previewBindingOf(*m_page);
    PreviewPane *pane = previewPaneOf(*m_page);
    if (!binding || !pane)
        return;
    // Set only when both parts were found, so a failed first try leaves the second one open, while
    // a successful one keeps imageActivated from being connected twice and opening an image twice.
    m_previewBound = true;
    const QPointer<InNoteSearch> search(m_search.get());
    binding->setKeywordsProvider([search] { return search ? search->keywords() : QStringList(); });
    connect(pane, &PreviewPane::imageActivated, this, &EditorPageCommands::openImage);
}

// A drawer gets a callback that closes it; a side pane gets an empty one. The panel is created
// without a parent, so the caller has to take it into its widget tree; m_panels only watches it.
QWidget *EditorPageCommands::makeToolsPanel(EditorPanelForm form)
{
    const bool drawer = form == EditorPanelForm::drawer;
    const QPointer<EditorPage> page = m_page;
    std::function<void()> close;
    if (drawer) {
        close = [page] {
            if (page)
                page->closeToolsDrawer();
        };
    }
    auto *panel = new ToolsPanel(drawer, std::move(close));
    panel->setItems(toolsPanelItems());
    panel->setEditorSettingsAction([this] { openEditorSettingsDialog(); });
    m_panels.append(panel);
    // A null m_search means bind() has not run yet and will set the tags itself from m_panels. So
    // a panel is connected to the tags in one place or the other, not in both.
    if (EditorController *c = controller(); c && m_search) {
        panel->setTags(c->tags.get());
        connect(&c->tags, &ObservableSignal::changed, panel, [panel, c] { panel->setTags(c->tags.get()); });
    }
    return panel;
}

// Builds the list afresh on each call. The order of the append calls is the order of the list, so
// a new command goes in where it should stand.
QList<ToolsPanelItem> EditorPageCommands::toolsPanelItems()
{
    // The label also serves as the icon key unless another is given, as for the two "图片" items.
    const auto item = [](const QString &label, std::function<QFuture<void>()> action, bool closeFirst,
                         const QString &iconKey = QString()) {
        return ToolsPanelItem{toolsPanelIcon(iconKey.isEmpty() ? label : iconKey), label, std::move(action), closeFirst};
    };
    // Turns a plain step into a panel action: the step runs through guardUi when the action is
    // called, and the returned future is already finished by then.
    const auto now = [this](auto step) {
        return [this, step]() -> QFuture<void> {
            guardUi(m_page.data(), [&] { step(); });
            return done();
        };
    };
    // m_snippets is tested when the item is used, not when it is built, so items made before the
    // page was ready start to work once bind() has run.
    const auto snippet = [this, now](const QString &key) {
        return now([this, key] {
            if (m_snippets)
                m_snippets->applySnippet(key);
        });
    };
    QList<ToolsPanelItem> items;
    items.append(item(QStringLiteral("标签"), [this] { return editTags(); }, false));
    items.append(item(QStringLiteral("时间"), now([this] {
                          if (m_snippets)
                              m_snippets->insertTimestamp();
                      }),
                      false));
    items.append(item(QStringLiteral("详情"), now([this] { openNoteInfo(); }), false));
    items.append(item(QStringLiteral("复制"), now([this] { copyOrCut(false); }), true));
    items.append(item(QStringLiteral("剪切"), now([this] { copyOrCut(true); }), true));
    items.append(item(QStringLiteral("粘贴"), [this] { return paste(); }, true));
    items.append(item(QStringLiteral("替换"), now([this] { openFindReplaceDialog(); }), true));
    for (const QString &key : {QStringLiteral("H1"), QStringLiteral("H2"), QStringLiteral("H3"), QStringLiteral("H4"),
                               QStringLiteral("H5"), QStringLiteral("分隔"), QStringLiteral("粗体"), QStringLiteral("斜体"),
                               QStringLiteral("链接")})
        items.append(item(key, snippet(key), false));
    // Applies the "图片" snippet to the text. The later item with the same label and icon goes to
    // insertImages() instead, so label or icon alone does not identify a command.
    items.append(item(QStringLiteral("图片"), snippet(QStringLiteral("图片")), false, QStringLiteral("image")));
    for (const QString &key : {QStringLiteral("代码"), QStringLiteral("引用"), QStringLiteral("列表"), QStringLiteral("有序")})
        items.append(item(key, snippet(key), false));
    items.append(item(QStringLiteral("图片"), [this] { return insertImages(); }, false, QStringLiteral("image")));
    items.append(item(QStringLiteral("附件"), [this] { return insertAttachments(); }, false));
    items.append(item(QStringLiteral("表格"), now([this] { openInsertTableDialog(); }), false));
    items.append(item(QStringLiteral("导出"), [this] { return exportNote(); }, false));
    items.append(item(QStringLiteral("导入"), [this] { return importExportedCopy(); }, false));
    items.append(item(QStringLiteral("合并"), now([this] { startMerge(); }), true));
    return items;
}

// Dispatch -------------------------------------------------------------------------------------

void EditorPageCommands::onBarCommand(EditorBarCommand command, bool wide)
{
    EditorPage *page = m_page.data();
    if (!page)
        return;
    // May be null. The layout commands work without a controller, so the test is left to the cases
    // that use it.
    EditorController *c = controller();
    LayoutSettingsService &layout = *m_layout;
    switch (command) {
    case EditorBarCommand::outline:
        if (wide)
            guardUi(page, [&layout] { layout.setShowOutline(!layout.editShowOutline.get()); });
        else
            page->openDrawer(OverlayDrawer::outline);
        break;
    case EditorBarCommand::search:
        if (m_toolCommands)
            openSearchDialog();
        break;
    case EditorBarCommand::searchPrevious:
        if (m_toolCommands && m_search)
            m_search->searchPrevious();
        break;
    case EditorBarCommand::searchNext:
        if (m_toolCommands && m_search)
            m_search->searchNext();
        break;
    // With tool commands on, the search object ends its own search. Without them no such object
    // exists, and clearing the controller's flag is all there is to do. The merge cases below
    // split in the same way.
    case EditorBarCommand::closeSearch:
        if (m_toolCommands) {
            if (m_search)
                m_search->endSearch();
        } else if (c) {
            c->searchOn.set(false);
        }
        break;
    case EditorBarCommand::undo:
        if (c)
            c->undo();
        break;
    case EditorBarCommand::mergeUndo:
        if (m_toolCommands) {
            if (m_merge)
                m_merge->revertStep();
        } else if (c) {
            c->undo();
        }
        break;
    case EditorBarCommand::redo:
        if (c)
            c->redo();
        break;
    case EditorBarCommand::clickSelect:
        toggleClickSelect();
        break;
    case EditorBarCommand::tools:
        if (wide)
            guardUi(page, [&layout] { layout.setShowTools(!layout.editShowTools.get()); });
        else
            page->openDrawer(OverlayDrawer::tools);
        break;
    case EditorBarCommand::mergeSkip:
        if (m_toolCommands && m_merge)
            m_merge->skip();
        break;
    case EditorBarCommand::mergeAccept:
        if (m_toolCommands && m_merge)
            m_merge->resolve(true);
        break;
    case EditorBarCommand::mergeReject:
        if (m_toolCommands && m_merge)
            m_merge->resolve(false);
        break;
    // The returned future is dropped, since closeMerge() waits for the user's answer on its own
    // and the bar does not wait for it.
    case EditorBarCommand::mergeClose:
        if (m_toolCommands)
            closeMerge();
        else if (c)
            c->mergeMode.set(false);
        break;
    }
}

void EditorPageCommands::modeAction()
{
    EditorController *c = controller();
    if (!m_page || !c)
        return;
    if (c->isSplitView()) {
        c->saveNote();
        return;
    }
    // The page's parts may bring their own way to switch modes; the controller's switch is the
    // fallback.
    if (m_page->parts().togglePreviewMode)
        m_page->parts().togglePreviewMode(*m_page);
    else
        c->togglePreviewMode();
    // Back to editing: the keys go to the text at once.
    c = controller();
    // The controller was fetched again because the switch may have closed or replaced it. Focus
    // moves only if the editor is visible now, so switching to the preview alone leaves it where
    // it was.
    if (m_page && c && !c->isClosed() && c->isEditorVisible())
        m_page->editorField()->setFocus(Qt::OtherFocusReason);
}

// With tool commands on, paste goes through the attachment inserter; otherwise the field takes
// plain text only.
void EditorPageCommands::pasteRequested()
{
    if (m_toolCommands)
        paste();
    else if (m_page)
        m_page->editorField()->pastePlainText();
}

// Depends on the controller alone, so it works with tool commands off as well.
void EditorPageCommands::toggleClickSelect()
{
    EditorController *c = controller();
    if (!c)
        return;
    const bool on = !c->clickSelectMode.get();
    c->clickSelectMode.set(on);
    showToast(m_page.data(), kSelectModeTitle, on ? kSelectModeOn : kSelectModeOff, std::chrono::seconds(1));
}

// Commands -------------------------------------------------------------------------------------

void EditorPageCommands::openSearchDialog()
{
    // The dialog opens with the current query, or empty if there is none. Its callback holds a
    // guarded pointer to the search, as the dialog may outlast it.
    if (!m_page || !m_search)
        return;
    const QPointer<InNoteSearch> search(m_search.get());
    showInNoteSearchDialog(m_page, m_search->query().value_or(QString()), [search](const QString &text) {
        if (search)
            search->startSearch(text);
    });
}

void EditorPageCommands::openFindReplaceDialog()
{
    EditorController *c = controller();
    if (!m_page || !c || !m_search)
        return;
    QString initial;
    if (hasRangeSelection(c->value())) {
        // The selection is clamped to the text's length before it is cut out, so offsets past the
        // end cannot reach mid(). For "abcdefg" with a selection from 2 to 5 this is mid(2, 3),
        // and the dialog starts with "cde".
        const TextSelection s = c->selection().clampedTo(c->text().size());
        initial = c->text().mid(s.start(), s.end() - s.start());
    }
    FindReplaceDialog *dialog = showFindReplaceDialog(m_page, *m_search, initial);
    if (!dialog)
        return;
    // The match shown in the editor field, as the field has scrolled to it.
    const QPointer<EditorPage> page(m_page);
    // The rectangle spans the caret positions at the selection's two ends, then moves from
    // viewport to window coordinates. Carets at x 40 and 90 on one line, each 1 wide and 20 high,
    // give a box 51 wide and 20 high. It is nullopt when the page is gone, the field is hidden or
    // a caret has no rectangle.
    dialog->setMatchRect([page]() -> std::optional<QRect> {
        EditorController *controller = page ? page->controller() : nullptr;
        EditorTextField *field = page ? page->editorField() : nullptr;
        if (!controller || !field || !field->isVisible())
            return std::nullopt;
        const TextSelection s = controller->selection().clampedTo(controller->text().size());
        const std::optional<QRectF> from = field->caretRectAt(s.start());
        const std::optional<QRectF> to = field->caretRectAt(s.end());
        if (!from || !to)
            return std::nullopt;
        const QRect inField = from->united(*to).toAlignedRect();
        return QRect(field->viewport()->mapTo(field->window(), inField.topLeft()), inField.size());
    });
    // Put off to the next turn of the event loop. With the dialog as context, the call is dropped
    // if the dialog is deleted first.
    QTimer::singleShot(0, dialog, [dialog] { dialog->keepClearOfMatch(); });
}

void EditorPageCommands::openLineCopyDialog(bool cut)
{
    if (!m_page || !m_lineTools)
        return;
    const QPointer<EditorPageCommands> self(this);
    showLineCopyDialog(
        m_page, cut,
        [self](bool cutLines, qint64 count) {
            if (self && self->m_lineTools)
                self->m_lineTools->copyLines(cutLines, count);
        },
        [self](const QString &title, const QString &message) {
            if (self)
                self->toast(title, message);
        });
}

void EditorPageCommands::copyOrCut(bool cut)
{
    if (!m_lineTools)
        return;
    // False means that the selection gave nothing to copy or cut, and the line dialog takes over
    // with the same mode. The local name hides the helper done() within this method.
    const bool done = cut ? m_lineTools->cutSelection() : m_lineTools->copySelection();
    if (!done)
        openLineCopyDialog(cut);
}

void EditorPageCommands::openEditorSettingsDialog()
{
    if (EditorSettingsService *settings = m_registry.tryFind<EditorSettingsService>(); settings && m_page)
        showEditorSettingsDialog(m_page, *settings);
}

void EditorPageCommands::openNoteInfo()
{
    if (EditorController *c = controller(); c && m_page)
        showNoteInfo(m_page, c->noteInfo());
}

void EditorPageCommands::openInsertTableDialog()
{
    if (!m_page || !m_snippets)
        return;
    const QPointer<EditorPageCommands> self(this);
    showInsertTableDialog(m_page, [self](int rows, int columns) {
        if (self && self->m_snippets)
            guardUi(self->m_page.data(), [&] { self->m_snippets->insertTable(rows, columns); });
    });
}

// m_search is not used here; it is tested as the sign that bind() has run. exportNote() and
// importExportedCopy() test it for the same reason.
QFuture<void> EditorPageCommands::editTags()
{
    EditorController *c = controller();
    if (!c || !m_search)
        return done();
    return finished(this, c->editTags());
}

QFuture<void> EditorPageCommands::paste()
{
    if (!m_attachments)
        return done();
    return finished(this, m_attachments->paste());
}

QFuture<void> EditorPageCommands::insertImages()
{
    if (!m_attachments)
        return done();
    return finished(this, m_attachments->insertImages());
}

QFuture<void> EditorPageCommands::insertAttachments()
{
    if (!m_attachments)
        return done();
    return finished(this, m_attachments->insertAttachments());
}

// The work itself is an action supplied by the page's parts. Where none is set, the command ends
// at once; importExportedCopy() follows the same pattern.
QFuture<void> EditorPageCommands::exportNote()
{
    if (!m_page || !m_search || !m_page->parts().actions.exportNote)
        return done();
    return finished(this, m_page->parts().actions.exportNote(*m_page));
}

QFuture<void> EditorPageCommands::importExportedCopy()
{
    if (!m_page || !m_search || !m_page->parts().actions.importExportedCopy)
        return done();
    return finished(this, m_page->parts().actions.importExportedCopy(*m_page));
}

void EditorPageCommands::startMerge()
{
    if (m_merge)
        m_merge->start();
}

// While a confirmation is open, m_closingMerge turns further calls away, so pressing the button
// again does not stack a second dialog.
QFuture<void> EditorPageCommands::closeMerge()
{
    if (!m_merge || m_closingMerge)
        return done();
    return closeMergeWhenAsked();
}

QFuture<void> EditorPageCommands::closeMergeWhenAsked()
{
    m_closingMerge = true;
    bool close = true;
    // The question is asked only while a conflict marker is left anywhere in the text. With none
    // left, close keeps its initial true and merge mode ends without a dialog.
    if (m_merge->nextMarkerFrom(0)) {
        try {
            close = co_await inContext(
                this, EditorConfirmDialog::confirm(m_page, QStringLiteral("关闭合并"),
                                                   QStringLiteral("还有未处理的冲突标记。关闭后已处理的内容会保存，"
                                                                  "未处理的标记留在笔记中，可以稍后再合并。确定关闭？")));
        } catch (...) {
            // A failed dialog counts as a "no": merge mode stays on. Because the exception stops
            // here, the flag below is cleared in this case too, and closing can be tried again.
            close = false;
        }
    }
    m_closingMerge = false;
    // Merge object and controller are checked only now, after the wait, because the page may have
    // changed while the dialog was open.
    EditorController *c = controller();
    if (!close || !m_merge || !c)
        co_return;
    m_merge->close();
    // What was merged so far is stored now.
    co_await inContext(this, c->saveNote());
}

void EditorPageCommands::openImage(const QString &file)
{
    if (!m_page || !controller() || !m_page->parts().actions.openImage)
        return;
    // The note is open already: the viewer is not tied to it ("跳转到笔记" is left out).
    m_page->parts().actions.openImage(*m_page, file, std::nullopt);
}

// Parts ----------------------------------------------------------------------------------------

void addToolsPageParts(EditorPageParts &parts)
{
    // The lambda captures nothing and takes the dispatcher from the page it is given, so the same
    // parts can serve more than one page.
    parts.toolsPanel = [](EditorPage &page, EditorPanelForm form) { return page.commands().makeToolsPanel(form); };
    parts.toolCommands = true;
}
