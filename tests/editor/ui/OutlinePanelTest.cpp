/*
 * Drives an outline panel with mouse clicks and direct calls, and checks which headings it lists
 * and which moves it asks of the views. Note text is parsed into headings, the panel turns them
 * into rows, and a tap on a row comes back through the OutlineActions callbacks, which a Recorder
 * writes down as strings in call order. Time comes from a VirtualScheduler, so a delayed move runs
 * when the test advances the clock. Recorder and scheduler are declared before the panels that use
 * them, because a panel is handed callbacks into the one and a pointer to the other.
 */
#include "editor/OutlineListModel.h"
#include "editor/ui/OutlineLevelChips.h"
#include "editor/ui/OutlinePanel.h"
#include "editor/ui/OutlineRow.h"
#include "editor/ui/OutlineRowsView.h"

#include "support/VirtualScheduler.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// What the panel asked the views to do, in order.
struct Recorder
{
    QStringList calls;
    bool previewVisible = true;
    bool editorVisible = true;
    bool drawerOpen = false;

    // The callbacks hold a pointer to this recorder and read its flags when they are called, so a
    // test can flip a flag after the panel was built. The recorder must stay at its address for as
    // long as the panel may call them.
    OutlineActions actions()
    {
        OutlineActions a;
        a.previewVisible = [this] { return previewVisible; };
        a.editorVisible = [this] { return editorVisible; };
        a.requestPreviewScroll = [this](int line, double alignment) {
            calls.append(QStringLiteral("preview %1 %2").arg(line).arg(alignment));
        };
        a.jumpEditorToLineEnd = [this](int line) { calls.append(QStringLiteral("editor %1").arg(line)); };
        a.jumpToStart = [this] { calls.append(QStringLiteral("start")); };
        a.jumpToEnd = [this] { calls.append(QStringLiteral("end")); };
        a.pageHasOpenDrawer = [this] { return drawerOpen; };
        a.closeDrawer = [this] { calls.append(QStringLiteral("close drawer")); };
        return a;
    }
};

// Titles of the rows listed now, top to bottom; headings hidden by a collapse or by the level are
// absent.
QStringList shownTitles(const OutlinePanel &panel)
{
    QStringList titles;
    for (const OutlineRow &row : panel.rows())
        titles.append(row.heading().title);
    return titles;
}

// Finds the first row with the title. Gives -1 when no such row is listed, which must not be used
// as an index.
int rowTitled(const OutlinePanel &panel, const QString &title)
{
    const QList<OutlineRow> rows = panel.rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].heading().title == title)
            return i;
    }
    return -1;
}

// A click at a point of the row (row coordinates), on the list as a person clicks it.
void clickRow(OutlinePanel &panel, int row, QPointF inRow)
{
    // A fatal assertion in a helper returns from the helper alone, so the calling test goes on
    // after a missing row.
    ASSERT_GE(row, 0);
    const QRect box = panel.rowsView()->rowRect(row);
    // The row's box is in viewport coordinates, so the point inside the row is added to its corner
    // and the click goes to the viewport, not to the view itself.
    QTest::mouseClick(panel.rowsView()->viewport(), Qt::LeftButton, {}, box.topLeft() + inRow.toPoint());
}

void clickToggle(OutlinePanel &panel, int row)
{
    // Checked here as well as in clickRow(), since rows()[row] is evaluated before clickRow() runs
    // and -1 would index out of range.
    ASSERT_GE(row, 0);
    clickRow(panel, row, panel.rows()[row].toggleRect().center());
}

struct OutlinePanelTest : ::testing::Test
{
    // No drawer and no on-close callback: the panel acts as a pane beside the views, where an
    // action runs at once unless the recorder reports an open drawer.
    OutlinePanelTest() : panel(recorder.actions(), false, {}, &scheduler)
    {
        // The size matters to the tests: the width is too small for the long title, and the height
        // is too small for the outline of 500 headings.
        panel.resize(280, 500);
        panel.show();
    }

    // Members are destroyed in reverse order, so the panel goes first, while the recorder and the
    // scheduler it refers to still exist.
    Recorder recorder;
    VirtualScheduler scheduler;
    OutlinePanel panel;
};

// The numbers at the right are zero-based line numbers, the same ones the recorded moves carry.
// Seven headings count, because the line inside the code fence is not parsed as one. B is followed
// directly by a level-3 heading, a gap in the levels that the toggle test relies on.
const char *kNote =
    "# A\n"      // 0
    "## A.1\n"   // 1
    "### A.1.x\n"  // 2
    "## A.2\n"   // 3
    "# B\n"      // 4
    "### B.x\n"  // 5
    "```\n"      // 6
    "# not a heading\n"  // 7
    "```\n"      // 8
    "## B.1\n";  // 9

