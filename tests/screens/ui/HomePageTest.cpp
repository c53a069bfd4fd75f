/*
 * Tests the home page in its root window over real services: the switch between side panels and
 * drawers at 900 pixels, dragging of edges and panel handles, the title, the tag button, the
 * bottom bar commands and the sort dialog. Each test adds its data if it needs some, calls
 * startHome, acts through widgets or the controller, then reads both sides to see that they agree.
 * Store work is asynchronous, so results that depend on it are polled or awaited.
 */
#include "screens/ui/HomeUiFixture.h"

#include "core/ui/BottomBar.h"
#include "core/ui/ResizableSidePanel.h"
#include "screens/HomeSort.h"
#include "screens/ui/HomeDrawer.h"
#include "screens/ui/NoteList.h"
#include "screens/ui/NoteListModel.h"
#include "screens/ui/NoteListView.h"
#include "screens/ui/NotebookPanel.h"
#include "screens/ui/SideListRow.h"
#include "screens/ui/SideListView.h"
#include "screens/ui/SortDialog.h"
#include "screens/ui/TagPanel.h"

#include "core/ui/ColumnResizeHandle.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

namespace {

class HomePageTest : public HomeUiFixture
{
};

// A drag with the left button: press, moves by dx in steps, release; the pointer moves on the
// screen while the widget may move under it.
void dragBy(QWidget *widget, QPoint from, int dx, int steps = 5)
{
    // The start is fixed in screen coordinates and each event maps back to the widget. A resize
    // handle moves during its own drag, so local positions worked out in advance would drift.
    const QPointF origin = widget->mapToGlobal(QPointF(from));
    const auto send = [&](QEvent::Type type, int offset, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF global = origin + QPointF(offset, 0);
        QMouseEvent event(type, widget->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    // Qt tells the button that caused an event from the buttons held during it: the press has left
    // in both, a move has only the held one, and the release has only the cause.
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton);
    // Multiplying before dividing keeps the integer steps even and ends exactly at dx: 50 in 5
    // steps gives 10, 20, 30, 40, 50.
    for (int i = 1; i <= steps; ++i)
        send(QEvent::MouseMove, dx * i / steps, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, dx, Qt::LeftButton, Qt::NoButton);
}

// Keeps the model's order, so comparing the lists also checks the sorting.
QStringList titlesOf(const NoteListModel &model)
{
    QStringList titles;
    for (const Note &note : model.notes())
        titles.append(note.title);
    return titles;
}

struct WidthCase
{
    int width;
    bool wide;
};

// HomeUiFixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HomeLayoutWidth : public HomeUiFixture, public ::testing::WithParamInterface<WidthCase>
{
};

} // namespace

TEST_P(HomeLayoutWidth, SidePanelsFromNineHundredDrawersBelow)
{
    const WidthCase c = GetParam();
    startHome(c.wide ? 800 : 1200);  // start in the other layout, so the switch itself is tested
    resizeRoot(c.width);
    HomePage *home = page();
    // The page must fill the window's width, or the breakpoint would be tested at another width
    // than the case names.
    ASSERT_EQ(home->width(), c.width);
    EXPECT_EQ(home->isWideLayout(), c.wide);
    // Asks for visibility relative to the page, so the answer depends on the layout and not on the
    // state of the window.
    EXPECT_EQ(home->inspect().notebooksButton()->isVisibleTo(home), !c.wide);
    if (c.wide) {
        ASSERT_NE(home->inspect().leftSidePanel(), nullptr);
        ASSERT_NE(home->inspect().rightSidePanel(), nullptr);
        // The same notebook and right panels serve both layouts: wide puts them in side panels,
        // narrow hands them to the drawers. The branch below checks the other placement.
        EXPECT_EQ(home->inspect().leftSidePanel()->content(), home->inspect().notebookPanel());
        EXPECT_EQ(home->inspect().rightSidePanel()->content(), home->rightPanel());
        EXPECT_TRUE(home->inspect().notebookPanel()->isVisible());
        EXPECT_TRUE(home->inspect().leftSidePanel()->isLeftPanel());
        EXPECT_FALSE(home->inspect().rightSidePanel()->isLeftPanel());
        // Desktop: both panels can be dragged.
        EXPECT_NE(home->inspect().leftSidePanel()->handle(), nullptr);
        // The drawer must have let go of the panel, since a widget has only one parent.
        EXPECT_EQ(home->drawer()->content(), nullptr);
    } else {
        EXPECT_EQ(home->inspect().leftSidePanel(), nullptr);
        EXPECT_EQ(home->inspect().rightSidePanel(), nullptr);
        EXPECT_EQ(home->drawer()->content(), home->inspect().notebookPanel());
        EXPECT_EQ(home->inspect().endDrawer()->content(), home->rightPanel());
        // It sits in a closed drawer, so it exists but is not shown.
        EXPECT_FALSE(home->inspect().notebookPanel()->isVisible());
        EXPECT_TRUE(home->inspect().notebookPanel()->isDrawerForm());
    }
    EXPECT_TRUE(home->inspect().noteList()->isVisible());
}

// 899 and 900 sit on both sides of the switch, so an off-by-one in the comparison fails here; 600
// and 1400 stand for the ordinary cases.
INSTANTIATE_TEST_SUITE_P(Widths, HomeLayoutWidth,
                         ::testing::Values(WidthCase{899, false}, WidthCase{900, true}, WidthCase{600, false},
                                           WidthCase{1400, true}),
                         [](const ::testing::TestParamInfo<WidthCase> &info) {
                             return "Width" + std::to_string(info.param.width);
                         });

TEST_F(HomePageTest, NarrowDrawerClosesOnPickWidePanelStays)
{
    const QString travel = addNotebook(QStringLiteral("旅行"));
    // The widest window that still uses drawers, so one more pixel later turns the same page wide.
    startHome(899);
    HomePage *home = page();
    home->inspect().notebooksButton()->click();
    EXPECT_TRUE(home->drawer()->isOpen());
    SideListView *list = home->inspect().notebookPanel()->listView();
    // A row index below zero would mean the notebook is not listed, and tapping it would test
    // nothing.
    const int row = list->listModel()->rowOf(travel);
    ASSERT_GE(row, 0);
    list->tapRow(row);
    EXPECT_EQ(controller().selectedNotebookId.get(), std::optional<QString>(travel));
    EXPECT_FALSE(home->drawer()->isOpen());

    // From here the same panel is a side panel, and picking a row must leave it visible.
    resizeRoot(900);
    home->inspect().notebookPanel()->allNotesRow()->setFocus();
    QTest::mouseClick(home->inspect().notebookPanel()->allNotesRow(), Qt::LeftButton);
    EXPECT_EQ(controller().selectedNotebookId.get(), std::nullopt);
    EXPECT_TRUE(home->inspect().notebookPanel()->isVisible());
}

TEST_F(HomePageTest, EdgeDragsOpenTheDrawers)
{
    startHome(700);
    HomePage *home = page();
    auto *start = home->findChild<DrawerEdgeStrip *>(QStringLiteral("drawerEdgeStart"));
    auto *end = home->findChild<DrawerEdgeStrip *>(QStringLiteral("drawerEdgeEnd"));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(start->isVisible());
    // The end strip lies outside the notes list, so the list's scroll bar stays usable.
    EXPECT_FALSE(home->inspect().mainContent()->geometry().intersects(end->geometry()));
    // Starts 2 pixels inside the left strip and drags inwards; the drag from the end strip runs
    // the other way, so its dx is negative.
    dragBy(start, QPoint(2, 200), 60);
    EXPECT_TRUE(home->drawer()->isOpen());
    // Shuts the first drawer at once, so the second drag starts with both closed.
    home->drawer()->closeNow();
    dragBy(end, QPoint(8, 200), -60);
    EXPECT_TRUE(home->inspect().endDrawer()->isOpen());
}

TEST_F(HomePageTest, DraggingAPanelWritesTheWidthOnceAtTheEnd)
{
    startHome(1280);
    HomePage *home = page();
    ColumnResizeHandle *handle = home->inspect().leftSidePanel()->handle();
    ASSERT_NE(handle, nullptr);
    LayoutSettingsService &layout = registry.find<LayoutSettingsService>();
    const double before = layout.homeLeftWidth.get();
    const QString cfg = tmp.path() + QStringLiteral("/docs/zelvo_notes/cfg.json");
    // Reads the width from the file on disk, not from the service, to tell a saved value from one
    // only held in memory. A missing key gives -1, which no real width equals.
    const auto savedWidth = [&] {
        QFile file(cfg);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("layout")).toObject()
            .value(QStringLiteral("home_left_width")).toDouble(-1);
    };
    const double savedBefore = savedWidth();
    QList<double> savedDuringDrag;
    // Each change of the width during the drag records what the file holds at that moment.
    QObject::connect(&layout.homeLeftWidth, &ObservableSignal::changed, home,
                     [&] { savedDuringDrag.append(savedWidth()); });
    dragBy(handle, QPoint(5, 100), 50);
    // Every step but the last one (the end of the drag) left the file alone.
    ASSERT_GE(savedDuringDrag.size(), 2);
    savedDuringDrag.removeLast();
    for (double saved : savedDuringDrag)
        EXPECT_EQ(saved, savedBefore);
    // The full 50 pixels must arrive in the service, in the file and in the width of the panel
    // itself.
    EXPECT_EQ(layout.homeLeftWidth.get(), before + 50);
    EXPECT_EQ(savedWidth(), before + 50);
    EXPECT_EQ(home->inspect().notebookPanel()->width(), static_cast<int>(before + 50));

