#pragma once

#include "core/PublicStoragePage.h"

#include <QFuture>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class BottomBar;
class HomeController;
class HomeDrawer;
class DrawerEdgeStrip;
class NoteList;
class NotebookPanel;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QToolButton;
class ResizableSidePanel;
class RootApp;
class ServiceRegistry;
class TagPanel;

// The screen of the route "/": app bar, notebook panel, notes list (or gallery), the right panel
// (search or tags) and the bottom bar. 900 px and wider shows side panels, narrower uses drawers.
class HomePage : public QWidget, public PublicStoragePage
{
    Q_OBJECT
public:
    static constexpr int wideBreakpoint = 900;

    // Builders of the parts that other screens provide; an empty one leaves a placeholder.
    struct Parts
    {
        std::function<QWidget *(HomeController &, QWidget *parent)> searchPanel;
        std::function<QWidget *(HomeController &, QWidget *parent)> imageGallery;
    };

    explicit HomePage(ServiceRegistry &registry, Parts parts = {}, QWidget *parent = nullptr);
    ~HomePage() override;

    static bool isWideWidth(int width) { return width >= wideBreakpoint; }
    bool isWideLayout() const { return m_wide; }
    // Side panels can be dragged only on a desktop system in the wide layout.
    bool panelsResizable() const;

    // The bottom-bar commands: 0 notebooks, 1 memory, 2 add, 3 settings, 4 search.
    void onHomeMenuAction(int index, bool wideLayout);
    // Opens the editor on the note "添加" made.
    QFuture<void> openWhenCreated(QFuture<std::optional<QString>> creating);
    void openSearchPanel(bool wideLayout);
    void showSortDialog();
    void showTagManagement();

    // What the title shows.
    QString titleText() const;

    HomeController &controller() const { return m_controller; }
    QToolButton *sortButton() const { return m_sortButton; }
    QToolButton *tagFilterButton() const { return m_tagButton; }
    QWidget *searchPanel() const { return m_searchPanel; }
    QWidget *imageGallery() const { return m_gallery; }
    QStackedWidget *rightPanel() const { return m_rightPanel; }
    HomeDrawer *drawer() const { return m_drawer; }
    BottomBar *bottomBar() const { return m_bottomBar; }

    // The parts only tests and benchmarks look at, kept out of the page's own surface.
    struct Inspector
    {
        const HomePage &page;
        QLabel *titleLabel() const { return page.m_title; }
        QToolButton *notebooksButton() const { return page.m_notebooksButton; }
        NotebookPanel *notebookPanel() const { return page.m_notebookPanel; }
        NoteList *noteList() const { return page.m_noteList; }
        TagPanel *tagPanel() const { return page.m_tagPanel; }
        QStackedWidget *mainContent() const { return page.m_mainContent; }
        HomeDrawer *endDrawer() const { return page.m_endDrawer; }
        ResizableSidePanel *leftSidePanel() const { return page.m_leftSide; }
        ResizableSidePanel *rightSidePanel() const { return page.m_rightSide; }
    };
    Inspector inspect() const { return Inspector{*this}; }

    // PublicStoragePage
    bool isShown() const override;
    void showStorageReminder(const QString &title, const QString &content, const QString &confirmLabel,
                             int countdownSeconds) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildAppBar();
    void buildBottomBar();
    void applyLayout(bool wide);
    void refreshTitle();
    void refreshTagButton();
    void refreshMainContent();
    void refreshRightPanel();
    void refreshIcons();
    void firstFrame();
    void navigate(const QString &route, const QVariantMap &arguments);
    void openEndDrawerLater();

    ServiceRegistry &m_registry;
    HomeController &m_controller;
    bool m_wide = false;
    bool m_layoutApplied = false;
    bool m_destroying = false;

    QLabel *m_title = nullptr;
    QToolButton *m_notebooksButton = nullptr;
    QToolButton *m_sortButton = nullptr;
    QToolButton *m_tagButton = nullptr;
    QWidget *m_body = nullptr;
    QHBoxLayout *m_row = nullptr;
    NotebookPanel *m_notebookPanel = nullptr;
    QStackedWidget *m_mainContent = nullptr;
    NoteList *m_noteList = nullptr;
    QWidget *m_gallery = nullptr;
    QStackedWidget *m_rightPanel = nullptr;
    QWidget *m_searchPanel = nullptr;
    TagPanel *m_tagPanel = nullptr;
    ResizableSidePanel *m_leftSide = nullptr;
    ResizableSidePanel *m_rightSide = nullptr;
    HomeDrawer *m_drawer = nullptr;
    HomeDrawer *m_endDrawer = nullptr;
    DrawerEdgeStrip *m_startStrip = nullptr;
    DrawerEdgeStrip *m_endStrip = nullptr;
    BottomBar *m_bottomBar = nullptr;
};

// Makes the home page the page of "/" and lets it show the controller's toasts.
void registerHomePage(RootApp &root, HomePage::Parts parts = {});
