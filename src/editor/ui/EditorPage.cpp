/*
 * Assembles the editing screen and keeps it in step with its controller and the settings services.
 * The constructor builds the frame, binds a new controller to it, subscribes to the observable
 * values and starts the load; the frame stays hidden until a note is open. From then on a watched
 * value or a resize triggers one refresh, which sets the app bar, body, bottom bar and drawers
 * from the current state. The narrow layout's open drawer is recorded in one of two variables,
 * chosen by the keep-input-method setting. Back, a failed load and the controller's own request to
 * leave all end in one queued exit.
 */
#include "editor/ui/EditorPage.h"

#include "core/Async.h"
#include "core/EditorSettingsService.h"
#include "core/FontSettingsService.h"
#include "core/LayoutSettingsService.h"
#include "core/Os.h"
#include "core/ServiceRegistry.h"
#include "core/ui/AppStyle.h"
#include "core/ui/BottomBar.h"
#include "core/ui/ColumnResizeHandle.h"
#include "core/ui/ErrorGuard.h"
#include "core/ui/ResizableSidePanel.h"
#include "core/ui/RootApp.h"
#include "core/Routes.h"
#include "core/ui/Toast.h"
#include "editor/EditorHost.h"
#include "editor/preview/OutlineHeadings.h"
#include "editor/ui/EditorAppBar.h"
#include "editor/ui/EditorConfirmDialog.h"
#include "editor/ui/EditorDrawer.h"
#include "editor/ui/EditorEdgeSwipeStrip.h"
#include "editor/ui/EditorLazyPanel.h"
#include "editor/ui/EditorPageCommands.h"
#include "editor/ui/EditorPane.h"
#include "editor/ui/EditorTextField.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

QWidget *placeholder(const QString &name, QWidget *parent = nullptr)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

// The query's keywords: split at runs of white space, empty pieces dropped.
bool hasKeywords(const std::optional<QString> &query)
{
    if (!query)
        return false;
    // Static, so the pattern is compiled once. A query of nothing but blanks splits into an empty
    // list and counts as no query.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return !query->split(blanks, Qt::SkipEmptyParts).isEmpty();
}

} // namespace

EditorPage::EditorPage(ServiceRegistry &registry, const QVariantMap &arguments, EditorPageParts parts, QWidget *parent)
    : QWidget(parent), m_registry(registry), m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("EditorPage"));
    // The layout service is required and used without a check. The editor settings and the fonts
    // may be absent, so their pointers are tested before use.
    m_layout = &registry.find<LayoutSettingsService>();
    m_editorSettings = registry.tryFind<EditorSettingsService>();
    m_fonts = registry.tryFind<FontSettingsService>();
    // The order of these steps matters: buildFrame connects the mode button and the bottom bar to
    // the commands, bindController hands the controller to the field that buildFrame made, and
    // watchValues dereferences the controller.
    m_commands = new EditorPageCommands(*this, registry, m_parts.toolCommands);

    buildFrame();
    bindController();

    watchValues();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (m_ready && m_controller && (state == Qt::ApplicationInactive || state == Qt::ApplicationSuspended))
            m_controller->onAppInactive();
    });
    if (QInputMethod *im = QGuiApplication::inputMethod()) {
        connect(im, &QInputMethod::keyboardRectangleChanged, this, [this] { onKeyboardInsetChanged(true); });
        connect(im, &QInputMethod::visibleChanged, this, [this] { onKeyboardInsetChanged(true); });
    }
    // Picks up a keyboard that is already up when the page is made. The refresh after it finds the
    // page not ready and hides the frame.
    onKeyboardInsetChanged(false);
    refresh();

    // The note opens at once; the page turns ready never inside its constructor.
    const QFuture<bool> loading = m_controller->loadFromRoute(arguments);
    const bool isNew = EditRouteArgs::fromMap(arguments).isNew;
    // The queued start also lets registerEditorPage set the leave handler first, which it can do
    // only after this constructor has returned.
    QTimer::singleShot(0, this, [this, loading, isNew] { afterLoad(loading, isNew); });
}

