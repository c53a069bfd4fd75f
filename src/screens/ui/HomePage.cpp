/*
 * Builds the home screen and keeps it in step with the shared HomeController and with the window's
 * width. Taps call the controller, and its change signals come back to the refresh methods, which
 * update the title, the icons and the visible stack pages. applyLayout() switches between a wide
 * form with two side panels and a narrow form with two drawers. The notebook panel and the right
 * panel are created once and moved between these holders, so their state survives a switch.
 * Opening notes and settings goes through navigate(), which needs a registered Navigator.
 */
#include "screens/ui/HomePage.h"

#include "core/Async.h"
#include "core/LayoutSettingsService.h"
#include "core/Os.h"
#include "core/ServiceRegistry.h"
#include "core/StorageService.h"
#include "core/ui/AppStyle.h"
#include "core/ui/BottomBar.h"
#include "core/ui/CountdownConfirmDialog.h"
#include "core/ui/DraggableDialog.h"
#include "core/ui/ErrorGuard.h"
#include "core/ui/ResizableSidePanel.h"
#include "core/ui/RootApp.h"
#include "core/Routes.h"
#include "core/ui/Toast.h"
#include "screens/HomeController.h"
#include "screens/ui/HomeDrawer.h"
#include "screens/ui/HomeIcons.h"
#include "screens/ui/NoteList.h"
#include "screens/ui/NotebookPanel.h"
#include "screens/ui/SortDialog.h"
#include "screens/ui/TagPanel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QWidget *placeholder(const QString &name, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(name);
    return widget;
}

QToolButton *barButton(const QString &name, const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The order matters: the bars, panels, drawers and strips must exist before the refresh methods
// and applyLayout() run, since these use the pointers unchecked. An optional part that has no
// factory in parts is replaced by an empty named widget, so the stacks have the same pages either
// way.
HomePage::HomePage(ServiceRegistry &registry, Parts parts, QWidget *parent)
    : QWidget(parent), m_registry(registry), m_controller(registry.find<HomeController>())
{
    setObjectName(QStringLiteral("HomePage"));
    QPointer<HomePage> self(this);
    // The sink is stored in the controller, which does not belong to the page, so it holds a
    // QPointer and not this.
    m_controller.setToastSink([self](const QString &title, const QString &message) {
        showToast(self ? self->window() : nullptr, title, message);
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("homeBody"));
    // The side panels must not hold the window wide: the layout switch follows the width.
    m_body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    m_row = new QHBoxLayout(m_body);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    column->addWidget(m_body, 1);

    // Parts that live for the page and move between side panels and drawers.
    m_notebookPanel = new NotebookPanel(m_controller, [this] {
        if (!m_wide && m_drawer)
            m_drawer->close();
    });
    m_mainContent = new QStackedWidget(m_body);
    m_mainContent->setObjectName(QStringLiteral("homeMainContent"));
    m_noteList = new NoteList(m_controller, [this](const QString &id) {
        navigate(Routes::diaryEdit, {{QStringLiteral("id"), id}});
    }, m_mainContent);
    m_mainContent->addWidget(m_noteList);
    m_gallery = parts.imageGallery ? parts.imageGallery(m_controller, m_mainContent)
                                   : placeholder(QStringLiteral("ImageGallery"), m_mainContent);
    m_mainContent->addWidget(m_gallery);
    m_row->addWidget(m_mainContent, 1);

    // Created without a parent, like the notebook panel; applyLayout() puts both into their first
    // holder.
    m_rightPanel = new QStackedWidget;
    m_rightPanel->setObjectName(QStringLiteral("homeRightPanel"));
    m_searchPanel = parts.searchPanel ? parts.searchPanel(m_controller, m_rightPanel)
                                      : placeholder(QStringLiteral("SearchPanel"), m_rightPanel);
    m_rightPanel->addWidget(m_searchPanel);
    m_tagPanel = new TagPanel(m_controller, m_rightPanel);
    m_rightPanel->addWidget(m_tagPanel);

    buildBottomBar();
    column->addWidget(m_bottomBar);

    // The drawers are children of the page and so cover the bars too, while the strips are
    // children of the body and take drags only there.
    m_drawer = new HomeDrawer(HomeDrawer::Edge::Start, this);
    m_endDrawer = new HomeDrawer(HomeDrawer::Edge::End, this);
    m_startStrip = new DrawerEdgeStrip(m_drawer, m_body);
    m_endStrip = new DrawerEdgeStrip(m_endDrawer, m_body);

    connect(&m_controller.memoryMode, &ObservableSignal::changed, this, [this] {
        refreshTitle();
        refreshMainContent();
    });
    connect(&m_controller.galleryMode, &ObservableSignal::changed, this, [this] { refreshMainContent(); });
    connect(&m_controller.notebooks, &ObservableSignal::changed, this, [this] { refreshTitle(); });
    connect(&m_controller.selectedNotebookId, &ObservableSignal::changed, this, [this] { refreshTitle(); });
    connect(&m_controller.selectedTagIds, &ObservableSignal::changed, this, [this] { refreshTagButton(); });
    connect(&m_controller.rightPanel, &ObservableSignal::changed, this, [this] { refreshRightPanel(); });
    // Registered after both bars are built, because refreshIcons() sets icons on their buttons and
    // items.
    watchAppTheme(this, [this](const AppTheme &) { refreshIcons(); });

    // Lifecycle: the Android storage check runs again when the app resumes.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        guardUi(this, [&] { onHomeAppResumed(m_registry, *this, state); });
    });

    // The signals above report changes only, so the current state of the controller is read once
    // here.
    refreshTitle();
    refreshTagButton();
    refreshMainContent();
    refreshRightPanel();
    applyLayout(isWideWidth(width()));
    // Put off until control returns to the event loop, so that the constructor has finished before
    // dialogs may open on the page.
    QTimer::singleShot(0, this, [this] { firstFrame(); });
}