    // The right panel widens when its handle moves left.
    const double right = layout.homeRightWidth.get();
    // This panel's handle is on its left side, so a move of -40 adds 40 to the width.
    dragBy(home->inspect().rightSidePanel()->handle(), QPoint(5, 100), -40);
    EXPECT_EQ(layout.homeRightWidth.get(), right + 40);
}

TEST_F(HomePageTest, WideLayoutOnATabletCannotResize)
{
    // Set before startHome, so the page is built as on a tablet. At 1000 pixels it is still wide;
    // only the handles are left out.
    ScopedCurrentOs android(Os::Android);
    startHome(1000);
    ASSERT_NE(page()->inspect().leftSidePanel(), nullptr);
    EXPECT_EQ(page()->inspect().leftSidePanel()->handle(), nullptr);
    EXPECT_EQ(page()->inspect().rightSidePanel()->handle(), nullptr);
    EXPECT_FALSE(page()->panelsResizable());
}

TEST_F(HomePageTest, PanelWidthsFollowTheLayoutSettings)
{
    startHome(1280);
    HomePage *home = page();
    LayoutSettingsService &layout = registry.find<LayoutSettingsService>();
    // The widths are set in the service without a drag, so the panels can only get them by
    // following its values.
    layout.setHomeLeftWidth(240, false);
    layout.setHomeRightWidth(360, false);
    EXPECT_EQ(home->inspect().notebookPanel()->width(), 240);
    EXPECT_EQ(home->rightPanel()->width(), 360);
}

