/*
 * Checks the editor page from outside: most tests open it through the fixture on a stored note,
 * and the last runs it as a route of the root application. Input comes as key events, bottom bar
 * callbacks, controller flags and layout settings; the results are read from the visible widgets,
 * the settings and the stored note. Layout changes and database work finish later, so tests call
 * settle() or await a future before they read such a result. The page's width decides much of the
 * outcome, since the panes and drawers behave differently on each side of 900 pixels.
 */
#include "EditorUiFixture.h"

#include "core/ui/BottomBar.h"
#include "core/ui/ColumnResizeHandle.h"
#include "core/ui/ResizableSidePanel.h"
#include "core/ui/RootApp.h"
#include "core/ui/Toast.h"
#include "editor/ui/EditorAppBar.h"
#include "editor/ui/EditorDrawer.h"
#include "editor/ui/EditorNotebookRow.h"
#include "editor/ui/EditorPage.h"
#include "editor/ui/EditorPane.h"
#include "editor/ui/EditorTextField.h"

#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace editorui;

namespace {

// Keeps the bar's order, so a comparison with a list checks the positions of the items as well as
// their presence.
QStringList barLabels(const EditorPage &page)
{
    QStringList labels;
    for (const BottomBarItem &item : page.bottomBar()->items())
        labels.append(item.label);
    return labels;
}

// Gives null when no item has the label. Callers use the result at once, so ask only for labels
// the current mode shows, and look the item up again after a change, as the tests do.
const BottomBarItem *barItem(const EditorPage &page, const QString &label)
{
    for (const BottomBarItem &item : page.bottomBar()->items())
        if (item.label == label)
            return &item;
    return nullptr;
}

class EditorPageTest : public ::testing::Test
{
protected:
    // Stores the note first and opens it by its id. The default size is above 900 pixels, so a
    // test gets the wide layout unless it passes a smaller one. The caller owns the page.
    std::unique_ptr<EditorPage> openStored(const QString &content, QSize size = QSize(1280, 800))
    {
        EditRouteArgs args;
        args.id = env.storeNote(content);
        return env.openPage(args, size);
    }

    // A fixture member, so it outlives the page each test holds as a local: the page goes while
    // the registry, settings and database are still there.
    EditorUiEnv env;
};

// The page registers its controller while it lives and takes it away when it goes.
TEST_F(EditorPageTest, RegistersControllerWhileOpen)
{
    auto page = openStored(QStringLiteral("# 标题\n正文"));
    ASSERT_TRUE(page->isReady());
    EXPECT_EQ(env.registry.tryFind<EditorController>(), page->controller());
    EXPECT_EQ(page->editorField()->text(), QStringLiteral("# 标题\n正文"));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("editorTitle"))->text(), QStringLiteral("笔记"));
    // Taken before the reset, because the controller can't be reached through the page afterwards;
    // awaited before the registry is checked, so that writes still under way have ended.
    QFuture<void> writes = page->controller()->whenWritesDone();
    page.reset();
    awaitFuture(writes);
    EXPECT_FALSE(env.registry.isRegistered<EditorController>());
}

// Without a note to open the page leaves before it is ready.
TEST_F(EditorPageTest, LeavesWithoutNote)
{
    // Empty arguments name neither a stored note nor an initial one, so there is nothing to load
    // and the page asks once to leave.
    auto page = env.openPage(EditRouteArgs{});
    settle();
    EXPECT_EQ(env.leaves, 1);
    EXPECT_FALSE(page->isReady());
    EXPECT_FALSE(page->appBar()->isVisible());
}