// Parts that still have a parent are deleted with the widget tree. Only one without a parent must
// be deleted here, or it would leak.
HomePage::~HomePage()
{
    m_destroying = true;
    // The parts kept outside the widget tree while in another layout.
    if (m_notebookPanel && !m_notebookPanel->parent())
        delete m_notebookPanel;
    if (m_rightPanel && !m_rightPanel->parent())
        delete m_rightPanel;
}

QWidget *HomePage::buildAppBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("homeAppBar"));
    markAsBar(bar);
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    m_notebooksButton = barButton(QStringLiteral("openNotebooksPanel"), QStringLiteral("笔记本"), bar);
    row->addWidget(m_notebooksButton);
    row->addSpacing(4);
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("homeTitle"));
    m_title->setProperty("barTitle", true);
    // Notebook titles are shown as typed; with automatic format detection, one that contains tags
    // could be rendered as rich text.
    m_title->setTextFormat(Qt::PlainText);
    // The title asks for no width of its own, so a long one is cut off and does not hold the
    // window wide.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    m_sortButton = barButton(QStringLiteral("sortButton"), QStringLiteral("排序"), bar);
    row->addWidget(m_sortButton);
    m_tagButton = barButton(QStringLiteral("tagFilterButton"), QStringLiteral("标签管理"), bar);
    row->addWidget(m_tagButton);

    // m_drawer does not exist yet when this is connected; it is read at the click.
    connect(m_notebooksButton, &QToolButton::clicked, this, [this] { m_drawer->open(); });
    connect(m_sortButton, &QToolButton::clicked, this, [this] { showSortDialog(); });
    connect(m_tagButton, &QToolButton::clicked, this, [this] { showTagManagement(); });
    return bar;
}

void HomePage::buildBottomBar()
{
    BottomBarStyle style;
    style.safeArea = true;
    style.iconOnly = false;
    style.height = 80;
    style.itemSpacing = 0;
    m_bottomBar = new BottomBar({}, style, this);
    m_bottomBar->setObjectName(QStringLiteral("homeBottomBar"));
}

