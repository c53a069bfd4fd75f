#include "editor/ui/EditorPage.h"

#include "core/EditorSettingsService.h"
#include "core/FontSettingsService.h"
#include "core/LayoutSettingsService.h"
#include "core/Os.h"
#include "core/ServiceRegistry.h"
#include "core/ui/AppStyle.h"
#include "core/ui/BottomBar.h"
#include "core/ui/ColumnResizeHandle.h"
#include "core/ui/DraggableDialog.h"
#include "core/ui/ErrorGuard.h"
#include "core/ui/ResizableSidePanel.h"
#include "core/ui/RootApp.h"
#include "core/ui/Routes.h"
#include "core/ui/Toast.h"
#include "editor/EditorHost.h"
#include "editor/preview/OutlineHeadings.h"
#include "editor/ui/EditorDrawer.h"
#include "editor/ui/EditorEdgeSwipeStrip.h"
#include "editor/ui/EditorIcons.h"
#include "editor/ui/EditorNotebookRow.h"
#include "editor/ui/EditorPane.h"
#include "editor/ui/EditorTextField.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString kSelectModeTitle = QStringLiteral("选择模式");
const QString kSelectModeOn = QStringLiteral("已开启：先点起点，再点终点选中区间");
const QString kSelectModeOff = QStringLiteral("已关闭：恢复拖动选择");

QWidget *placeholder(const QString &name, QWidget *parent = nullptr)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

template <typename T>
QFuture<T> readyFuture(T value)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return future;
}

// The query's keywords: split at runs of white space, empty pieces dropped.
bool hasKeywords(const std::optional<QString> &query)
{
    if (!query)
        return false;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return !query->split(blanks, Qt::SkipEmptyParts).isEmpty();
}

} // namespace

QString overlayDrawerText(OverlayDrawer drawer)
{
    switch (drawer) {
    case OverlayDrawer::outline:
        return QStringLiteral("_OverlayDrawer.outline");
    case OverlayDrawer::tools:
        return QStringLiteral("_OverlayDrawer.tools");
    case OverlayDrawer::none:
        break;
    }
    return QStringLiteral("_OverlayDrawer.none");
}

EditorPage::EditorPage(ServiceRegistry &registry, const QVariantMap &arguments, EditorPageParts parts, QWidget *parent)
    : QWidget(parent), m_registry(registry), m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("EditorPage"));
    m_layout = &registry.find<LayoutSettingsService>();
    m_editorSettings = registry.tryFind<EditorSettingsService>();
    m_fonts = registry.tryFind<FontSettingsService>();
    const bool isNew = EditRouteArgs::fromMap(arguments).isNew;

    buildFrame();

    // A page still on its way out may hold the registration; the new page takes it over.
    if (registry.isRegistered<EditorController>())
        registry.remove<EditorController>();
    auto controller = std::make_unique<EditorController>(registry);
    m_controller = controller.get();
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
        return self ? self->confirm(title, message) : readyFuture(false);
    };
    prompts.pickTags = [self](const QList<Tag> &tags, const QStringList &ids) {
        if (!self || !self->m_parts.pickTags)
            return readyFuture<std::optional<QStringList>>(std::nullopt);
        return self->m_parts.pickTags(*self, tags, ids);
    };
    controller->setPrompts(std::move(prompts));
    controller->setOutlineParser([](const QString &text) { return parseOutlineHeadings(text); });
    controller->setFirstVisibleLineProvider([self]() -> int {
        if (!self || !self->m_controller)
            return 0;
        EditorTextField *field = self->editorField();
        return self->m_controller->lineOfOffset(field->isVisible() ? field->firstVisibleOffset() : 0);
    });
    registry.put<EditorController>(std::move(controller));

    EditorTextField *field = editorField();
    field->setController(m_controller);
    connect(m_controller, &EditorController::pasteRequested, this, [this] {
        if (m_parts.paste)
            m_parts.paste(*this);
        else
            editorField()->pastePlainText();
    });

    watchValues();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (m_ready && m_controller && (state == Qt::ApplicationInactive || state == Qt::ApplicationSuspended))
            m_controller->onAppInactive();
    });
    if (QInputMethod *im = QGuiApplication::inputMethod()) {
        connect(im, &QInputMethod::keyboardRectangleChanged, this, [this] { onKeyboardInsetChanged(true); });
        connect(im, &QInputMethod::visibleChanged, this, [this] { onKeyboardInsetChanged(true); });
    }
    onKeyboardInsetChanged(false);
    refresh();

    m_controller->loadFromRoute(arguments).then(this, [this, isNew](bool held) {
        onLoaded(held);
        if (held && isNew) {
            QTimer::singleShot(0, this, [this] { editorField()->setFocus(Qt::OtherFocusReason); });
        }
    });
}

