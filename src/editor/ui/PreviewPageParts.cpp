/*
 * Joins the preview pane and the outline panels to an editor page whose frame is built before its
 * controller exists. The slots that build widgets or jump to a line find or create one
 * PreviewPageState, a child of the page, which remembers the widgets made so far. Once the page is
 * ready, bind() creates the PositionSync and connects them; a widget made later is connected on
 * the spot, so widgets and readiness may come in either order. The lookup functions at the end
 * read that state and create nothing.
 */
#include "editor/ui/PreviewPageParts.h"

#include "core/FontSettingsService.h"
#include "core/ServiceRegistry.h"
#include "core/StorageService.h"
#include "editor/EditorController.h"
#include "editor/PositionSync.h"
#include "editor/PositionSyncControllerHost.h"
#include "editor/QtScheduler.h"
#include "editor/preview/AttachmentImageResolver.h"
#include "editor/ui/EditorDrawer.h"
#include "editor/ui/EditorPageCommands.h"
#include "editor/ui/EditorTextField.h"
#include "editor/ui/OutlinePanel.h"
#include "editor/ui/PositionSyncEditorView.h"
#include "editor/ui/PositionSyncPreviewView.h"
#include "editor/ui/PreviewPane.h"
#include "editor/ui/PreviewPaneBinding.h"

#include <QPointer>
#include <QRegularExpression>

#include <memory>

namespace {

// Everything the preview side keeps for one page; a child of the page.
class PreviewPageState : public QObject
{
public:
    // The page owns the state as its QObject parent, while the registry is held by reference and
    // must outlive it. The editor view gets a lookup instead of a pointer, because the text field
    // may not exist yet.
    PreviewPageState(EditorPage &page, ServiceRegistry &registry)
        : QObject(&page), m_page(&page), m_registry(registry),
          m_editorView([page = QPointer<EditorPage>(&page)]() -> QTextEdit * {
              return page && page->editorPane() ? page->editorField() : nullptr;
          })
    {
        setObjectName(QStringLiteral("previewPageState"));
        // The controller owns the selection: the field shows what it is given.
        m_editorView.setSelectionSetter([this](int anchor, int position) {
            // Both ends are clamped to the current text: with 10 characters, a request for 4 to 15
            // selects 4 to 10. Without a controller the request is dropped.
            if (EditorController *c = controller()) {
                EditorValue value = c->value();
                const int size = int(value.text.size());
                value.selection = TextSelection{std::clamp(anchor, 0, size), std::clamp(position, 0, size)};
                c->setValue(value);
            }
        });
        connect(&page, &EditorPage::readyChanged, this, [this] { bind(); });
    }

    ~PreviewPageState() override
    {
        // Closes the sync while the host, the views and the scheduler still exist. Members are
        // destroyed in reverse order of declaration, so m_sync has to stay declared after those.
        if (m_sync)
            m_sync->close();
    }

    static PreviewPageState *of(EditorPage &page)
    {
        // The class has no Q_OBJECT, so its type does not tell it from other QObjects; the object
        // name does. The name must match the constructor's and stay unique among the page's direct
        // children.
        return page.findChild<PreviewPageState *>(QStringLiteral("previewPageState"), Qt::FindDirectChildrenOnly);
    }

    static PreviewPageState &ensure(EditorPage &page, ServiceRegistry &registry)
    {
        if (PreviewPageState *state = of(page))
            return *state;
        return *new PreviewPageState(page, registry);
    }

    QWidget *makePane()
    {
        auto *pane = new PreviewPane();
        if (StorageService *storage = m_registry.tryFind<StorageService>()) {
            pane->setImageResolver(std::make_shared<AttachmentImageResolver>(
                [storage](const QString &link) { return storage->attachmentFileForLink(link); },
                storage->attachmentDirectory()));
        }
        m_pane = pane;
        m_previewView = std::make_unique<PositionSyncPreviewView>(pane);
        if (m_sync)
            bindPane();
        return pane;
    }

    QWidget *makeOutline(EditorPanelForm form)
    {
        const bool drawer = form == EditorPanelForm::drawer;
        const QPointer<EditorPage> page = m_page;
        OutlineActions actions;
        actions.previewVisible = [this] { return controller() && controller()->isPreviewVisible(); };
        actions.editorVisible = [this] { return controller() && controller()->isEditorVisible(); };
        actions.requestPreviewScroll = [this](int line, double alignment) {
            // Tested at the time of the call, because a panel can be built before bind() has
            // created the sync; until then the request does nothing.
            if (m_sync)
                m_sync->requestPreviewScroll(line, alignment);
        };
        actions.jumpEditorToLineEnd = [this](int line) {
            if (m_sync)
                m_sync->jumpEditorToLineEnd(line);
        };
        actions.jumpToStart = [this] {
            if (m_sync)
                m_sync->jumpToStart();
        };
        actions.jumpToEnd = [this] {
            if (m_sync)
                m_sync->jumpToEnd();
        };
        actions.pageHasOpenDrawer = [page] {
            return page && (page->overlayDrawer() != OverlayDrawer::none ||
                            (page->outlineDrawer() && page->outlineDrawer()->isOpen()) ||
                            (page->toolsDrawer() && page->toolsDrawer()->isOpen()));
        };
        actions.closeDrawer = [page] {
            if (!page)
                return;
            if (page->overlayDrawer() != OverlayDrawer::none)
                page->closeOverlayDrawer();
            else
                page->closeAllDrawers();
        };
        auto *panel = new OutlinePanel(std::move(actions), drawer, {}, &m_scheduler);
        m_outlines.append(panel);
        if (m_sync)
            panel->bindController(*controller(), m_registry.tryFind<FontSettingsService>());
        return panel;
    }