// The colours are baked into the icons, so a theme change has to rebuild each of them, the tag
// button's included.
void HomePage::refreshIcons()
{
    const AppTheme &theme = currentAppTheme();
    const QColor ink = theme.onSurface;
    m_notebooksButton->setIcon(homeIcon(HomeGlyph::Menu, ink));
    m_sortButton->setIcon(homeIcon(HomeGlyph::Sort, ink));
    refreshTagButton();
    QPointer<HomePage> self(this);
    // index is the number that onHomeMenuAction() switches on, so the two must be changed
    // together. The layout is asked for at the tap, because it may have changed since the items
    // were made.
    const auto item = [self](HomeGlyph glyph, const QString &label, int index) {
        BottomBarItem entry;
        entry.icon = homeIcon(glyph, currentAppTheme().onSurface);
        entry.label = label;
        entry.onTap = [self, index] {
            if (self)
                self->onHomeMenuAction(index, self->isWideLayout());
        };
        return entry;
    };
    BottomBarItem memory = item(HomeGlyph::Memory, QStringLiteral("回忆"), 1);
    HomeController *controller = &m_controller;
    // A tap on this item enters memory mode, a long press gallery mode. The callback holds the
    // controller and does not need the page.
    memory.onLongPress = [controller] { controller->enterGalleryMode(); };
    m_bottomBar->setItems({
        item(HomeGlyph::Notebook, QStringLiteral("笔记本"), 0),
        memory,
        item(HomeGlyph::Add, QStringLiteral("添加"), 2),
        item(HomeGlyph::Settings, QStringLiteral("设置"), 3),
        item(HomeGlyph::Search, QStringLiteral("搜索"), 4),
    });
}

bool HomePage::panelsResizable() const
{
    // Reads m_wide, so applyLayout() must store the new value before it asks.
    return isDesktop() && m_wide;
}

void HomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // This runs on each resize, but applyLayout() returns early unless the wide or narrow form
    // really changes. The strips depend on the exact size and are placed again each time.
    applyLayout(isWideWidth(event->size().width()));
    m_startStrip->place();
    m_endStrip->place();
}

void HomePage::applyLayout(bool wide)
{
    // m_layoutApplied lets the first call through even if wide equals the initial m_wide;
    // otherwise the panels would never get a holder.
    if (m_layoutApplied && wide == m_wide)
        return;
    m_layoutApplied = true;
    m_wide = wide;
    m_notebooksButton->setVisible(!wide);
    m_startStrip->setVisible(!wide);
    m_endStrip->setVisible(!wide);
    // The end strip keeps a gutter of its own, so that it never covers the list's scroll bar.
    m_row->setContentsMargins(0, 0, wide ? 0 : DrawerEdgeStrip::stripWidth, 0);
    m_notebookPanel->setDrawerForm(!wide);
    m_tagPanel->setDrawerForm(!wide);

    if (wide) {
        // Closed without animation, since an animated drawer would slide on with its content
        // already taken out. takeContent() then leaves both panels without a parent, ready for the
        // side panels.
        m_drawer->closeNow();
        m_endDrawer->closeNow();
        m_drawer->takeContent();
        m_endDrawer->takeContent();
        LayoutSettingsService &layout = m_registry.find<LayoutSettingsService>();
        const bool resizable = panelsResizable();
        QPointer<HomePage> self(this);
        // self only gives guardUi() its widget, and the width is stored through the plain settings
        // pointer. The service must therefore outlive the side panels.
        LayoutSettingsService *settings = &layout;
        m_leftSide = ResizableSidePanel::bound(
            layout.homeLeftWidth,
            [self, settings](double w, bool persist) {
                guardUi(self.data(), [&] { settings->setHomeLeftWidth(w, persist); });
            },
            m_notebookPanel, true, resizable, m_body);
        m_leftSide->setObjectName(QStringLiteral("homeLeftPanel"));
        m_rightSide = ResizableSidePanel::bound(
            layout.homeRightWidth,
            [self, settings](double w, bool persist) {
                guardUi(self.data(), [&] { settings->setHomeRightWidth(w, persist); });
            },
            m_rightPanel, false, resizable, m_body);
        m_rightSide->setObjectName(QStringLiteral("homeRightSidePanel"));
        // The main content is already in the row, so index 0 puts the notebooks to its left and
        // addWidget() puts the other panel to its right.
        m_row->insertWidget(0, m_leftSide);
        m_row->addWidget(m_rightSide);
        m_leftSide->show();
        m_rightSide->show();
    } else {
        // Out of the side panels first, so that deleting them leaves the parts alive.
        m_drawer->setContent(m_notebookPanel);
        m_endDrawer->setContent(m_rightPanel);
        // Pointers to the members are used so that each one is also reset to null. On a first
        // narrow layout both are null and the loop does nothing. Deletion waits for the event
        // loop, so the old panel is taken out of the row and hidden at once.
        for (ResizableSidePanel **side : {&m_leftSide, &m_rightSide}) {
            if (*side) {
                m_row->removeWidget(*side);
                (*side)->hide();
                (*side)->deleteLater();
                *side = nullptr;
            }
        }
    }
    // Siblings added to the body later would lie above the strips and take their drags.
    m_startStrip->raise();
    m_endStrip->raise();
}