EditorPage::~EditorPage()
{
    if (m_controller && m_registry.tryFind<EditorController>() == m_controller.data())
        m_registry.remove<EditorController>();
}

EditorTextField *EditorPage::editorField() const
{
    return m_editorPane->field();
}

bool EditorPage::isWide() const
{
    return width() >= wideLayoutWidth;
}

bool EditorPage::keepInputMethod() const
{
    return m_editorSettings && m_editorSettings->keepImeOnDrawer.get() && !isWide();
}

std::pair<int, int> EditorPage::splitFlex() const
{
    const double r = std::clamp(m_layout->editPreviewRatio.get(), LayoutSettingsService::minPreviewRatio,
                                LayoutSettingsService::maxPreviewRatio);
    const int f = std::clamp(int(std::lround(r * 1000)), 200, 800);
    return {f, 1000 - f};
}

// Frame ---------------------------------------------------------------------------------------

void EditorPage::buildFrame()
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_appBar = buildAppBar();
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
    m_row->addWidget(m_outlineSide);
    m_row->addWidget(m_previewPane, 1);
    m_row->addWidget(m_splitHandle);
    m_row->addWidget(m_editorPane, 1);
    m_row->addWidget(m_toolsSide);
    m_column->addWidget(m_body, 1);

    m_bar = new BottomBar({}, {}, this);
    m_bar->setObjectName(QStringLiteral("editorBottomBar"));
    m_column->addWidget(m_bar);

    m_leftEdge = new EditorEdgeSwipeStrip(true, [this] { openDrawer(OverlayDrawer::outline); }, this);
    m_rightEdge = new EditorEdgeSwipeStrip(false, [this] { openDrawer(OverlayDrawer::tools); }, this);
    m_leftDrawer = new EditorDrawer(true, makePanel(EditorPanelForm::drawer, true), this);
    m_rightDrawer = new EditorDrawer(false, makePanel(EditorPanelForm::drawer, false), this);
    for (EditorDrawer *drawer : {m_leftDrawer, m_rightDrawer}) {
        connect(drawer, &EditorDrawer::closeRequested, this, [this] {
            if (m_overlay != OverlayDrawer::none)
                closeOverlayDrawer();
            else
                closeAllDrawers();
        });
    }
}

QWidget *EditorPage::makePanel(EditorPanelForm form, bool outline)
{
    const auto &factory = outline ? m_parts.outlinePanel : m_parts.toolsPanel;
    if (factory) {
        if (QWidget *w = factory(*this, form))
            return w;
    }
    if (form == EditorPanelForm::pane)
        return placeholder(outline ? QStringLiteral("outlinePanel") : QStringLiteral("toolsPanel"));
    return placeholder(outline ? QStringLiteral("outlineDrawerPanel") : QStringLiteral("toolsDrawerPanel"));
}