// From 900 pixels the panes stand side by side; below, one at a time, chosen by preview mode.
TEST_F(EditorPageTest, WideAndNarrowLayouts)
{
    auto page = openStored(QStringLiteral("text"));
    EditorController &c = *page->controller();
    EXPECT_TRUE(page->isWide());
    EXPECT_TRUE(c.wideLayout.get());
    EXPECT_TRUE(page->outlineSidePanel()->isVisible());
    EXPECT_TRUE(page->previewPane()->isVisible());
    EXPECT_TRUE(page->splitHandle()->isVisible());
    EXPECT_TRUE(page->editorPane()->isVisible());
    EXPECT_TRUE(page->toolsSidePanel()->isVisible());
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("viewMenuButton"))->isVisible());
    EXPECT_EQ(page->modeButton()->text(), QStringLiteral("保存"));
    EXPECT_FALSE(c.previewMode.get());

    // 700 is below the limit: both side panels, the split handle and the view menu button go, and
    // one of the two panes stays.
    page->resize(700, 800);
    settle();
    EXPECT_FALSE(page->isWide());
    EXPECT_FALSE(c.wideLayout.get());
    EXPECT_FALSE(page->outlineSidePanel()->isVisible());
    EXPECT_FALSE(page->toolsSidePanel()->isVisible());
    EXPECT_FALSE(page->splitHandle()->isVisible());
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("viewMenuButton"))->isVisible());
    // Preview mode stays what the wide layout left (the editor was shown).
    EXPECT_TRUE(page->editorPane()->isVisible());
    EXPECT_FALSE(page->previewPane()->isVisible());
    EXPECT_EQ(page->modeButton()->text(), QStringLiteral("预览"));

    // No settle() follows, so the panes and the button text have to change within set() itself.
    c.previewMode.set(true);
    EXPECT_TRUE(page->previewPane()->isVisible());
    EXPECT_FALSE(page->editorPane()->isVisible());
    EXPECT_EQ(page->modeButton()->text(), QStringLiteral("编辑"));

    // Back across 900 pixels with the editor hidden: preview mode follows edit_show_edit.
    env.layout->setShowEdit(false);
    page->resize(1000, 800);
    settle();
    EXPECT_TRUE(c.wideLayout.get());
    EXPECT_TRUE(c.previewMode.get());
    EXPECT_FALSE(page->editorPane()->isVisible());
    EXPECT_FALSE(page->splitHandle()->isVisible());
    EXPECT_EQ(page->modeButton()->text(), QStringLiteral("编辑"));
}

// The view menu toggles the panes; one of preview and editor always stays.
TEST_F(EditorPageTest, ViewMenuKeepsOneOfPreviewAndEditor)
{
    auto page = openStored(QStringLiteral("text"));
    // Both panes are shown at first. Hiding the editor turns preview mode on; the next toggle, of
    // the preview, is then refused because it is the last one left.
    page->toggleViewPane(QStringLiteral("edit"));
    EXPECT_FALSE(env.layout->editShowEdit.get());
    EXPECT_TRUE(page->controller()->previewMode.get());
    page->toggleViewPane(QStringLiteral("preview"));
    EXPECT_TRUE(env.layout->editShowPreview.get());
    EXPECT_TRUE(page->previewPane()->isVisible());

    // The same from the other side: the editor comes back, so the preview may go, and the
    // following toggle of the editor is refused.
    page->toggleViewPane(QStringLiteral("edit"));
    page->toggleViewPane(QStringLiteral("preview"));
    EXPECT_FALSE(env.layout->editShowPreview.get());
    page->toggleViewPane(QStringLiteral("edit"));
    EXPECT_TRUE(env.layout->editShowEdit.get());
    EXPECT_TRUE(page->editorPane()->isVisible());
    EXPECT_FALSE(page->previewPane()->isVisible());

    // The menu shows the four flags as check items.
    Q_EMIT page->viewMenu()->aboutToShow();
    // The check marks are read after aboutToShow, emitted by hand so that no menu has to pop up.
    // Each row becomes its text with + or - for its state.
    QStringList checked;
    for (QAction *a : page->viewMenu()->actions())
        checked.append(a->text() + (a->isChecked() ? u'+' : u'-'));
    EXPECT_EQ(checked, (QStringList{QStringLiteral("大纲+"), QStringLiteral("预览区-"), QStringLiteral("编辑区+"),
                                    QStringLiteral("工具+")}));
}