// Memory mode wins over a selected notebook. An id that is not in the list, for example before the
// notebooks have arrived, falls back to the title for all notes; this is why changes of the list
// refresh the title as well as changes of the selection.
QString HomePage::titleText() const
{
    if (m_controller.memoryMode.get())
        return QStringLiteral("回忆");
    if (const std::optional<QString> &id = m_controller.selectedNotebookId.get()) {
        for (const Notebook &notebook : m_controller.notebooks.get()) {
            if (notebook.id == *id)
                return notebook.title;
        }
    }
    return QStringLiteral("所有笔记");
}

void HomePage::refreshTitle()
{
    m_title->setText(titleText());
}

// With three tags selected the tool tip ends in "（3）" and the icon is the filled funnel in the
// primary colour. The accessible name is copied from the tool tip last, so that it carries the
// same count.
void HomePage::refreshTagButton()
{
    const AppTheme &theme = currentAppTheme();
    const qsizetype count = m_controller.selectedTagIds.get().size();
    if (count > 0) {
        m_tagButton->setToolTip(QStringLiteral("标签筛选中（") + QString::number(count) + QStringLiteral("）"));
        m_tagButton->setIcon(homeIcon(HomeGlyph::FilterActive, theme.primary));
    } else {
        m_tagButton->setToolTip(QStringLiteral("标签管理"));
        m_tagButton->setIcon(homeIcon(HomeGlyph::Filter, theme.onSurface));
    }
    m_tagButton->setAccessibleName(m_tagButton->toolTip());
}

void HomePage::refreshMainContent()
{
    // Both flags are needed: galleryMode alone, outside memory mode, still shows the note list.
    const bool gallery = m_controller.memoryMode.get() && m_controller.galleryMode.get();
    m_mainContent->setCurrentWidget(gallery ? m_gallery : static_cast<QWidget *>(m_noteList));
}

void HomePage::refreshRightPanel()
{
    // Every value other than tags shows the search panel.
    const bool tags = m_controller.rightPanel.get() == HomeRightPanel::tags;
    m_rightPanel->setCurrentWidget(tags ? static_cast<QWidget *>(m_tagPanel) : m_searchPanel);
}

void HomePage::firstFrame()
{
    guardUi(this, [&] {
        m_controller.consumeReopenSearch();
        ensureAndroidPublicStorage(m_registry, *this);
    });
}

void HomePage::navigate(const QString &route, const QVariantMap &arguments)
{
    // Without a Navigator the request is logged and dropped, so the page also works where none is
    // registered.
    if (Navigator *navigator = m_registry.tryFind<Navigator>())
        navigator->pushNamed(route, arguments);
    else
        qWarning().noquote() << "Navigation unavailable: " + route;
}