TEST_F(OutlinePanelTest, EmptyTextWhenNoHeadingIsShown)
{
    EXPECT_TRUE(panel.showsEmptyText());
    EXPECT_EQ(panel.emptyLabel()->text(), QStringLiteral("暂无标题"));

    // These headings are at levels 4 and 5, which the panel does not list, so the empty text
    // stays.
    panel.setHeadings(parseOutlineHeadings(QStringLiteral("text\n#### deep\n##### deeper")));
    EXPECT_TRUE(panel.showsEmptyText());
    EXPECT_TRUE(panel.rows().isEmpty());

    // The level is set before the headings arrive and has to filter them all the same.
    panel.setMaxLevel(1);
    panel.setHeadings(parseOutlineHeadings(QString::fromUtf8(kNote)));
    EXPECT_FALSE(panel.showsEmptyText());
    EXPECT_EQ(shownTitles(panel), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(OutlinePanelTest, CollapsingHidesDeeperHeadingsUpToTheNextSibling)
{
    panel.setHeadings(parseOutlineHeadings(QString::fromUtf8(kNote)));
    EXPECT_EQ(shownTitles(panel), (QStringList{"A", "A.1", "A.1.x", "A.2", "B", "B.x", "B.1"}));
    QSignalSpy edited(&panel, &OutlinePanel::headingsEdited);

    clickToggle(panel, rowTitled(panel, QStringLiteral("A")));
    EXPECT_EQ(shownTitles(panel), (QStringList{"A", "B", "B.x", "B.1"}));
    ASSERT_EQ(edited.size(), 1);
    // The signal carries the whole outline, hidden headings included, so there are seven entries
    // although four rows are shown.
    const auto headings = edited[0][0].value<QList<OutlineHeading>>();
    ASSERT_EQ(headings.size(), 7);
    // A is marked collapsed while A.1 below it keeps its own state, so expanding A again brings
    // back all seven rows.
    EXPECT_FALSE(headings[0].expanded);
    EXPECT_TRUE(headings[1].expanded);

    clickToggle(panel, rowTitled(panel, QStringLiteral("A")));
    EXPECT_EQ(shownTitles(panel).size(), 7);
    // A tap on the toggle moves nothing.
    EXPECT_TRUE(recorder.calls.isEmpty());
}

TEST_F(OutlinePanelTest, TogglesOnlyForHeadingsWithChildrenWithinTheLevel)
{
    panel.setHeadings(parseOutlineHeadings(QString::fromUtf8(kNote)));
    struct Case
    {
        int maxLevel;
        const char *title;
        bool toggle;
    };
    // A.1 has a toggle at level 3 but not at level 2, because its one child, A.1.x, is then out of
    // range. A.2 has none even at level 3, since the heading after it, B, is higher up.
    const Case cases[] = {
        {3, "A", true}, {3, "A.1", true}, {3, "A.2", false}, {3, "B", true},
        // B is followed by a level-3 heading before its level-2 child.
        {2, "A.1", false}, {2, "B", true}, {1, "A", false},
    };
    for (const Case &c : cases) {
        // The headings are not set again: changing the level alone has to recompute the rows and
        // their toggles.
        panel.setMaxLevel(c.maxLevel);
        const int row = rowTitled(panel, QString::fromUtf8(c.title));
        ASSERT_GE(row, 0) << c.title;
        EXPECT_EQ(panel.rows()[row].hasToggle(), c.toggle) << c.maxLevel << " " << c.title;
    }
    panel.setMaxLevel(2);
    EXPECT_EQ(shownTitles(panel), (QStringList{"A", "A.1", "A.2", "B", "B.1"}));
}

TEST_F(OutlinePanelTest, ChipsChooseTheLevel)
{
    QSignalSpy chosen(&panel, &OutlinePanel::maxLevelChosen);
    OutlineLevelChips *chips = panel.levelChips();
    EXPECT_EQ(chips->chipLabel(1), QStringLiteral("H1"));
    // chipRect() takes the heading level, not a zero-based index, so this is a click on H2.
    QTest::mouseClick(chips, Qt::LeftButton, {}, chips->chipRect(2).center());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 2);
    // The panel applies the chosen level itself as well as sending the signal; no setMaxLevel()
    // call is needed in reply.
    EXPECT_EQ(panel.maxLevel(), 2);
    EXPECT_EQ(chips->currentLevel(), 2);
}

TEST_F(OutlinePanelTest, RowTapMovesTheShownViews)
{
    panel.setHeadings(parseOutlineHeadings(QString::fromUtf8(kNote)));
    const int row = rowTitled(panel, QStringLiteral("B"));
    clickRow(panel, row, panel.rows()[row].titleRect().center());
    EXPECT_EQ(recorder.calls, (QStringList{"preview 4 0", "editor 4"}));
    const OutlineHeading heading = panel.rows()[row].heading();

    recorder.calls.clear();
    recorder.editorVisible = false;
    panel.activateHeading(heading);
    EXPECT_EQ(recorder.calls, QStringList{"preview 4 0"});

    // The page has a drawer open: it closes first, the move follows two frames later.
    recorder.calls.clear();
    recorder.drawerOpen = true;
    panel.activateHeading(heading);
    EXPECT_EQ(recorder.calls, QStringList{"close drawer"});
    // One step short of two frames nothing has moved yet; the next step completes them. The editor
    // is still hidden from the check above, so just the preview entry follows.
    scheduler.advance(2 * OutlinePanel::frameMs - 1);
    EXPECT_EQ(recorder.calls.size(), 1);
    scheduler.advance(1);
    EXPECT_EQ(recorder.calls, (QStringList{"close drawer", "preview 4 0"}));
}

TEST(OutlinePanelDrawer, DrawerClosesBeforeMovingTwoFramesLater)
{
    Recorder recorder;
    VirtualScheduler scheduler;
    struct Case
    {
        const char *name;
        bool asDrawer;
        bool onClose;
    };
    // A drawer is closed through the closeDrawer action, an overlay through its own callback, and
    // in that case closeDrawer is not called. The recorder's drawerOpen stays false, so the delay
    // comes from how the panel was built.
    const Case cases[] = {{"drawer", true, false}, {"overlay with on-close", false, true}};
    for (const Case &c : cases) {
        recorder.calls.clear();
        int closed = 0;
        OutlinePanel panel(recorder.actions(), c.asDrawer, c.onClose ? std::function<void()>([&] { ++closed; })
                                                                     : std::function<void()>(),
                           &scheduler);
        panel.setHeadings(parseOutlineHeadings(QStringLiteral("# Top\ntext")));
        panel.activateHeading(panel.rows().front().heading());
        EXPECT_EQ(recorder.calls, c.onClose ? QStringList() : QStringList{"close drawer"}) << c.name;
        EXPECT_EQ(closed, c.onClose ? 1 : 0) << c.name;
        scheduler.advance(2 * OutlinePanel::frameMs);
        EXPECT_TRUE(recorder.calls.contains(QStringLiteral("preview 0 0"))) << c.name;
        EXPECT_TRUE(recorder.calls.contains(QStringLiteral("editor 0"))) << c.name;

        recorder.calls.clear();
        // The buttons follow the same order as a row: close first, move after two frames.
        QTest::mouseClick(panel.endButton(), Qt::LeftButton);
        EXPECT_FALSE(recorder.calls.contains(QStringLiteral("end"))) << c.name;
        scheduler.advance(2 * OutlinePanel::frameMs);
        EXPECT_TRUE(recorder.calls.contains(QStringLiteral("end"))) << c.name;
    }
    // A panel that is gone runs nothing.
    recorder.calls.clear();
    {
        // The panel is destroyed while its move is still waiting. The close was requested at once,
        // but the move is dropped with the panel, so advancing the clock adds nothing to the list.
        OutlinePanel panel(recorder.actions(), true, {}, &scheduler);
        panel.runOutlineAction(false);
    }
    scheduler.advance(100);
    EXPECT_EQ(recorder.calls, QStringList{"close drawer"});
}

TEST_F(OutlinePanelTest, ButtonsJumpAtOnceInThePane)
{
    EXPECT_EQ(panel.startButton()->text(), QStringLiteral("去首行"));
    EXPECT_EQ(panel.endButton()->text(), QStringLiteral("去尾行"));
    // The clock is not advanced in this test: the jumps run inside the click.
    QTest::mouseClick(panel.startButton(), Qt::LeftButton);
    QTest::mouseClick(panel.endButton(), Qt::LeftButton);
    EXPECT_EQ(recorder.calls, (QStringList{"start", "end"}));
}

TEST_F(OutlinePanelTest, LongTitlesAreCutAndDeeperRowsIndented)
{
    panel.setFontSize(18);
    panel.setHeadings(parseOutlineHeadings(
        QStringLiteral("# 一个非常非常长的标题，它在窄的大纲面板里放不下，需要用省略号截断\n## Short")));
    const QList<OutlineRow> rows = panel.rows();
    ASSERT_EQ(rows.size(), 2);
    // 0x2026 is the ellipsis character that ends a cut title; "Short" fits and is left whole.
    EXPECT_TRUE(rows[0].shownTitle().endsWith(QChar(0x2026)));
    EXPECT_EQ(rows[1].shownTitle(), QStringLiteral("Short"));
    EXPECT_DOUBLE_EQ(rows[0].titleSize(), 18);
    // A level-2 title is 0.5 smaller than the size that was set, and its toggle starts 12 further
    // right than that of level 1.
    EXPECT_DOUBLE_EQ(rows[1].titleSize(), 17.5);
    EXPECT_DOUBLE_EQ(rows[1].toggleRect().left() - rows[0].toggleRect().left(), 12);
    // The rows stack in the list with their own heights, each as wide as the list.
    const QRect first = panel.rowsView()->rowRect(0);
    const QRect second = panel.rowsView()->rowRect(1);
    // QRect::bottom() is top + height - 1, so adding 1 gives the first free pixel row: the rows
    // touch without a gap or an overlap.
    EXPECT_EQ(second.top(), first.bottom() + 1);
    EXPECT_EQ(first.width(), panel.rowsView()->viewport()->width());
    EXPECT_EQ(rows[0].width(), first.width());
}

}  // namespace