QWidget *EditorPage::buildAppBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("AppBar"));
    markAsBar(bar);
    bar->setFixedHeight(appBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(8);

    m_backButton = new QToolButton(bar);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setIcon(EditorIcons::back());
    m_backButton->setIconSize(QSize(24, 24));
    m_backButton->setToolTip(QStringLiteral("返回"));
    m_backButton->setFocusPolicy(Qt::NoFocus);
    connect(m_backButton, &QToolButton::clicked, this, [this] { goBack(); });
    row->addWidget(m_backButton);

    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("editorTitle"));
    m_title->setProperty("barTitle", true);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMinimumWidth(0);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);

    m_viewMenu = new QMenu(bar);
    m_viewMenu->setObjectName(QStringLiteral("viewMenu"));
    connect(m_viewMenu, &QMenu::aboutToShow, this, &EditorPage::fillViewMenu);
    m_viewButton = new QToolButton(bar);
    m_viewButton->setObjectName(QStringLiteral("viewMenuButton"));
    m_viewButton->setIcon(EditorIcons::view());
    m_viewButton->setIconSize(QSize(24, 24));
    m_viewButton->setToolTip(QStringLiteral("视图"));
    m_viewButton->setPopupMode(QToolButton::InstantPopup);
    m_viewButton->setMenu(m_viewMenu);
    m_viewButton->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_viewButton);

    m_notebookMenu = new QMenu(bar);
    m_notebookMenu->setObjectName(QStringLiteral("notebookMenu"));
    connect(m_notebookMenu, &QMenu::aboutToShow, this, &EditorPage::fillNotebookMenu);
    m_notebookButton = new QToolButton(bar);
    m_notebookButton->setObjectName(QStringLiteral("notebookMenuButton"));
    m_notebookButton->setIcon(EditorIcons::notebook());
    m_notebookButton->setIconSize(QSize(24, 24));
    m_notebookButton->setToolTip(QStringLiteral("移动到笔记本"));
    m_notebookButton->setPopupMode(QToolButton::InstantPopup);
    m_notebookButton->setMenu(m_notebookMenu);
    m_notebookButton->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_notebookButton);

    m_modeButton = new QPushButton(bar);
    m_modeButton->setObjectName(QStringLiteral("modeButton"));
    setButtonLook(m_modeButton, ButtonLook::Text);
    m_modeButton->setFocusPolicy(Qt::NoFocus);
    connect(m_modeButton, &QPushButton::clicked, this, [this] {
        if (!m_controller)
            return;
        if (m_controller->isSplitView()) {
            m_controller->saveNote();
            return;
        }
        if (m_parts.togglePreviewMode)
            m_parts.togglePreviewMode(*this);
        else
            m_controller->togglePreviewMode();
        // Back to editing: the keys go to the text at once.
        if (m_controller && !m_controller->isClosed() && m_controller->isEditorVisible())
            editorField()->setFocus(Qt::OtherFocusReason);
    });
    row->addWidget(m_modeButton);
    return bar;
}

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
        connect(&m_editorSettings->keepImeOnDrawer, &ObservableSignal::changed, this, &EditorPage::closeAllDrawers);
    }
    if (m_fonts) {
        watch(m_fonts->fontFamilyId);
        watch(m_fonts->fontSize);
    }
}