    EditorController *controller() const { return m_page ? m_page->controller() : nullptr; }
    PositionSync *sync() const { return m_sync.get(); }
    PreviewPane *pane() const { return m_pane.data(); }
    PreviewPaneBinding *binding() const { return m_binding.data(); }

    // Does its work once: it returns while the page is not ready or has no controller, and m_sync
    // marks the work as done. Both the ready signal and showPendingLine can therefore call it.
    void bind()
    {
        EditorController *c = controller();
        if (m_sync || !c || !m_page || !m_page->isReady())
            return;
        m_host = std::make_unique<PositionSyncControllerHost>(*c);
        m_sync = std::make_unique<PositionSync>(m_scheduler, *m_host);
        m_sync->setEditor(&m_editorView);
        m_host->attach(*m_sync);
        connect(c, &QObject::destroyed, this, [this] {
            if (m_sync)
                m_sync->close();
        });
        bindPane();
        for (const QPointer<OutlinePanel> &panel : std::as_const(m_outlines)) {
            if (panel)
                panel->bindController(*c, m_registry.tryFind<FontSettingsService>());
        }
    }

    void showPendingLine()
    {
        // The state may have been created after the page became ready and so have missed
        // readyChanged; binding here makes up for that.
        bind();
        EditorController *c = controller();
        // While binding is not possible yet, the pending line stays in the controller for a later
        // call.
        if (!c || !m_sync || !c->pendingLineIndex())
            return;
        // Copied before it is cleared, and cleared before the jump, so that a second call does not
        // jump to the same line again.
        const int line = *c->pendingLineIndex();
        c->clearPendingLineIndex();
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        // Runs of white space separate the keywords: "red  fox" gives "red" and "fox", and no
        // query gives an empty list.
        const QStringList keywords = c->query().value_or(QString()).split(blanks, Qt::SkipEmptyParts);
        m_sync->jumpToPendingLine(line, keywords);
    }

private:
    // Callers make sure that m_sync exists. An existing binding is kept.
    void bindPane()
    {
        EditorController *c = controller();
        if (!m_pane || !c || m_binding)
            return;
        m_sync->setPreview(m_previewView.get());
        m_binding = new PreviewPaneBinding(*m_pane, *c, m_registry.tryFind<FontSettingsService>(), m_sync.get(), this);
    }

    QPointer<EditorPage> m_page;
    ServiceRegistry &m_registry;
    QtScheduler m_scheduler;
    PositionSyncEditorView m_editorView;
    std::unique_ptr<PositionSyncPreviewView> m_previewView;
    std::unique_ptr<PositionSyncControllerHost> m_host;
    std::unique_ptr<PositionSync> m_sync;
    QPointer<PreviewPane> m_pane;
    QPointer<PreviewPaneBinding> m_binding;
    QList<QPointer<OutlinePanel>> m_outlines;
};

}  // namespace

void addPreviewPageParts(EditorPageParts &parts, ServiceRegistry &registry)
{
    // The slots hold the registry by reference, so it must outlive the parts and the pages built
    // from them.
    parts.previewPane = [&registry](EditorPage &page) {
        return PreviewPageState::ensure(page, registry).makePane();
    };
    parts.outlinePanel = [&registry](EditorPage &page, EditorPanelForm form) {
        return PreviewPageState::ensure(page, registry).makeOutline(form);
    };
    parts.showPendingLine = [&registry](EditorPage &page) {
        PreviewPageState::ensure(page, registry).showPendingLine();
    };
    // The switch keeps the heading nearest to what was shown in view of the other pane.
    parts.togglePreviewMode = [](EditorPage &page) {
        // Before the page is bound there is no sync to keep the place, so the controller switches
        // the mode directly.
        if (PositionSync *sync = previewPositionSync(page))
            sync->togglePreviewMode();
        else if (page.controller())
            page.controller()->togglePreviewMode();
    };
}

EditorPageParts appEditorPageParts(ServiceRegistry &registry)
{
    EditorPageParts parts;
    addPreviewPageParts(parts, registry);
    addToolsPageParts(parts);
    return parts;
}

PositionSync *previewPositionSync(EditorPage &page)
{
    PreviewPageState *state = PreviewPageState::of(page);
    return state ? state->sync() : nullptr;
}

PreviewPane *previewPaneOf(EditorPage &page)
{
    PreviewPageState *state = PreviewPageState::of(page);
    return state ? state->pane() : nullptr;
}

PreviewPaneBinding *previewBindingOf(EditorPage &page)
{
    // The binding exists only once the pane was made and the page became ready, in either order.
    PreviewPageState *state = PreviewPageState::of(page);
    return state ? state->binding() : nullptr;
}