TEST_F(HomePageTest, TitleFollowsSelectionAndMemoryMode)
{
    const QString work = addNotebook(QStringLiteral("工作"));
    startHome();
    QLabel *title = page()->inspect().titleLabel();
    EXPECT_EQ(title->text(), QStringLiteral("所有笔记"));
    controller().selectNotebook(work);
    EXPECT_EQ(title->text(), QStringLiteral("工作"));
    controller().enterMemoryMode();
    EXPECT_EQ(title->text(), QStringLiteral("回忆"));
    // Gallery mode shares the title of memory mode, so the title stays while the main area
    // switches to the gallery.
    controller().enterGalleryMode();
    EXPECT_EQ(title->text(), QStringLiteral("回忆"));
    EXPECT_EQ(page()->inspect().mainContent()->currentWidget(), page()->imageGallery());
    // Picking a notebook leaves both modes, and the list returns together with the notebook's
    // title.
    controller().selectNotebook(work);
    EXPECT_EQ(title->text(), QStringLiteral("工作"));
    EXPECT_EQ(page()->inspect().mainContent()->currentWidget(), page()->inspect().noteList());
    // A selected id that is not in the list reads as all notes.
    controller().selectedNotebookId.set(QStringLiteral("00000000000000ff"));
    EXPECT_EQ(title->text(), QStringLiteral("所有笔记"));
}