void EditorPage::bindController()
{
    // A page still on its way out may hold the registration; the new page takes it over.
    if (m_registry.isRegistered<EditorController>())
        m_registry.remove<EditorController>();
    // Ownership moves into the registry at the end of this method. The page keeps a QPointer,
    // which turns null when the controller is destroyed, so later code tests it before use.
    auto controller = std::make_unique<EditorController>(m_registry);
    m_controller = controller.get();
    // The callbacks can be called after the page has gone, so they hold a guarded pointer instead
    // of this. The prompts then answer without a dialog: not confirmed, no tags picked, keep open.
    const QPointer<EditorPage> self(this);
    controller->setToastSink([self](const QString &title, const QString &message) {
        showToast(self.data(), title, message);
    });
    controller->setLeavePageHandler([self] {
        if (self)
            self->leaveNow();
    });
    EditorPrompts prompts;
    prompts.confirm = [self](const QString &title, const QString &message) {
        return self ? EditorConfirmDialog::confirm(self, title, message) : readyFuture(false);
    };
    prompts.pickTags = [self](const QList<Tag> &tags, const QStringList &ids) {
        if (!self || !self->m_parts.pickTags)
            return readyFuture(std::optional<QStringList>());
        return self->m_parts.pickTags(*self, tags, ids);
    };
    prompts.askUnsavedClose = [self](const QString &message) {
        return self ? EditorConfirmDialog::askUnsavedClose(self, message) : readyFuture(UnsavedCloseChoice::keepOpen);
    };
    controller->setPrompts(std::move(prompts));
    controller->setOutlineParser([](const QString &text) { return parseOutlineHeadings(text); });
    controller->setFirstVisibleLineProvider([self]() -> int {
        if (!self || !self->m_controller)
            return 0;
        EditorTextField *field = self->editorField();
        // A hidden field has no scroll position worth reporting, so offset 0 stands in for it
        // while the preview is shown alone.
        return self->m_controller->lineOfOffset(field->isVisible() ? field->firstVisibleOffset() : 0);
    });
    m_registry.put<EditorController>(std::move(controller));

    EditorTextField *field = editorField();
    field->setController(m_controller);
    connect(m_controller, &EditorController::pasteRequested, m_commands, &EditorPageCommands::pasteRequested);
}

// The arguments are taken by value because the coroutine outlives the timer callback that starts
// it; references would dangle after the first suspension. A load that throws is treated like one
// that answers false, and onLoaded then leaves the page.
QFuture<void> EditorPage::afterLoad(QFuture<bool> loading, bool isNew)
{
    bool held = false;
    try {
        held = co_await inContext(this, loading);
    } catch (...) {
        // The controller went before the note was open.
        held = false;
    }
    onLoaded(held);
    // A new note gets the input focus, one turn of the event loop after onLoaded has shown the
    // frame. An existing note opens without moving the focus to the text.
    if (held && isNew)
        QTimer::singleShot(0, this, [this] { editorField()->setFocus(Qt::OtherFocusReason); });
}

// Removes the registration only while it is still this page's own. A newer page may have replaced
// it in bindController, and removing by type alone would then take that page's controller away.
EditorPage::~EditorPage()
{
    if (m_controller && m_registry.tryFind<EditorController>() == m_controller.data())
        m_registry.remove<EditorController>();
}

EditorTextField *EditorPage::editorField() const
{
    return m_editorPane->field();
}

BottomBar *EditorPage::bottomBar() const
{
    return m_bar->bar();
}

QMenu *EditorPage::viewMenu() const
{
    return m_appBar->viewMenu();
}

QMenu *EditorPage::notebookMenu() const
{
    return m_appBar->notebookMenu();
}

QPushButton *EditorPage::modeButton() const
{
    return m_appBar->modeButton();
}

QToolButton *EditorPage::backButton() const
{
    return m_appBar->backButton();
}

bool EditorPage::isWide() const
{
    return width() >= wideLayoutWidth;
}

// Decides which variable holds the open drawer: m_overlay when true, m_frameDrawer when false. It
// is false in the wide layout and without the settings service.
bool EditorPage::keepInputMethod() const
{
    return m_editorSettings && m_editorSettings->keepImeOnDrawer.get() && !isWide();
}

std::pair<int, int> EditorPage::splitFlex() const
{
    const double r = std::clamp(m_layout->editPreviewRatio.get(), LayoutSettingsService::minPreviewRatio,
                                LayoutSettingsService::maxPreviewRatio);
    // Stretch factors are whole numbers, so the ratio is taken in thousandths: 0.45 becomes 450
    // and 550, provided the service's limits admit it. The second clamp keeps both shares within
    // 200..800 whatever those limits are.
    const int f = std::clamp(int(std::lround(r * 1000)), 200, 800);
    return {f, 1000 - f};
}