// The split shares: the stored ratio held within 0.2 .. 0.8; a handle drag moves it and saves once.
TEST_F(EditorPageTest, SplitRatio)
{
    auto page = openStored(QStringLiteral("text"));
    env.layout->editPreviewRatio.set(0.95);
    // The shares are parts of 1000: 0.95 is held to 0.8, which gives 800 for the preview and 200
    // for the editor.
    EXPECT_EQ(page->splitFlex(), std::make_pair(800, 200));
    env.layout->setPreviewRatio(0.5, false);
    // The handle's width is left out, as the ratio divides only the two panes. A drag by a tenth
    // of this width moves 0.5 to 0.6.
    const double available = page->previewPane()->width() + page->editorPane()->width();
    page->dragSplit(available * 0.1);
    EXPECT_NEAR(env.layout->editPreviewRatio.get(), 0.6, 1e-9);
    page->endSplitDrag();
    settle();
    // Read only after the drag has ended and settled. The match is on the start of the number, so
    // 0.6000001 would pass as well, but 0.5999999 would not.
    QFile cfg(env.dir.filePath(QStringLiteral("cfg.json")));
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cfg.readAll().contains("\"edit_preview_ratio\": 0.6"));
    settle();
    EXPECT_GT(page->previewPane()->width(), page->editorPane()->width());
}

// The bottom bar's items in edit, search and merge mode.
TEST_F(EditorPageTest, BottomBarItems)
{
    auto page = openStored(QStringLiteral("text"));
    EditorController &c = *page->controller();
    EXPECT_EQ(barLabels(*page), (QStringList{QStringLiteral("大纲"), QStringLiteral("搜索"), QStringLiteral("撤销"),
                                             QStringLiteral("重做"), QStringLiteral("点选"), QStringLiteral("工具")}));
    EXPECT_EQ(page->bottomBar()->effectiveHeight(), 48);
    // Opening a note is no edit, so there is nothing to undo yet.
    EXPECT_FALSE(barItem(*page, QStringLiteral("撤销"))->enabled);

    page->editorField()->setFocus();
    QTest::keyClicks(page->editorField(), QStringLiteral("ab "));
    EXPECT_TRUE(barItem(*page, QStringLiteral("撤销"))->enabled);
    // One undo has to take back all three characters, so keys typed in a run count as one step.
    barItem(*page, QStringLiteral("撤销"))->onTap();
    EXPECT_EQ(page->editorField()->text(), QStringLiteral("text"));
    EXPECT_TRUE(barItem(*page, QStringLiteral("重做"))->enabled);

    c.searchOn.set(true);
    // Undo, redo and "点选" give way to the previous, next and close items; the outline, search and
    // tools items stay.
    EXPECT_EQ(barLabels(*page), (QStringList{QStringLiteral("大纲"), QStringLiteral("搜索"), QStringLiteral("搜索上一个"),
                                             QStringLiteral("搜索下一个"), QStringLiteral("关闭搜索"),
                                             QStringLiteral("工具")}));
    barItem(*page, QStringLiteral("关闭搜索"))->onTap();
    EXPECT_FALSE(c.searchOn.get());

    c.mergeMode.set(true);
    // Merge mode replaces the whole row and makes the bar 52 high instead of 48.
    EXPECT_EQ(barLabels(*page), (QStringList{QStringLiteral("回退"), QStringLiteral("跳过"), QStringLiteral("接受"),
                                             QStringLiteral("拒绝"), QStringLiteral("关闭")}));
    EXPECT_EQ(page->bottomBar()->effectiveHeight(), 52);
    for (const BottomBarItem &item : page->bottomBar()->items())
        EXPECT_TRUE(item.labelOnly);
    barItem(*page, QStringLiteral("关闭"))->onTap();
    // Unlike the search flag above, the merge flag is read only after a wait. Six items afterwards
    // mean that the edit row is back.
    settle();
    EXPECT_FALSE(c.mergeMode.get());
    EXPECT_EQ(barLabels(*page).size(), 6);

    // "大纲" and "工具" toggle the side panels in the wide layout.
    barItem(*page, QStringLiteral("大纲"))->onTap();
    EXPECT_FALSE(env.layout->editShowOutline.get());
    EXPECT_FALSE(page->outlineSidePanel()->isVisible());
    barItem(*page, QStringLiteral("工具"))->onTap();
    EXPECT_FALSE(page->toolsSidePanel()->isVisible());
}

