#pragma once

#include "editor/EditorController.h"
#include "editor/ui/EditorBottomBar.h"
#include "editor/ui/EditorScreenActions.h"

#include <QFuture>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class BottomBar;
class ColumnResizeHandle;
class EditorAppBar;
class EditorBottomBar;
class EditorDrawer;
class EditorEdgeSwipeStrip;
class EditorPage;
class EditorPageCommands;
class EditorPane;
class EditorSettingsService;
class EditorTextField;
class FontSettingsService;
class LayoutSettingsService;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class QToolButton;
class QVBoxLayout;
class ResizableSidePanel;
class RootApp;
class ServiceRegistry;

// Which drawer lies over the narrow page while the input method is kept up.
enum class OverlayDrawer { none, outline, tools };

// The outline and tools panels come in a pane form (wide layout) and a drawer form (narrow).
enum class EditorPanelForm { pane, drawer };

// What other parts put into the page. Every member may be left empty: the page then shows an
// empty placeholder with an objectName ("previewPane", "outlinePanel", "toolsPanel",
// "outlineDrawerPanel", "toolsDrawerPanel") or does the plain thing named below.
struct EditorPageParts
{
    std::function<QWidget *(EditorPage &page)> previewPane;
    std::function<QWidget *(EditorPage &page, EditorPanelForm form)> outlinePanel;
    std::function<QWidget *(EditorPage &page, EditorPanelForm form)> toolsPanel;
    // After the first frame when the route named a line; default: the caret at its start.
    std::function<void(EditorPage &page)> showPendingLine;
    // The app bar's "编辑" / "预览" outside split view; default: the controller's switch.
    std::function<void(EditorPage &page)> togglePreviewMode;
    // The tool commands of EditorPageCommands: the tools panel's dialogs, the bottom bar's search
    // and merge commands, paste with images and files. Off: the search commands do nothing,
    // "关闭搜索" turns the search off, the merge bar's "回退" undoes, "关闭" turns merge mode off
    // and the others do nothing, and Ctrl/Meta+V pastes the clipboard's plain text as one edit.
    bool toolCommands = false;
    // The tag picker of the tools panel's "标签" command; default: cancelled.
    std::function<QFuture<std::optional<QStringList>>(EditorPage &page, const QList<Tag> &tags,
                                                      const QStringList &selectedIds)>
        pickTags;
    // Export, read-back and the image viewer, from beyond the editor's libraries.
    EditorScreenActions actions;
};