// Frame ---------------------------------------------------------------------------------------

void EditorPage::buildFrame()
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The choices are read when the app bar asks for them, so they follow the note's current
    // notebook. At this point bindController has not run yet; a call before it returns an empty
    // list.
    m_appBar = new EditorAppBar(*m_layout, [this] {
        EditorAppBar::NotebookChoices choices;
        const EditorHost *host = m_registry.tryFind<EditorHost>();
        if (!host || !m_controller)
            return choices;
        choices.notebooks = host->notebooks();
        if (const std::optional<Note> note = m_controller->note())
            choices.currentId = note->notebookId;
        return choices;
    }, this);
    connect(m_appBar, &EditorAppBar::backRequested, this, &EditorPage::goBack);
    connect(m_appBar, &EditorAppBar::viewPaneToggled, this,
            qOverload<EditorViewPane>(&EditorPage::toggleViewPane));
    connect(m_appBar, &EditorAppBar::notebookChosen, this, [this](const QString &id) {
        if (m_controller)
            m_controller->moveNoteToNotebook(id);
    });
    connect(m_appBar, &EditorAppBar::modeRequested, m_commands, &EditorPageCommands::modeAction);
    m_column->addWidget(m_appBar);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("editorBody"));
    m_row = new QHBoxLayout(m_body);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    LayoutSettingsService *layout = m_layout;
    const auto guarded = [this](std::function<void()> f) { runGuarded(f); };
    m_outlineSide = ResizableSidePanel::bound(
        layout->editLeftWidth,
        [layout, guarded](double w, bool persist) { guarded([=] { layout->setEditLeftWidth(w, persist); }); },
        makePanel(EditorPanelForm::pane, true), true, isDesktop(), m_body);
    m_outlineSide->setObjectName(QStringLiteral("outlineSidePanel"));
    // The preview factory runs while the page is half built: controller() is still null and
    // editorField() must not be called, as the editor pane is made further down. It has to return
    // a widget, which is reparented here.
    m_previewPane = m_parts.previewPane ? m_parts.previewPane(*this) : placeholder(QStringLiteral("previewPane"));
    m_previewPane->setParent(m_body);
    m_splitHandle = new ColumnResizeHandle([this](double dx) { dragSplit(dx); }, [] {}, [this] { endSplitDrag(); },
                                           m_body);
    m_splitHandle->setObjectName(QStringLiteral("editorSplitHandle"));
    m_editorPane = new EditorPane(m_body);
    m_editorPane->setBackgroundColor(currentAppTheme().background);
    m_toolsSide = ResizableSidePanel::bound(
        layout->editRightWidth,
        [layout, guarded](double w, bool persist) { guarded([=] { layout->setEditRightWidth(w, persist); }); },
        makePanel(EditorPanelForm::pane, false), false, isDesktop(), m_body);
    m_toolsSide->setObjectName(QStringLiteral("toolsSidePanel"));
    // From left to right. The preview stands left of the editor, which is why dragSplit adds a
    // movement to the right to the preview's share.
    m_row->addWidget(m_outlineSide);
    m_row->addWidget(m_previewPane, 1);
    m_row->addWidget(m_splitHandle);
    m_row->addWidget(m_editorPane, 1);
    m_row->addWidget(m_toolsSide);
    m_column->addWidget(m_body, 1);

    const QPointer<EditorPage> self(this);
    // The width is tested when the command arrives, not when the bar is built, so a resize in
    // between is respected.
    m_bar = new EditorBottomBar([self](EditorBarCommand command) {
        if (self)
            self->commands().onBarCommand(command, self->isWide());
    }, this);
    m_column->addWidget(m_bar);

    // The edge strips and drawers are children of the page but in none of its layouts, so
    // placeOverlays has to position and raise them.
    m_leftEdge = new EditorEdgeSwipeStrip(true, [this] { openDrawer(OverlayDrawer::outline); }, this);
    m_rightEdge = new EditorEdgeSwipeStrip(false, [this] { openDrawer(OverlayDrawer::tools); }, this);
    m_leftDrawer = new EditorDrawer(true, makePanel(EditorPanelForm::drawer, true), this);
    m_rightDrawer = new EditorDrawer(false, makePanel(EditorPanelForm::drawer, false), this);
    const auto closeOpenDrawer = [this] {
        if (m_overlay != OverlayDrawer::none)
            closeOverlayDrawer();
        else
            closeAllDrawers();
    };
    for (EditorDrawer *drawer : {m_leftDrawer, m_rightDrawer})
        connect(drawer, &EditorDrawer::closeRequested, this, closeOpenDrawer);
    // Escape closes an open drawer and does nothing else; without one it is left to the focus.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With the window context Escape works wherever the focus is in the window, in the text or in
    // a drawer. refreshDrawers switches the shortcut on and off together with the drawers; left
    // enabled, it would take the key from the focused widget.
    m_escape->setContext(Qt::WindowShortcut);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, closeOpenDrawer);
}