// "点选" switches the click-select mode of the field and says so.
TEST_F(EditorPageTest, ClickSelectToggle)
{
    auto page = openStored(QStringLiteral("text"));
    barItem(*page, QStringLiteral("点选"))->onTap();
    EXPECT_TRUE(page->controller()->clickSelectMode.get());
    EXPECT_EQ(page->editorField()->selectionMode(), TextEditorSelectionMode::click);
    // Searched from the page's window, since the toast need not be a child of the page itself.
    const auto *toast = page->window()->findChild<ToastWidget *>();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->title(), QStringLiteral("选择模式"));
    EXPECT_EQ(toast->message(), QStringLiteral("已开启：先点起点，再点终点选中区间"));
    barItem(*page, QStringLiteral("点选"))->onTap();
    EXPECT_EQ(page->editorField()->selectionMode(), TextEditorSelectionMode::drag);
}

// With keep-input-method on, the narrow page opens its drawers over the field without taking the
// focus, and back first closes the drawer.
TEST_F(EditorPageTest, OverlayDrawerKeepsFocusAndBackClosesIt)
{
    env.editorSettings->setKeepImeOnDrawer(true);
    auto page = openStored(QStringLiteral("text"), QSize(600, 800));
    // At 600 pixels only one pane shows, and a hidden field can't take the focus, so the editor
    // has to be the visible one.
    page->controller()->previewMode.set(false);
    EditorTextField *field = page->editorField();
    page->activateWindow();
    field->setFocus();
    // Activating a window may take effect only after a round of events, so the focus is waited
    // for, not read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));

    barItem(*page, QStringLiteral("大纲"))->onTap();
    EXPECT_EQ(page->overlayDrawer(), OverlayDrawer::outline);
    EXPECT_TRUE(page->outlineDrawer()->isOpen());
    EXPECT_FALSE(page->outlineDrawer()->takesFocus());
    // Waits past the opening animation, so that a focus change at its end would be noticed too.
    settle(EditorDrawer::animationMs + 50);
    EXPECT_TRUE(field->hasFocus());

    // False means that back was used up by closing the drawer: the page stays, and the count of
    // leaves is still 0.
    EXPECT_FALSE(awaitFuture(page->handleBack()));
    EXPECT_EQ(page->overlayDrawer(), OverlayDrawer::none);
    EXPECT_EQ(env.leaves, 0);

    // Without keep-input-method the drawer is the frame's own and takes the focus.
    env.editorSettings->setKeepImeOnDrawer(false);
    page->openDrawer(OverlayDrawer::tools);
    // This value tracks only the drawers laid over the field, so it stays none here although the
    // tools drawer is open.
    EXPECT_EQ(page->overlayDrawer(), OverlayDrawer::none);
    EXPECT_TRUE(page->toolsDrawer()->isOpen());
    EXPECT_TRUE(page->toolsDrawer()->takesFocus());
    page->closeAllDrawers();
    EXPECT_FALSE(page->toolsDrawer()->isOpen());
}