void HomePage::openEndDrawerLater()
{
    QPointer<HomePage> self(this);
    QTimer::singleShot(0, this, [self] {
        // The layout is checked again because the window may have become wide in the meantime; the
        // end drawer would then be empty.
        if (self && !self->m_wide)
            self->m_endDrawer->open();
    });
}

void HomePage::onHomeMenuAction(int index, bool wideLayout)
{
    switch (index) {
    case 0:
        // In the wide form the notebook panel is already on screen, so this item does nothing
        // there.
        if (!wideLayout)
            m_drawer->open();
        break;
    case 1:
        m_controller.enterMemoryMode();
        break;
    case 2:
        // The returned future is dropped on purpose of the flow here: the coroutine carries on by
        // itself and opens the editor when the note exists.
        openWhenCreated(m_controller.noteCommands().create());
        break;
    case 3:
        navigate(Routes::settings, {});
        break;
    case 4:
        openSearchPanel(wideLayout);
        break;
    default:
        break;
    }
}

// creating is taken by value, so it lives in the coroutine's frame across the co_await.
QFuture<void> HomePage::openWhenCreated(QFuture<std::optional<QString>> creating)
{
    // The home controller reports a failed create.
    const Attempt<std::optional<QString>> created = co_await attemptInContext(this, std::move(creating));
    // Two levels can be empty: the outer one when the attempt gave no value, the inner one when
    // create() finished without an id. Either way the page stays where it is.
    if (!created.value || !*created.value)
        co_return;
    QVariantMap arguments;
    arguments.insert(QStringLiteral("id"), **created.value);
    arguments.insert(QStringLiteral("isNew"), true);
    navigate(Routes::diaryEdit, arguments);
}

void HomePage::openSearchPanel(bool wideLayout)
{
    // The panel is chosen before the drawer opens, so the drawer comes in showing search. In the
    // wide form the right panel is already visible and choosing it is enough.
    m_controller.showSearchPanel();
    if (wideLayout)
        return;
    openEndDrawerLater();
    // Focus is requested explicitly only for the drawer on Android and iOS.
    if (currentOs() == Os::Android || currentOs() == Os::iOS)
        m_controller.requestSearchFocus();
}

void HomePage::showTagManagement()
{
    m_controller.showTagPanel();
    if (!m_wide)
        openEndDrawerLater();
}

void HomePage::showSortDialog()
{
    HomeController *controller = &m_controller;
    // The dialog starts from the current sort order, and its answer goes straight to the
    // controller, whatever has become of the page.
    SortDialog::showSort(this, m_controller.sortField.get(), m_controller.sortDescending.get(),
                         [controller](const QString &field, bool descending) { controller->setSort(field, descending); });
}

bool HomePage::isShown() const
{
    // m_destroying makes this false from the start of the destructor on.
    return !m_destroying && isVisible();
}

void HomePage::showStorageReminder(const QString &title, const QString &content, const QString &confirmLabel,
                                   int countdownSeconds)
{
    // The close callback is needed to construct the dialog, but must refer to that same dialog.
    // The shared holder is empty at first and filled right after construction; being a QPointer
    // inside, it turns null when the dialog is deleted.
    auto holder = std::make_shared<QPointer<CountdownConfirmDialog>>();
    auto *dialog = new CountdownConfirmDialog(title, content, confirmLabel, countdownSeconds, [holder] {
        if (*holder)
            closeAppDialog(holder->data());
    });
    dialog->setObjectName(QStringLiteral("storageReminderDialog"));
    *holder = dialog;
    // A dialog that could not be shown has no parent or owner yet, so it is deleted here.
    if (!showAppDialog(this, dialog, false))
        delete dialog;
}

void registerHomePage(RootApp &root, HomePage::Parts parts)
{
    // parts is captured by value because the factory runs after this function has returned.
    root.registerPage(Routes::home, [parts](RootApp &app, const QVariantMap &) -> QWidget * {
        return new HomePage(app.registry(), parts);
    });
}