TEST_F(HomePageTest, TagButtonCountsTheFilter)
{
    const QString nb = addNotebook(QStringLiteral("本子"));
    // The note brings the three tags into the store before startHome, so the controller's first
    // load has them and tagId can find their ids.
    addNote(nb, QStringLiteral("n"), {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
    startHome();
    QToolButton *button = page()->tagFilterButton();
    EXPECT_EQ(button->toolTip(), QStringLiteral("标签管理"));
    for (const QString &name : {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")})
        controller().toggleTagFilter(tagId(name));
    // Three toggles on distinct tags add up, so the tooltip counts 3; clearing the filter brings
    // the plain text back.
    EXPECT_EQ(button->toolTip(), QStringLiteral("标签筛选中（3）"));
    controller().clearTagFilter();
    EXPECT_EQ(button->toolTip(), QStringLiteral("标签管理"));
}

TEST_F(HomePageTest, TagButtonShowsTagPanelAndOpensTheEndDrawerWhenNarrow)
{
    startHome(899);
    HomePage *home = page();
    EXPECT_EQ(home->rightPanel()->currentWidget(), home->searchPanel());
    home->tagFilterButton()->click();
    EXPECT_EQ(controller().rightPanel.get(), HomeRightPanel::tags);
    EXPECT_EQ(home->rightPanel()->currentWidget(), home->inspect().tagPanel());
    // Polled, because the drawer need not be open by the time click returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return home->inspect().endDrawer()->isOpen(); }, 1000));

    // The search command in the wide layout only switches the panel.
    resizeRoot(1000);
    // Command 4 is the last of the five in the bottom bar, counted from 0: search.
    home->onHomeMenuAction(4, home->isWideLayout());
    // Gives a drawer that opens late time to show up, so the check below does not pass too early.
    settle();
    EXPECT_EQ(home->rightPanel()->currentWidget(), home->searchPanel());
    EXPECT_FALSE(home->inspect().endDrawer()->isOpen());
}

TEST_F(HomePageTest, BottomBarHasTheFiveCommandsInOrder)
{
    startHome();
    const QList<BottomBarItem> &items = page()->bottomBar()->items();
    QStringList labels;
    for (const BottomBarItem &item : items)
        labels.append(item.label);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("笔记本"), QStringLiteral("回忆"), QStringLiteral("添加"),
                                   QStringLiteral("设置"), QStringLiteral("搜索")}));
    EXPECT_EQ(page()->bottomBar()->effectiveHeight(), 80);
    // The handler is an optional callable, and calling an empty one would throw.
    ASSERT_TRUE(items[1].onLongPress);
    items[1].onLongPress();
    EXPECT_TRUE(controller().memoryMode.get());
    EXPECT_TRUE(controller().galleryMode.get());
    // A tap after the long press stays in memory mode but leaves the gallery, so only one of the
    // two flags drops.
    items[1].onTap();
    EXPECT_TRUE(controller().memoryMode.get());
    EXPECT_FALSE(controller().galleryMode.get());
}

TEST_F(HomePageTest, AddCreatesANoteAndOpensItAsNew)
{
    startHome();
    page()->onHomeMenuAction(2, true);
    // The note is created in the store first and the editor opens when its id is known, so the
    // route changes later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->currentRoute() == Routes::diaryEdit; }, 5000));
    const QVariantMap args = root->currentArguments();
    EXPECT_EQ(args.value(QStringLiteral("isNew")), QVariant(true));
    const QString id = args.value(QStringLiteral("id")).toString();
    EXPECT_TRUE(awaitFuture(db().getNote(id)).has_value());
    // Goes back to the home page first, because page() gives null while another page is current.
    root->popRoute();
    page()->onHomeMenuAction(3, true);
    EXPECT_EQ(root->currentRoute(), Routes::settings);
}

TEST_F(HomePageTest, SortDialogCancelKeepsTheOrderConfirmApplies)
{
    const QString nb = addNotebook(QStringLiteral("排序"));
    // Insertion order, time order and name order all differ: newest first gives a, c, b and by
    // name gives a, b, c, so no order can pass for another.
    addNote(nb, QStringLiteral("b"), {}, 1000);
    addNote(nb, QStringLiteral("a"), {}, 3000);
    addNote(nb, QStringLiteral("c"), {}, 2000);
    startHome();
    NoteListModel *model = page()->inspect().noteList()->listView()->noteModel();
    const QStringList before = titlesOf(*model);
    EXPECT_EQ(before, (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));

    // Opens the dialog and picks name, ascending, without confirming. It first expects updatedAt,
    // descending, so the second and third runs also show that a dropped choice was not remembered.
    // A failed ASSERT leaves only this lambda.
    const auto choose = [&] {
        page()->sortButton()->click();
        auto *dialog = qobject_cast<SortDialog *>(openDialog());
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->fieldChoice(HomeSort::updatedAt)->isChecked());
        EXPECT_TRUE(dialog->directionChoice(true)->isChecked());
        dialog->fieldChoice(HomeSort::name)->click();
        dialog->directionChoice(false)->click();
        EXPECT_EQ(dialog->workingField(), HomeSort::name);
        EXPECT_FALSE(dialog->workingDescending());
    };

    choose();
    pressDialogButton("dialogCancelButton");
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(controller().sortField.get(), HomeSort::updatedAt);
    EXPECT_TRUE(controller().sortDescending.get());
    // Waits before comparing, so a reload wrongly started by the cancel would be noticed.
    settle(100);
    EXPECT_EQ(titlesOf(*model), before);

    choose();
    // A tap outside the dialog must drop the choice just as the cancel button does.
    tapBarrier();
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(controller().sortField.get(), HomeSort::updatedAt);

    choose();
    pressDialogButton("dialogConfirmButton");
    EXPECT_EQ(controller().sortClause(), QStringLiteral("name ASC"));
    // The clause changes at once, but the list is read again from the store, so the new order is
    // polled.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return titlesOf(*model) == QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    }, 5000));
}

TEST_F(HomePageTest, StorageReminderCannotBeDismissed)
{
    startHome();
    page()->showStorageReminder(QStringLiteral("存储目录提醒"), QStringLiteral("内容"), QStringLiteral("确认"), 5);
    // The reminder must not close by a tap outside, so the barrier itself is asked.
    auto *barrier = root->findChild<AppDialogBarrier *>();
    ASSERT_NE(barrier, nullptr);
    EXPECT_FALSE(barrier->isDismissible());
    EXPECT_TRUE(page()->isShown());
}