// Back saves the edited note and shows the home search again when the note came from it.
TEST_F(EditorPageTest, BackSavesAndReopensHomeSearch)
{
    EditRouteArgs args;
    args.id = env.storeNote(QStringLiteral("alpha beta"));
    args.query = QStringLiteral("beta");
    args.fromHomeSearch = true;
    auto page = env.openPage(args);
    ASSERT_TRUE(page->isReady());
    page->controller()->previewMode.set(false);
    // A note opened from the home search starts with its search on: the third item is "搜索上一个",
    // where the edit row has undo.
    EXPECT_EQ(barLabels(*page).at(2), QStringLiteral("搜索上一个"));
    EXPECT_TRUE(page->editorField()->searchScrollPadding());

    page->editorField()->setFocus();
    // Ctrl+End puts the caret behind the last character, so the typed words are appended wherever
    // the search had left it.
    QTest::keyClick(page->editorField(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(page->editorField(), QStringLiteral(" gamma"));
    // True means that the page may go. The future is awaited before the note is read from the
    // database, which shows that the save is part of going back.
    EXPECT_TRUE(awaitFuture(page->handleBack()));
    EXPECT_EQ(env.host->reopenSearchCalls, 1);
    const std::optional<Note> stored = awaitFuture(env.database->getNote(*args.id));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->content, QStringLiteral("alpha beta gamma"));
}

// Ctrl+V pastes the clipboard's text as one edit with "\n" line ends.
TEST_F(EditorPageTest, PasteKeyInsertsPlainText)
{
    auto page = openStored(QStringLiteral("ab"));
    EditorTextField *field = page->editorField();
    field->setFocus();
    // Moves the caret from 0 to 1, so the paste lands between "a" and "b" and the result shows
    // where it went in.
    QTest::keyClick(field, Qt::Key_Right);
    QGuiApplication::clipboard()->setText(QStringLiteral("1\r\n2"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("a1\n2b"));
    EXPECT_EQ(page->controller()->text(), QStringLiteral("a1\n2b"));
    // A single undo brings back "ab", so the two pasted lines form one step.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
}

// "移动到笔记本" lists the home notebooks with the current one marked.
TEST_F(EditorPageTest, NotebookMenuMarksCurrent)
{
    const QString other = awaitFuture(env.database->createNotebook(QStringLiteral("工作")));
    // The menu takes its rows from the host's list, so it is filled before the menu is asked to
    // show. It holds the new notebook and the default one, where the stored note lies.
    env.host->homeNotebooks = awaitFuture(env.database->getNotebooks());
    auto page = openStored(QStringLiteral("text"));
    Q_EMIT page->notebookMenu()->aboutToShow();
    QStringList rows;
    for (const EditorNotebookRow *row : page->notebookMenu()->findChildren<EditorNotebookRow *>())
        rows.append(row->title() + (row->isCurrent() ? QStringLiteral("*") : QString()));
    // Sorting makes the check independent of the order in which the menu lists the rows; "工" comes
    // before "默" by code point.
    rows.sort();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("工作"), QStringLiteral("默认笔记*")}));
    Q_UNUSED(other);
}

// As the root application's route: open, then back pops it and the controller goes.
TEST_F(EditorPageTest, RouteRegistration)
{
    RootApp root(env.registry);
    // Registered before start(), so that pushEditor() finds a page for the editor route.
    registerEditorPage(root);
    root.start();
    EditRouteArgs args;
    args.id = env.storeNote(QStringLiteral("route"));
    ASSERT_TRUE(root.pushEditor(args));
    auto *page = qobject_cast<EditorPage *>(root.currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isReady(); }, 5000));
    page->goBack();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.currentRoute() == Routes::home; }, 5000));
    // The popped page is deleted later, through a posted event. Sending those events now runs its
    // destructor, which takes the controller out of the registry; the page pointer must not be
    // used from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(env.registry.isRegistered<EditorController>());

    // A route without a note leaves again at once.
    ASSERT_TRUE(root.pushEditor(EditRouteArgs{}));
    // The push itself succeeds; the page then leaves by itself. Its posted deletion is sent as
    // well, so that it is gone before the root and the services are.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.currentRoute() == Routes::home; }, 5000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
