/*
 * Drives mouse drags over a ResizableSidePanel in a shown window and checks the widths it reports.
 * PanelWindow lays the panel out at its own side, and dragHandle turns offsets from the press
 * point into mouse events on the handle. The panel reports widths through callbacks and leaves it
 * to its owner to apply them, so the tests look at both the reports and the panel's own width. The
 * last test binds a panel to the layout settings and follows one drag through to cfg.json.
 */
#include "UiTestSupport.h"

#include "core/ui/ColumnResizeHandle.h"
#include "core/ui/ResizableSidePanel.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// A window of 1200 x 600 with the panel at the side it belongs to.
struct PanelWindow
{
    // The layout reparents the panel and the label to window, so both are deleted with it and a
    // test's panel pointer is valid only while this object lives. The label has the stretch, so
    // spare width goes to it and not to the panel.
    explicit PanelWindow(ResizableSidePanel *panel)
    {
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *middle = new QLabel(QStringLiteral("list"));
        if (panel->isLeftPanel()) {
            row->addWidget(panel);
            row->addWidget(middle, 1);
        } else {
            row->addWidget(middle, 1);
            row->addWidget(panel);
        }
        window.resize(1200, 600);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
};

// Presses the handle in its middle, moves by the steps (each relative to the press), releases.
void dragHandle(ColumnResizeHandle *handle, const QList<int> &steps, const std::function<void()> &afterMove = {})
{
    const QPoint start(handle->width() / 2, handle->height() / 2);
    // Taken once, before the press. The steps do not add up: {-20, -50} ends 50 pixels left of the
    // press, not 70.
    const QPoint startGlobal = handle->mapToGlobal(start);
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QPoint last = start;
    for (int dx : steps) {
        // The handle moves as the panel resizes, so positions are taken from where the press began.
        last = handle->mapFromGlobal(startGlobal + QPoint(dx, 0));
        QTest::mouseMove(handle, last);
        // The default argument is an empty std::function, and calling that would throw.
        if (afterMove)
            afterMove();
    }
    // With no steps, last is still start, so this is a press and release without a move.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, last);
}

struct DragCase
{
    bool left;
    // The width passed to the constructor; it may lie outside 180 to 600.
    double width;
    QList<int> steps;
    double expected;
};

TEST(ResizableSidePanel, DragWidensAndClamps)
{
    // Each move adds its difference from the previous position to the already clamped width. In
    // the last row 280 + 400 = 680 becomes 600, and going from 400 back to 350 takes off 50, which
    // gives 550. Adding the offset to the start width instead would give 630 and stay at 600.
    const DragCase cases[] = {
        {false, 320, {-20, -50}, 370},      // right panel: moving left widens
        {true, 280, {30, 50}, 330},         // left panel: moving right widens
        {true, 280, {-30, -50}, 230},
        {false, 320, {10, 40}, 280},
        {true, 590, {50, 100}, 600},        // never past 600
        {false, 200, {50, 100}, 180},       // never below 180
        {true, 700, {}, 600},               // a given width outside the range is clamped at drag start
        {true, 280, {400, 350}, 550},       // clamped on the way, then 50 back from the clamp
    };
    for (const DragCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.left ? "left " : "right ") << c.width << " -> " << c.expected);
        // The callbacks hold these lists by reference, so they are declared before the window that
        // owns the panel and outlive it.
        QList<double> changes;
        QList<double> ends;
        auto *panel = new ResizableSidePanel(
            c.width, [&](double w) { changes.append(w); }, [&](double w) { ends.append(w); }, new QLabel(QStringLiteral("c")),
            c.left);
        PanelWindow win(panel);
        ASSERT_NE(panel->handle(), nullptr);
        dragHandle(panel->handle(), c.steps);
        // One end report is due even for the row without moves, and front() below needs it.
        ASSERT_EQ(ends.size(), 1);
        EXPECT_DOUBLE_EQ(ends.front(), c.expected);
        // A move is reported even when the clamp leaves the width as it was: from 590, the steps
        // 50 and 100 both report 600.
        EXPECT_EQ(changes.size(), c.steps.size());
        for (double w : changes) {
            EXPECT_GE(w, 180);
            EXPECT_LE(w, 600);
        }
        // The callbacks here only record, so width() still returns the constructor's value, even
        // the 700 that the drag clamped.
        EXPECT_DOUBLE_EQ(panel->width(), c.width) << "the width belongs to the owner";
    }
}

TEST(ResizableSidePanel, HandleSideAndFixedPanel)
{
    auto *leftContent = new QLabel(QStringLiteral("left"));
    auto *left = new ResizableSidePanel(250, {}, {}, leftContent, true);
    auto *rightContent = new QLabel(QStringLiteral("right"));
    auto *right = new ResizableSidePanel(300, {}, {}, rightContent, false);
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(left);
    row->addStretch(1);
    row->addWidget(right);
    auto *fixedContent = new QLabel(QStringLiteral("fixed"));
    // The last argument turns resizing off, so this panel has no handle.
    auto *fixed = new ResizableSidePanel(220, {}, {}, fixedContent, true, false);
    row->addWidget(fixed);
    // Wide enough for 250 + 300 + 220 and the handles, so no panel is squeezed and the stretch
    // takes the rest.
    window.resize(1400, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(leftContent->width(), 250);
    EXPECT_EQ(left->handle()->x(), 250) << "a left panel's handle follows its content";
    EXPECT_EQ(left->handle()->width(), ColumnResizeHandle::handleWidth);
    EXPECT_EQ(right->handle()->x(), 0) << "a right panel's handle precedes its content";
    EXPECT_EQ(rightContent->x(), ColumnResizeHandle::handleWidth);
    EXPECT_EQ(right->handle()->cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(fixed->handle(), nullptr);
    EXPECT_EQ(fixed->width(), 220);
    EXPECT_EQ(left->height(), 500) << "as tall as its space";
}

TEST(ResizableSidePanel, OneConfigWritePerDrag)
{
    UiServices services;
    LayoutSettingsService &layout = *services.layout;
    // The persist flag tells the moves from the end of the drag: the moves change the setting in
    // memory, and the end also writes the file.
    auto *panel = ResizableSidePanel::bound(
        layout.homeRightWidth, [&](double w, bool persist) { layout.setHomeRightWidth(w, persist); },
        new QLabel(QStringLiteral("search")), false);
    PanelWindow win(panel);
    EXPECT_DOUBLE_EQ(panel->width(), 320);

    // Without the file, any write during the drag would bring it back.
    ASSERT_TRUE(QFile::remove(services.cfgPath()));
    int moves = 0;
    dragHandle(panel->handle(), {-10, -20, -35, -50}, [&] {
        ++moves;
        EXPECT_FALSE(QFile::exists(services.cfgPath())) << "written during the drag, move " << moves;
    });
    EXPECT_EQ(moves, 4);
    // A right panel widens to the left, so the last offset alone counts: 320 + 50 = 370.
    EXPECT_DOUBLE_EQ(layout.homeRightWidth.get(), 370);
    EXPECT_DOUBLE_EQ(panel->width(), 370) << "the panel follows the owner's value";
    QFile file(services.cfgPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "written once at the end of the drag";
    const auto json = nlohmann::ordered_json::parse(file.readAll().toStdString());
    EXPECT_EQ(json["layout"]["home_right_width"].get<double>(), 370);
}

} // namespace