void EditorPage::onLoaded(bool held)
{
    if (!held || !m_controller || !m_controller->hasNote()) {
        leaveNow();
        return;
    }
    m_ready = true;
    refresh();
    Q_EMIT readyChanged();
    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

void EditorPage::afterFirstFrame()
{
    if (!m_controller || m_controller->isClosed())
        return;
    m_controller->setWideLayout(isWide());
    if (m_controller->pendingLineIndex()) {
        if (m_parts.showPendingLine) {
            m_parts.showPendingLine(*this);
        } else {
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
    const QString title = m_controller->title.get();
    m_title->setText(title.isEmpty() ? QStringLiteral("无标题") : title);
    m_viewButton->setVisible(isWide());
    if (m_controller->isSplitView())
        m_modeButton->setText(QStringLiteral("保存"));
    else
        m_modeButton->setText(m_controller->previewMode.get() ? QStringLiteral("编辑") : QStringLiteral("预览"));
}

void EditorPage::refreshBody()
{
    const bool wide = isWide();
    const bool preview = wide ? m_layout->editShowPreview.get() : m_controller->previewMode.get();
    const bool edit = wide ? (m_layout->editShowEdit.get() || !m_layout->editShowPreview.get())
                           : !m_controller->previewMode.get();
    m_outlineSide->setVisible(wide && m_layout->editShowOutline.get());
    m_toolsSide->setVisible(wide && m_layout->editShowTools.get());
    m_previewPane->setVisible(preview);
    m_editorPane->setVisible(edit);
    const bool both = wide && preview && edit;
    m_splitHandle->setVisible(both);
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
    if (m_fonts) {
        style.fontFamily = resolveFontFamily(findFontOption(m_fonts->fontFamilyId.get()));
        style.fontSize = m_fonts->fontSize.get();
    }
    style.typewriter = m_editorSettings && m_editorSettings->typewriterCaretMode.get();
    style.clickSelect = m_controller->clickSelectMode.get();
    m_editorPane->setStyle(style);
    editorField()->setSearchScrollPadding(hasKeywords(m_controller->query()));

    const bool phone = currentOs() == Os::Android || currentOs() == Os::iOS;
    m_leftEdge->setVisible(!wide && phone);
    m_rightEdge->setVisible(!wide && phone);
    placeOverlays();
}

void EditorPage::refreshBar()
{
    QList<BottomBarItem> items;
    BottomBarStyle style;
    style.safeArea = m_keyboardInset == 0;
    style.iconOnly = true;
    const QPointer<EditorPage> self(this);
    const auto item = [](QIcon icon, const QString &label, std::function<void()> tap, bool enabled = true) {
        BottomBarItem i;
        i.icon = std::move(icon);
        i.label = label;
        i.onTap = std::move(tap);
        i.enabled = enabled;
        return i;
    };
    const auto part = [self](std::function<void(EditorPage &)> EditorPageParts::*member) {
        return [self, member] {
            if (self && self->m_parts.*member)
                (self->m_parts.*member)(*self);
        };
    };
    if (m_controller->mergeMode.get()) {
        style.height = 52;
        style.itemSpacing = 6;
        style.labelFontSize = 14;
        const auto label = [&](const QString &text, std::function<void()> tap, bool enabled = true) {
            BottomBarItem i = item(QIcon(), text, std::move(tap), enabled);
            i.labelOnly = true;
            return i;
        };
        items.append(label(QStringLiteral("回退"), [self] {
            if (self && self->m_controller)
                self->m_controller->undo();
        }, m_controller->canUndo.get()));
        items.append(label(QStringLiteral("跳过"), part(&EditorPageParts::mergeSkip)));
        items.append(label(QStringLiteral("接受"), part(&EditorPageParts::mergeAccept)));
        items.append(label(QStringLiteral("拒绝"), part(&EditorPageParts::mergeReject)));
        items.append(label(QStringLiteral("关闭"), [self] {
            if (!self)
                return;
            if (self->m_parts.closeMerge)
                self->m_parts.closeMerge(*self);
            else if (self->m_controller)
                self->m_controller->mergeMode.set(false);
        }));
    } else {
        style.height = 80;
        style.itemSpacing = 0;
        items.append(item(EditorIcons::outline(), QStringLiteral("大纲"), [self] {
            if (self)
                self->onBarCommand(0, self->isWide());
        }));
        items.append(item(EditorIcons::search(), QStringLiteral("搜索"), [self] {
            if (self)
                self->onBarCommand(1, self->isWide());
        }));
        if (m_controller->searchOn.get()) {
            items.append(item(EditorIcons::searchPrevious(), QStringLiteral("搜索上一个"),
                              part(&EditorPageParts::searchPrevious)));
            items.append(item(EditorIcons::searchNext(), QStringLiteral("搜索下一个"), part(&EditorPageParts::searchNext)));
            items.append(item(EditorIcons::closeSearch(), QStringLiteral("关闭搜索"), [self] {
                if (!self)
                    return;
                if (self->m_parts.closeSearch)
                    self->m_parts.closeSearch(*self);
                else if (self->m_controller)
                    self->m_controller->searchOn.set(false);
            }));
        } else {
            const bool editing = !m_controller->previewMode.get();
            items.append(item(EditorIcons::undo(), QStringLiteral("撤销"), [self] {
                if (self && self->m_controller)
                    self->m_controller->undo();
            }, m_controller->canUndo.get() && editing));
            items.append(item(EditorIcons::redo(), QStringLiteral("重做"), [self] {
                if (self && self->m_controller)
                    self->m_controller->redo();
            }, m_controller->canRedo.get() && editing));
            items.append(item(EditorIcons::clickSelect(m_controller->clickSelectMode.get()), QStringLiteral("点选"),
                              [self] {
                                  if (self)
                                      self->toggleClickSelect();
                              }));
        }
        items.append(item(EditorIcons::tools(), QStringLiteral("工具"), [self] {
            if (self)
                self->onBarCommand(5, self->isWide());
        }));
    }
    const QString key = QStringLiteral("%1/%2/%3").arg(style.height).arg(style.itemSpacing).arg(style.safeArea);
    if (key != m_barKey) {
        // The style is fixed per bar: a new bar replaces the old one (which may be running the tap).
        auto *bar = new BottomBar(items, style, this);
        bar->setObjectName(QStringLiteral("editorBottomBar"));
        delete m_column->replaceWidget(m_bar, bar);
        m_bar->hide();
        m_bar->deleteLater();
        m_bar = bar;
        m_barKey = key;
    } else {
        m_bar->setItems(items);
    }
}

void EditorPage::refreshDrawers()
{
    if (isWide()) {
        m_overlay = OverlayDrawer::none;
        m_frameDrawer = OverlayDrawer::none;
        m_leftDrawer->setOpen(false, false);
        m_rightDrawer->setOpen(false, false);
        return;
    }
    const bool keep = keepInputMethod();
    m_leftDrawer->setTakesFocus(!keep);
    m_rightDrawer->setTakesFocus(!keep);
    const OverlayDrawer open = keep ? m_overlay : m_frameDrawer;
    m_leftDrawer->setOpen(open == OverlayDrawer::outline);
    m_rightDrawer->setOpen(open == OverlayDrawer::tools);
}

void EditorPage::placeOverlays()
{
    const QRect body = m_body->geometry();
    m_leftEdge->setGeometry(body.left(), body.top(), EditorEdgeSwipeStrip::stripWidth, body.height());
    m_rightEdge->setGeometry(body.right() - EditorEdgeSwipeStrip::stripWidth + 1, body.top(),
                             EditorEdgeSwipeStrip::stripWidth, body.height());
    m_leftEdge->raise();
    m_rightEdge->raise();
    m_leftDrawer->place();
    m_rightDrawer->place();
    m_leftDrawer->raise();
    m_rightDrawer->raise();
}

void EditorPage::fillViewMenu()
{
    m_viewMenu->clear();
    struct Entry
    {
        const char *label;
        const char *value;
        bool on;
    };
    const Entry entries[] = {
        {"大纲", "outline", m_layout->editShowOutline.get()},
        {"预览区", "preview", m_layout->editShowPreview.get()},
        {"编辑区", "edit", m_layout->editShowEdit.get()},
        {"工具", "tools", m_layout->editShowTools.get()},
    };
    for (const Entry &e : entries) {
        QAction *action = m_viewMenu->addAction(QString::fromUtf8(e.label));
        action->setCheckable(true);
        action->setChecked(e.on);
        action->setData(QString::fromLatin1(e.value));
        const QString value = QString::fromLatin1(e.value);
        connect(action, &QAction::triggered, this, [this, value] { toggleViewPane(value); });
    }
}

void EditorPage::fillNotebookMenu()
{
    m_notebookMenu->clear();
    const EditorHost *host = m_registry.tryFind<EditorHost>();
    if (!host || !m_controller)
        return;
    const std::optional<Note> note = m_controller->note();
    const QString current = note ? note->notebookId : QString();
    QMenu *menu = m_notebookMenu;
    for (const Notebook &notebook : host->notebooks()) {
        auto *action = new QWidgetAction(menu);
        const QString id = notebook.id;
        auto *row = new EditorNotebookRow(id, notebook.title, id == current, [this, menu, id] {
            menu->close();
            if (m_controller)
                m_controller->moveNoteToNotebook(id);
        });
        action->setDefaultWidget(row);
        action->setData(id);
        menu->addAction(action);
    }
}

// Commands ------------------------------------------------------------------------------------

QFuture<bool> EditorPage::handleBack()
{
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
    if (m_leaving)
        return;
    handleBack().then(this, [this](bool leave) {
        if (leave)
            leaveNow();
    });
}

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

void EditorPage::onBarCommand(int command, bool wide)
{
    switch (command) {
    case 0:
        if (wide)
            runGuarded([this] { m_layout->setShowOutline(!m_layout->editShowOutline.get()); });
        else
            openDrawer(OverlayDrawer::outline);
        break;
    case 1:
        if (m_parts.openSearch)
            m_parts.openSearch(*this);
        break;
    case 5:
        if (wide)
            runGuarded([this] { m_layout->setShowTools(!m_layout->editShowTools.get()); });
        else
            openDrawer(OverlayDrawer::tools);
        break;
    default:
        break;
    }
}

void EditorPage::toggleViewPane(const QString &name)
{
    runGuarded([this, name] {
        if (name == QLatin1String("outline"))
            m_layout->setShowOutline(!m_layout->editShowOutline.get());
        else if (name == QLatin1String("preview"))
            m_layout->setShowPreview(!m_layout->editShowPreview.get());
        else if (name == QLatin1String("edit"))
            m_layout->setShowEdit(!m_layout->editShowEdit.get());
        else if (name == QLatin1String("tools"))
            m_layout->setShowTools(!m_layout->editShowTools.get());
        else
            return;
        if (!m_controller)
            return;
        m_controller->previewMode.set(!m_layout->editShowEdit.get());
        if (m_controller->isSplitView())
            m_controller->scheduleRefresh(true);
    });
}

void EditorPage::toggleClickSelect()
{
    if (!m_controller)
        return;
    const bool on = !m_controller->clickSelectMode.get();
    m_controller->clickSelectMode.set(on);
    showToast(this, kSelectModeTitle, on ? kSelectModeOn : kSelectModeOff, std::chrono::seconds(1));
}

void EditorPage::dragSplit(double dx)
{
    const double available = m_previewPane->width() + m_editorPane->width();
    if (available <= 0)
        return;
    const double ratio = m_layout->editPreviewRatio.get() + dx / available;
    runGuarded([this, ratio] { m_layout->setPreviewRatio(ratio, false); });
}

void EditorPage::endSplitDrag()
{
    runGuarded([this] { m_layout->setPreviewRatio(m_layout->editPreviewRatio.get(), true); });
}

void EditorPage::onKeyboardInsetChanged(bool fromMetrics)
{
    const QInputMethod *im = QGuiApplication::inputMethod();
    if (!im)
        return;
    const double inset = im->isVisible() ? std::max(0.0, im->keyboardRectangle().height()) : 0.0;
    if (std::abs(inset - m_keyboardInset) < 0.5)
        return;
    const bool grew = inset > m_keyboardInset;
    m_keyboardInset = inset;
    m_column->setContentsMargins(0, 0, 0, int(std::lround(inset)));
    if (m_ready && m_controller)
        refreshBar();
    const bool typewriter = m_editorSettings && m_editorSettings->typewriterCaretMode.get();
    if (fromMetrics && m_ready && grew && !typewriter) {
        QTimer::singleShot(0, this, [this] {
            if (m_ready && m_controller && !m_controller->isClosed())
                editorField()->ensureCursorVisible();
        });
    }
}

QFuture<bool> EditorPage::confirm(const QString &title, const QString &message)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("editorConfirmDialog"));
    content->setFixedWidth(dialogContentWidth(this));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *heading = new QLabel(title, content);
    heading->setProperty("dialogTitle", true);
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);
    auto *text = new QLabel(message, content);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"), content);
    setButtonLook(cancel, ButtonLook::Text);
    auto *ok = new QPushButton(QStringLiteral("确定"), content);
    setButtonLook(ok, ButtonLook::Filled);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, content, [content] { closeAppDialog(content, false); });
    connect(ok, &QPushButton::clicked, content, [content] { closeAppDialog(content, true); });
    showAppDialog(this, content, true, [promise](const QVariant &result) {
        promise->addResult(result.isValid() && result.toBool());
        promise->finish();
    });
    return future;
}

void EditorPage::runGuarded(const std::function<void()> &action)
{
    guardUi(this, action);
}

void EditorPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_ready && m_controller)
        refresh();
    placeOverlays();
}

void EditorPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Back) {
        goBack();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void registerEditorPage(RootApp &root, EditorPageParts parts)
{
    root.registerPage(Routes::diaryEdit, [parts](RootApp &app, const QVariantMap &arguments) -> QWidget * {
        auto *page = new EditorPage(app.registry(), arguments, parts);
        const QPointer<RootApp> appPtr(&app);
        const QPointer<EditorPage> pagePtr(page);
        page->setLeaveHandler([appPtr, pagePtr] {
            if (appPtr && pagePtr && appPtr->currentPage() == pagePtr.data())
                appPtr->popRoute();
        });
        return page;
    });
}