QWidget *EditorPage::makePanel(EditorPanelForm form, bool outline)
{
    // Made when first shown: the drawers and the panes of the layout not in use cost nothing at open.
    auto *place = new EditorLazyPanel([this, form, outline]() -> QWidget * {
        const auto &factory = outline ? m_parts.outlinePanel : m_parts.toolsPanel;
        if (factory) {
            if (QWidget *w = factory(*this, form))
                return w;
        }
        if (form == EditorPanelForm::pane)
            return placeholder(outline ? QStringLiteral("outlinePanel") : QStringLiteral("toolsPanel"));
        return placeholder(outline ? QStringLiteral("outlineDrawerPanel") : QStringLiteral("toolsDrawerPanel"));
    });
    place->setObjectName(QStringLiteral("%1%2Place")
                             .arg(outline ? QStringLiteral("outline") : QStringLiteral("tools"),
                                  form == EditorPanelForm::pane ? QStringLiteral("Pane") : QStringLiteral("Drawer")));
    return place;
}

// Ties the observable values that the frame reads to one refresh instead of separate updates. A
// new value read by one of the refresh methods has to be added here, or the frame stays stale
// until something else refreshes it.
void EditorPage::watchValues()
{
    const auto watch = [this](ObservableSignal &value) {
        connect(&value, &ObservableSignal::changed, this, &EditorPage::refresh);
    };
    EditorController &c = *m_controller;
    for (ObservableSignal *v : std::initializer_list<ObservableSignal *>{
             &c.title, &c.previewMode, &c.clickSelectMode, &c.mergeMode, &c.wideLayout, &c.searchOn, &c.canUndo,
             &c.canRedo, &c.searchRevision})
        watch(*v);
    for (ObservableSignal *v : std::initializer_list<ObservableSignal *>{
             &m_layout->editShowOutline, &m_layout->editShowPreview, &m_layout->editShowEdit,
             &m_layout->editShowTools, &m_layout->editPreviewRatio})
        watch(*v);
    if (m_editorSettings) {
        watch(m_editorSettings->typewriterCaretMode);
        // This setting decides which of the two drawer variables is read. Closing the drawers at a
        // change keeps an open one from being left behind in the variable that no longer counts.
        connect(&m_editorSettings->keepImeOnDrawer, &ObservableSignal::changed, this, &EditorPage::closeAllDrawers);
    }
    if (m_fonts) {
        watch(m_fonts->fontFamilyId);
        watch(m_fonts->fontSize);
    }
}