namespace {

// An edit that moves every heading down a line changes no shown row: nothing is laid out or
// painted again, and a tap reaches the heading's new line.
TEST_F(OutlinePanelTest, AnEditThatMovesHeadingsChangesNoShownRow)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("## h %1\n\nbody\n").arg(i);
    panel.setHeadings(parseOutlineHeadings(text));
    ASSERT_EQ(panel.rows().size(), 300);
    OutlineListModel *model = panel.rowsModel();
    // The spies count what the model tells its views. A check of the titles alone would also pass
    // after a full reset, which is the work this test rules out.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);

    panel.setHeadings(parseOutlineHeadings(QStringLiteral("\n") + text));
    EXPECT_EQ(inserted.size() + removed.size() + changed.size() + reset.size(), 0);
    EXPECT_EQ(panel.rows().back().heading().line, 300 * 3 - 3 + 1);
    panel.activateHeading(panel.rows().front().heading());
    EXPECT_EQ(recorder.calls, (QStringList{"preview 1 0", "editor 1"}));

    // A heading typed in the middle inserts its one row there.
    QString withNew = QStringLiteral("\n") + text;
    withNew.insert(withNew.indexOf(QStringLiteral("## h 150")), QStringLiteral("## new\n"));
    panel.setHeadings(parseOutlineHeadings(withNew));
    ASSERT_EQ(inserted.size(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. Both are 150, because the
    // rows of h 0 to h 149 come before it.
    EXPECT_EQ(inserted[0][1].toInt(), 150);
    EXPECT_EQ(inserted[0][2].toInt(), 150);
    EXPECT_EQ(removed.size() + reset.size(), 0);
    EXPECT_EQ(shownTitles(panel).value(150), QStringLiteral("new"));
    EXPECT_EQ(panel.rows().size(), 301);
}

// A long outline is one list: only the rows in sight are widgets' worth of work, and scrolling
// brings the last heading into the list's view.
TEST_F(OutlinePanelTest, ALongOutlineScrollsToItsLastHeading)
{
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("## heading %1\nbody\n").arg(i);
    panel.setHeadings(parseOutlineHeadings(text));
    EXPECT_TRUE(panel.findChildren<QWidget *>(QStringLiteral("outlineRow")).isEmpty());
    OutlineRowsView *view = panel.rowsView();
    const int last = int(panel.rows().size()) - 1;
    // The last row has a rectangle even while it is out of sight, which is how the test can tell
    // that the list must scroll to reach it.
    EXPECT_FALSE(view->viewport()->rect().intersects(view->rowRect(last)));
    view->scrollToBottom();
    EXPECT_TRUE(view->viewport()->rect().contains(view->rowRect(last)));
    clickRow(panel, last, panel.rows()[last].titleRect().center());
    EXPECT_EQ(recorder.calls, (QStringList{"preview 998 0", "editor 998"}));
}

// A panel that is not shown yet (the drawer of the other layout) shows its rows when it is.
TEST(OutlinePanelHidden, ShowsItsRowsWhenShown)
{
    Recorder recorder;
    VirtualScheduler scheduler;
    OutlinePanel drawer(recorder.actions(), true, {}, &scheduler);
    drawer.resize(280, 500);
    drawer.setHeadings(parseOutlineHeadings(QString::fromUtf8(kNote)));
    // The choice between the list and the empty text does not wait for the panel to be shown.
    EXPECT_FALSE(drawer.showsEmptyText());

    drawer.show();
    EXPECT_EQ(shownTitles(drawer).size(), 7);
    // Row 6 is the last of the seven, so finding it inside the viewport shows that the list was
    // laid out at its real size on show.
    EXPECT_TRUE(drawer.rowsView()->viewport()->rect().contains(drawer.rowsView()->rowRect(6)));
}

}  // namespace