// The screen of "/diary/edit": it creates the EditorController and registers it while it lives,
// opens the note of its route arguments and lays out the app bar, the editor and preview panes,
// the outline and tools panels (side by side from 900 pixels of width, else one pane at a time
// with drawers 0.8 of its width; Escape closes an open drawer) and the bottom action bar. It
// saves the note when it is left and when the application becomes inactive, and it answers the
// controller's questions with its dialogs. Its commands (the bars, paste) go to its one
// dispatcher, EditorPageCommands, made with it.
class EditorPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int wideLayoutWidth = 900;

    EditorPage(ServiceRegistry &registry, const QVariantMap &arguments, EditorPageParts parts = {},
               QWidget *parent = nullptr);
    ~EditorPage() override;

    // The page's own controller; null once another page replaced it in the registry.
    EditorController *controller() const { return m_controller.data(); }
    EditorTextField *editorField() const;
    // The page's command dispatcher, a child of the page.
    EditorPageCommands &commands() const { return *m_commands; }
    EditorPane *editorPane() const { return m_editorPane; }
    QWidget *previewPane() const { return m_previewPane; }
    // The bar now shown (a new one replaces it when its style changes).
    BottomBar *bottomBar() const;
    EditorAppBar *appBar() const { return m_appBar; }
    QMenu *viewMenu() const;
    QMenu *notebookMenu() const;
    QPushButton *modeButton() const;
    QToolButton *backButton() const;
    EditorDrawer *outlineDrawer() const { return m_leftDrawer; }
    EditorDrawer *toolsDrawer() const { return m_rightDrawer; }
    ResizableSidePanel *outlineSidePanel() const { return m_outlineSide; }
    ResizableSidePanel *toolsSidePanel() const { return m_toolsSide; }
    ColumnResizeHandle *splitHandle() const { return m_splitHandle; }

    bool isReady() const { return m_ready; }
    // At least 900 pixels wide.
    bool isWide() const;
    // keep_ime_on_drawer in the narrow layout.
    bool keepInputMethod() const;
    OverlayDrawer overlayDrawer() const { return m_overlay; }
    double keyboardInset() const { return m_keyboardInset; }
    // The flex shares of the preview and the editor in the wide split (they add up to 1000).
    std::pair<int, int> splitFlex() const;

    // The back button and the system back; true when the page may be left.
    QFuture<bool> handleBack();
    // handleBack, then leaves when it answers true.
    void goBack();
    void openDrawer(OverlayDrawer drawer);
    void closeOverlayDrawer();
    void closeAllDrawers();
    // Closes the tools drawer when it is the one open; nothing else.
    void closeToolsDrawer();
    const EditorPageParts &parts() const { return m_parts; }
    // The drawer open now (overlay or frame drawer); none in the wide layout.
    OverlayDrawer openDrawerKind() const;
    void toggleViewPane(EditorViewPane pane);
    // "outline", "preview", "edit" or "tools"; other names do nothing.
    void toggleViewPane(const QString &name);
    void onKeyboardInsetChanged(bool fromMetrics);

    // How the page leaves itself (set by the route registration); default: nothing.
    void setLeaveHandler(std::function<void()> leave) { m_leave = std::move(leave); }

    // A drag of the handle between preview and editor by dx pixels (then its end).
    void dragSplit(double dx);
    void endSplitDrag();

Q_SIGNALS:
    void readyChanged();
    // The frame was laid out again after a change of the values it reads.
    void refreshed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildFrame();
    QWidget *makePanel(EditorPanelForm form, bool outline);
    void bindController();
    QFuture<void> afterLoad(QFuture<bool> loading, bool isNew);
    void watchValues();
    void onLoaded(bool held);
    void afterFirstFrame();
    void refresh();
    void refreshAppBar();
    void refreshBody();
    void refreshBar();
    void refreshDrawers();
    void leaveNow();
    QFuture<void> leaveWhenAllowed();
    void placeOverlays();
    void runGuarded(const std::function<void()> &action);

    ServiceRegistry &m_registry;
    EditorPageParts m_parts;
    QPointer<EditorController> m_controller;
    LayoutSettingsService *m_layout = nullptr;
    EditorSettingsService *m_editorSettings = nullptr;
    FontSettingsService *m_fonts = nullptr;
    std::function<void()> m_leave;
    EditorPageCommands *m_commands = nullptr;

    bool m_ready = false;
    bool m_leaving = false;
    OverlayDrawer m_overlay = OverlayDrawer::none;
    OverlayDrawer m_frameDrawer = OverlayDrawer::none;
    double m_keyboardInset = 0;

    QVBoxLayout *m_column = nullptr;
    EditorAppBar *m_appBar = nullptr;
    QWidget *m_body = nullptr;
    QHBoxLayout *m_row = nullptr;
    ResizableSidePanel *m_outlineSide = nullptr;
    ResizableSidePanel *m_toolsSide = nullptr;
    QWidget *m_previewPane = nullptr;
    ColumnResizeHandle *m_splitHandle = nullptr;
    EditorPane *m_editorPane = nullptr;
    EditorBottomBar *m_bar = nullptr;
    EditorDrawer *m_leftDrawer = nullptr;
    EditorDrawer *m_rightDrawer = nullptr;
    EditorEdgeSwipeStrip *m_leftEdge = nullptr;
    EditorEdgeSwipeStrip *m_rightEdge = nullptr;
    QShortcut *m_escape = nullptr;
};

// Registers the page factory of "/diary/edit" on the root application.
void registerEditorPage(RootApp &root, EditorPageParts parts = {});