void EditorPage::onLoaded(bool held)
{
    // Without an open note the page leaves before it was ever shown: m_ready stays false and
    // readyChanged is not sent.
    if (!held || !m_controller || !m_controller->hasNote()) {
        leaveNow();
        return;
    }
    // Has to be set before refresh, which otherwise hides the frame again.
    m_ready = true;
    refresh();
    Q_EMIT readyChanged();
    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

void EditorPage::afterFirstFrame()
{
    // The controller can have been replaced or closed between the load and this queued call.
    if (!m_controller || m_controller->isClosed())
        return;
    m_controller->setWideLayout(isWide());
    if (m_controller->pendingLineIndex()) {
        // A supplied handler takes over the whole job; the pending index is not cleared for it
        // here, as the default branch does for itself.
        if (m_parts.showPendingLine) {
            m_parts.showPendingLine(*this);
        } else {
            // The offset is worked out before the index is cleared, since it is read from that
            // index. The text stays as it is and only the selection changes; if the line cannot be
            // measured, the caret is set without scrolling.
            const int offset = m_controller->lineStartOffset(*m_controller->pendingLineIndex());
            m_controller->clearPendingLineIndex();
            EditorValue v = m_controller->value();
            v.selection = TextSelection::collapsed(offset);
            m_controller->setValue(v);
            if (const auto top = editorField()->caretLineTop(offset))
                editorField()->jumpTo(*top);
        }
    }
}

// Sets the whole frame from the current state, so it can be called at any time and repeatedly.
// Before the page is ready it just hides everything, and refreshed is not sent.
void EditorPage::refresh()
{
    const bool ready = m_ready && m_controller;
    m_appBar->setVisible(ready);
    m_body->setVisible(ready);
    m_bar->setVisible(ready);
    if (!ready) {
        m_leftEdge->hide();
        m_rightEdge->hide();
        return;
    }
    // wideLayout is itself watched, so setting it right here would start a second refresh inside
    // this one. The queued call measures the width anew, so after several quick resizes the last
    // width counts.
    if (isWide() != m_controller->wideLayout.get()) {
        QTimer::singleShot(0, this, [this] {
            if (m_controller && !m_controller->isClosed())
                m_controller->setWideLayout(isWide());
        });
    }
    refreshAppBar();
    refreshBody();
    refreshBar();
    refreshDrawers();
    Q_EMIT refreshed();
}

void EditorPage::refreshAppBar()
{
    m_appBar->setTitle(m_controller->title.get());
    m_appBar->setWide(isWide());
    // In split view the text and its preview are both visible, so there is no mode to switch and
    // the button saves. Otherwise it offers the mode that is not on: edit during preview, preview
    // during editing.
    if (m_controller->isSplitView())
        m_appBar->setModeAction(EditorAppBar::ModeAction::save);
    else
        m_appBar->setModeAction(m_controller->previewMode.get() ? EditorAppBar::ModeAction::edit
                                                                : EditorAppBar::ModeAction::preview);
}

void EditorPage::refreshBody()
{
    const bool wide = isWide();
    const ShownEditorPanes shown = m_controller->panes().shown(wide);
    m_outlineSide->setVisible(shown.outline);
    m_toolsSide->setVisible(shown.tools);
    m_previewPane->setVisible(shown.preview);
    m_editorPane->setVisible(shown.editor);
    const bool both = wide && shown.split();
    m_splitHandle->setVisible(both);
    // The stored ratio applies only when both panes are visible in the wide layout. Otherwise the
    // factors go back to 1 and 1, so no earlier split lingers in the row.
    if (both) {
        const auto [previewFlex, editorFlex] = splitFlex();
        m_row->setStretchFactor(m_previewPane, previewFlex);
        m_row->setStretchFactor(m_editorPane, editorFlex);
    } else {
        m_row->setStretchFactor(m_previewPane, 1);
        m_row->setStretchFactor(m_editorPane, 1);
    }

    // The editor pane follows the font, the caret scroll mode and the click-select mode.
    EditorPane::Style style;
    // Without the font service the style keeps its default family and size.
    if (m_fonts) {
        style.fontFamily = resolveFontFamily(findFontOption(m_fonts->fontFamilyId.get()));
        style.fontSize = m_fonts->fontSize.get();
    }
    style.typewriter = m_editorSettings && m_editorSettings->typewriterCaretMode.get();
    style.clickSelect = m_controller->clickSelectMode.get();
    m_editorPane->setStyle(style);
    // The extra scroll padding depends on real keywords, not on a query merely being set: one made
    // of spaces gives none.
    editorField()->setSearchScrollPadding(hasKeywords(m_controller->query()));

    // The swipe strips are for phones and tablets below the wide width. On a desktop system a
    // narrow window has none, and its drawers open through openDrawer alone.
    const bool phone = currentOs() == Os::Android || currentOs() == Os::iOS;
    m_leftEdge->setVisible(!wide && phone);
    m_rightEdge->setVisible(!wide && phone);
    placeOverlays();
}

void EditorPage::refreshBar()
{
    EditorBarState state;
    state.mergeMode = m_controller->mergeMode.get();
    state.searchOn = m_controller->searchOn.get();
    state.editing = !m_controller->previewMode.get();
    state.canUndo = m_controller->canUndo.get();
    state.canRedo = m_controller->canRedo.get();
    state.clickSelect = m_controller->clickSelectMode.get();
    // While the keyboard is up, the bottom margin of the column already lifts the bar, so the safe
    // area is asked for only at an inset of 0.
    state.safeArea = m_keyboardInset == 0;
    m_bar->setState(state);
}

// The one place where the drawer variables reach the widgets; code that changes them calls this
// afterwards. The wide layout clears both, so narrowing the window again does not bring an old
// drawer back.
void EditorPage::refreshDrawers()
{
    if (isWide()) {
        m_overlay = OverlayDrawer::none;
        m_frameDrawer = OverlayDrawer::none;
        m_leftDrawer->setOpen(false, false);
        m_rightDrawer->setOpen(false, false);
        m_escape->setEnabled(false);
        return;
    }
    const bool keep = keepInputMethod();
    // A drawer that took the focus from the text field would make the input method close, which is
    // what the setting is there to prevent.
    m_leftDrawer->setTakesFocus(!keep);
    m_rightDrawer->setTakesFocus(!keep);
    const OverlayDrawer open = keep ? m_overlay : m_frameDrawer;
    m_leftDrawer->setOpen(open == OverlayDrawer::outline);
    m_rightDrawer->setOpen(open == OverlayDrawer::tools);
    m_escape->setEnabled(open != OverlayDrawer::none);
}

OverlayDrawer EditorPage::openDrawerKind() const
{
    if (isWide())
        return OverlayDrawer::none;
    return keepInputMethod() ? m_overlay : m_frameDrawer;
}

void EditorPage::placeOverlays()
{
    const QRect body = m_body->geometry();
    m_leftEdge->setGeometry(body.left(), body.top(), EditorEdgeSwipeStrip::stripWidth, body.height());
    // QRect::right() is left + width - 1, hence the + 1: with a body from 0 and 400 wide it is
    // 399, and the strip starts at 400 - stripWidth.
    m_rightEdge->setGeometry(body.right() - EditorEdgeSwipeStrip::stripWidth + 1, body.top(),
                             EditorEdgeSwipeStrip::stripWidth, body.height());
    // The order of the raises sets the stacking: strips above the body, drawers above the strips,
    // so an open drawer is not covered by a strip.
    m_leftEdge->raise();
    m_rightEdge->raise();
    m_leftDrawer->place();
    m_rightDrawer->place();
    m_leftDrawer->raise();
    m_rightDrawer->raise();
}

// Commands ------------------------------------------------------------------------------------

QFuture<bool> EditorPage::handleBack()
{
    // One step back undoes one layer: an open drawer is closed first and the answer is false, so
    // the page stays. With no drawer open the controller decides, and without a controller nothing
    // holds the page.
    if (m_overlay != OverlayDrawer::none) {
        closeOverlayDrawer();
        return readyFuture(false);
    }
    if (m_frameDrawer != OverlayDrawer::none) {
        closeAllDrawers();
        return readyFuture(false);
    }
    if (!m_controller)
        return readyFuture(true);
    return m_controller->leavePage();
}

void EditorPage::goBack()
{
    if (!m_leaving)
        leaveWhenAllowed();
}

// Asks first and leaves afterwards, since the answer may wait for a dialog. The caller drops the
// returned future.
QFuture<void> EditorPage::leaveWhenAllowed()
{
    // handleBack answers false for every failure.
    const bool leave = co_await inContext(this, handleBack());
    if (leave)
        leaveNow();
}

// The flag is never reset, so the page leaves at most once, whichever path comes first. The
// handler is read when the timer fires, so one set after this call still counts.
void EditorPage::leaveNow()
{
    if (m_leaving)
        return;
    m_leaving = true;
    // Never inside the caller's stack: the page may still be under construction.
    QTimer::singleShot(0, this, [this] {
        if (m_leave)
            m_leave();
    });
}

// A single variable names the open drawer, so opening one side closes the other. The wide layout
// shows the panels as panes and ignores the call.
void EditorPage::openDrawer(OverlayDrawer drawer)
{
    if (drawer == OverlayDrawer::none || isWide())
        return;
    if (keepInputMethod())
        m_overlay = drawer;
    else
        m_frameDrawer = drawer;
    refreshDrawers();
}

void EditorPage::closeOverlayDrawer()
{
    if (m_overlay == OverlayDrawer::none)
        return;
    m_overlay = OverlayDrawer::none;
    refreshDrawers();
}

void EditorPage::closeAllDrawers()
{
    m_frameDrawer = OverlayDrawer::none;
    m_overlay = OverlayDrawer::none;
    refreshDrawers();
}

// Checks the drawer in effect first, so that a tools command cannot close the outline.
void EditorPage::closeToolsDrawer()
{
    if (openDrawerKind() != OverlayDrawer::tools)
        return;
    if (m_overlay == OverlayDrawer::tools)
        closeOverlayDrawer();
    else
        closeAllDrawers();
}

void EditorPage::toggleViewPane(EditorViewPane pane)
{
    if (m_controller)
        runGuarded([this, pane] { m_controller->toggleViewPane(pane); });
}

void EditorPage::toggleViewPane(const QString &name)
{
    if (const std::optional<EditorViewPane> pane = editorViewPaneFromName(name))
        toggleViewPane(*pane);
}

void EditorPage::dragSplit(double dx)
{
    const double available = m_previewPane->width() + m_editorPane->width();
    if (available <= 0)
        return;
    // dx is the movement since the previous step, because the ratio read here already contains the
    // earlier ones. With 1000 pixels for both panes, a ratio of 0.5 and a dx of 50 give 0.55.
    const double ratio = m_layout->editPreviewRatio.get() + dx / available;
    runGuarded([this, ratio] { m_layout->setPreviewRatio(ratio, false); });
}

void EditorPage::endSplitDrag()
{
    // The steps of a drag pass false and its end repeats the last ratio with true, the same
    // pattern as the persist flag of the side panels' widths.
    runGuarded([this] { m_layout->setPreviewRatio(m_layout->editPreviewRatio.get(), true); });
}

void EditorPage::onKeyboardInsetChanged(bool fromMetrics)
{
    const QInputMethod *im = QGuiApplication::inputMethod();
    if (!im)
        return;
    // The rectangle counts only while the input method is visible; otherwise the inset is 0.
    const double inset = im->isVisible() ? std::max(0.0, im->keyboardRectangle().height()) : 0.0;
    // Two signals lead here and may report the same state; the second then stops at this test, as
    // does a change of less than half a pixel.
    if (std::abs(inset - m_keyboardInset) < 0.5)
        return;
    const bool grew = inset > m_keyboardInset;
    m_keyboardInset = inset;
    m_column->setContentsMargins(0, 0, 0, int(std::lround(inset)));
    if (m_ready && m_controller)
        refreshBar();
    const bool typewriter = m_editorSettings && m_editorSettings->typewriterCaretMode.get();
    // The caret is brought into view when the keyboard takes room away, as from 0 to 300, but not
    // when it gives room back. Typewriter mode is left out here, and the first reading from the
    // constructor does not scroll.
    if (fromMetrics && m_ready && grew && !typewriter) {
        // Waits for the new margin to be laid out; before that the field still has its old height
        // and the caret may count as visible.
        QTimer::singleShot(0, this, [this] {
            if (m_ready && m_controller && !m_controller->isClosed())
                editorField()->ensureCursorVisible();
        });
    }
}

void EditorPage::runGuarded(const std::function<void()> &action)
{
    guardUi(this, action);
}

void EditorPage::resizeEvent(QResizeEvent *event)
{
    // The width decides between wide and narrow, so a resize can change far more than sizes and
    // needs the full refresh. The overlays are placed even before the page is ready.
    QWidget::resizeEvent(event);
    if (m_ready && m_controller)
        refresh();
    placeOverlays();
}

void EditorPage::keyPressEvent(QKeyEvent *event)
{
    // Android's back button arrives as this key. It is accepted even if the page then stays, so it
    // does not travel on to the parent.
    if (event->key() == Qt::Key_Back) {
        goBack();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The parts are captured by value and copied into each page made, so the caller's object need not
// outlive this call.
void registerEditorPage(RootApp &root, EditorPageParts parts)
{
    root.registerPage(Routes::diaryEdit, [parts](RootApp &app, const QVariantMap &arguments) -> QWidget * {
        auto *page = new EditorPage(app.registry(), arguments, parts);
        const QPointer<RootApp> appPtr(&app);
        const QPointer<EditorPage> pagePtr(page);
        page->setLeaveHandler([appPtr, pagePtr] {
            // The exit is queued, so another page may be on top by the time it runs. Without the
            // comparison popRoute would then remove that page instead of this one.
            if (appPtr && pagePtr && appPtr->currentPage() == pagePtr.data())
                appPtr->popRoute();
        });
        return page;
    });
}
