/*
 * Tests dialogs that live inside their host window rather than as windows of their own.
 * showAppDialog puts the content into a draggable frame, whose parent is a barrier covering the
 * whole window. A dialog ends through closeAppDialog, done() or a click on a dismissible barrier,
 * and its result reaches either a callback or a future. The barrier is deleted later, not at once,
 * so tests run the event loop or flush deferred deletions before relying on its absence. Other
 * tests cover the countdown that locks a confirm button, the limits on dragging and the painted
 * background.
 */
#include "core/ui/AppStyle.h"
#include "core/ui/AppTheme.h"
#include "core/ui/CountdownConfirmDialog.h"
#include "core/ui/DraggableDialog.h"
#include "support/AwaitFuture.h"

#include <QPainter>
#include <QSet>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The host window that dialogs are shown in. Its size of 1000 x 600 is the base of the numbers
// expected below, such as the drag limit of 400. The outside field stands behind the dialog, to
// show whether keys get past it.
struct Window
{
    Window()
    {
        window.resize(1000, 600);
        auto *layout = new QVBoxLayout(&window);
        outside = new QLineEdit(&window);
        layout->addWidget(outside);
        window.show();
        // Layout and mouse positions are reliable only once the window is really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    QLineEdit *outside = nullptr;
};

TEST(CountdownConfirmDialog, UnlocksAfterTheCountdown)
{
    Window w;
    int confirmed = 0;
    auto *dialog = new CountdownConfirmDialog(QStringLiteral("存储目录提醒"), QStringLiteral("内容"), QStringLiteral("确认"), 5,
                                              [&] { ++confirmed; }, nullptr, std::chrono::milliseconds(1));
    // The starting state is recorded by hand because the signal reports only changes: one entry
    // here plus five signals give the six entries expected below.
    QStringList texts{dialog->confirmButton()->text()};
    QList<bool> enabled{dialog->confirmButton()->isEnabled()};
    QObject::connect(dialog, &CountdownConfirmDialog::remainingChanged, [&] {
        texts.append(dialog->confirmButton()->text());
        enabled.append(dialog->confirmButton()->isEnabled());
        // The condition matters: at 0 the button is already enabled, so a click from here would
        // confirm and break the check that nothing was confirmed yet.
        if (dialog->remaining() > 0) {
            dialog->confirmButton()->click();  // pressing while locked does nothing
        }
    });
    DraggableDialog *frame = showAppDialog(&w.window, dialog, false);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("CountdownConfirmDialog"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->remaining() == 0; }));
    EXPECT_EQ(texts, (QStringList{"确认 (5)", "确认 (4)", "确认 (3)", "确认 (2)", "确认 (1)", "确认"}));
    EXPECT_EQ(enabled, (QList<bool>{false, false, false, false, false, true}));
    EXPECT_EQ(confirmed, 0);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(confirmed, 1);
    // Relies on the content being the second label found. 0.85 * 1000 would be 850, so the limit
    // of 560 decides the width.
    const int contentWidth = dialog->findChildren<QLabel *>().value(1)->width();
    EXPECT_EQ(contentWidth, 560) << "0.85 of 1000, kept at most 560";
}

TEST(CountdownConfirmDialog, StopsWhenNoLongerShown)
{
    auto *dialog = new CountdownConfirmDialog(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("确认"), 3, {}, nullptr,
                                              std::chrono::milliseconds(1));
    // The dialog has no parent to delete it, so the test owns it.
    std::unique_ptr<QWidget> owner(dialog);
    dialog->show();
    QSignalSpy ticks(dialog, &CountdownConfirmDialog::remainingChanged);
    // Waits for one tick first, which proves that the countdown was running before it is hidden.
    ASSERT_TRUE(ticks.wait(1000));
    dialog->hide();
    const int remaining = dialog->remaining();
    // Many times the step of 1 ms, so a countdown that still ran would show a change.
    QTest::qWait(30);
    EXPECT_EQ(dialog->remaining(), remaining);
    // Shows that hiding stopped the countdown, rather than that it had simply reached its end.
    EXPECT_GT(remaining, 0);
}

TEST(DraggableDialog, AlignmentAndOffsetClamp)
{
    struct Case
    {
        QPointF offset;
        QSizeF window;
        QPointF clamped;
        QPointF alignment;
    };
    // Offsets are limited to 0.4 of the window on each axis: 5000 in a 1000 x 600 window becomes
    // 400 and 240. Alignment is the offset divided by half the window, so 250 / 500 = 0.5 and -150
    // / 300 = -0.5. An empty window gives zeros for both instead of a division by zero.
    const Case cases[] = {
        {{0, 0}, {1000, 600}, {0, 0}, {0, 0}},
        {{250, -150}, {1000, 600}, {250, -150}, {0.5, -0.5}},
        {{5000, 5000}, {1000, 600}, {400, 240}, {0.8, 0.8}},
        {{-5000, 0}, {1000, 600}, {-400, 0}, {-0.8, 0}},
        {{100, 100}, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const Case &c : cases) {
        const QPointF clamped = DraggableDialog::clampOffset(c.offset, c.window);
        EXPECT_EQ(clamped, c.clamped);
        // alignmentFor has a limit of its own at 0.95, which clamped offsets do not reach, as
        // their largest alignment is 400 / 500 = 0.8. It shows only with an unclamped offset, as
        // in the last check, where 900 / 500 = 1.8 becomes 0.95.
        const QPointF align = DraggableDialog::alignmentFor(clamped, c.window);
        EXPECT_NEAR(align.x(), c.alignment.x(), 1e-9);
        EXPECT_NEAR(align.y(), c.alignment.y(), 1e-9);
    }
    // An offset beyond the window half still aligns within 0.95.
    EXPECT_EQ(DraggableDialog::alignmentFor({900, -900}, {1000, 600}), QPointF(0.95, -0.95));
}

TEST(DraggableDialog, DragFarRightStopsAtFortyPercent)
{
    Window w;
    auto *content = new QLabel(QStringLiteral("拖动我"));
    DraggableDialog *dialog = showAppDialog(&w.window, content);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("DraggableDialog"));
    const QRect centred = dialog->geometry();
    EXPECT_NEAR(centred.center().x(), 500, 2);

    const QPoint start = content->rect().center();
    // The content moves along with the dialog, so its local coordinates shift during the drag. The
    // path is therefore kept in global coordinates and mapped back just before each event is sent.
    const QPoint startGlobal = content->mapToGlobal(start);
    QTest::mousePress(content, Qt::LeftButton, {}, start);
    // The first step stays within the limit of 0.4 * 1000 = 400; the other two go past it and must
    // leave the offset at 400.
    for (int dx : {200, 600, 1500}) {
        QTest::mouseMove(content, content->mapFromGlobal(startGlobal + QPoint(dx, 0)));
    }
    QTest::mouseRelease(content, Qt::LeftButton, {}, content->mapFromGlobal(startGlobal + QPoint(1500, 0)));
    EXPECT_DOUBLE_EQ(dialog->offset().x(), 400);
    EXPECT_DOUBLE_EQ(dialog->offset().y(), 0);
    EXPECT_GT(dialog->x(), centred.x());
    EXPECT_LE(dialog->geometry().right(), 1000) << "still inside the window";
}

TEST(AppDialog, BarrierClosesOnlyWhenDismissible)
{
    for (bool dismissible : {true, false}) {
        SCOPED_TRACE(dismissible);
        Window w;
        // Keeps two cases apart: no value means that the callback has not run, while a held but
        // invalid QVariant means that the dialog was dismissed without a result.
        std::optional<QVariant> result;
        auto *content = new QPushButton(QStringLiteral("确定"));
        DraggableDialog *dialog = showAppDialog(&w.window, content, dismissible, [&](const QVariant &v) { result = v; });
        ASSERT_NE(dialog, nullptr);
        // A QPointer turns null when its widget is deleted, which is how the end of the barrier is
        // detected below.
        QPointer<QWidget> barrier = dialog->parentWidget();
        ASSERT_EQ(barrier->objectName(), QStringLiteral("showAppDialog"));
        EXPECT_EQ(barrier->geometry(), w.window.rect());
        // This corner lies outside the centred dialog, so the click lands on the barrier.
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(result.has_value(), dismissible);
        if (dismissible) {
            EXPECT_FALSE(result->isValid()) << "dismissed without a result";
            continue;
        }
        // The content passes only itself; closeAppDialog finds the dialog around it.
        QObject::connect(content, &QPushButton::clicked, [content] { closeAppDialog(content, true); });
        QTest::mouseClick(content, Qt::LeftButton);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, QVariant(true));
        // The result arrives during the click, but the barrier goes only once the event loop runs,
        // hence the wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return barrier.isNull(); }));
    }
}

TEST(AppDialog, KeysOutsideTheDialogAreHeldBack)
{
    Window w;
    auto *field = new QLineEdit;
    DraggableDialog *dialog = showAppDialog(&w.window, field, false);
    ASSERT_NE(dialog, nullptr);
    // The keys are sent straight to the field behind the dialog, whatever has the focus, so only
    // the dialog's own blocking can stop them.
    QTest::keyClicks(w.outside, QStringLiteral("xy"));
    EXPECT_TRUE(w.outside->text().isEmpty());
    QTest::keyClicks(field, QStringLiteral("ok"));
    EXPECT_EQ(field->text(), QStringLiteral("ok"));
    dialog->done(1);
    // Carries out the deferred deletion at once, so that nothing of the closed dialog is left to
    // hold back the next keys.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::keyClicks(w.outside, QStringLiteral("xy"));
    EXPECT_EQ(w.outside->text(), QStringLiteral("xy"));
}

TEST(AppDialog, ResultArrivesAsAFuture)
{
    Window w;
    auto *content = new QPushButton(QStringLiteral("确定"));
    // Queued before the dialog exists, but it runs only when awaitFuture turns the event loop, and
    // by then the content sits in its dialog.
    QTimer::singleShot(0, content, [content] { closeAppDialog(content, QStringLiteral("done")); });
    EXPECT_EQ(awaitFuture(appDialogResult(&w.window, content)), QVariant(QStringLiteral("done")));

    // Dismissed by the barrier: no result.
    QFuture<QVariant> dismissed = appDialogResult(&w.window, new QPushButton(QStringLiteral("确定")));
    // Clicks each barrier found, since the one from the first dialog may still be waiting for its
    // deletion.
    for (AppDialogBarrier *barrier : w.window.findChildren<AppDialogBarrier *>())
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(awaitFuture(dismissed), QVariant());
}

// Busy text behind a dialog (black and white lines, as a long note gives) never shows through
// it: the dialog's whole empty margin is one colour, its translucent background over the
// window's own.
class StripedNote : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // Two black rows, then two white ones. The band sampled below is 16 rows high and so
        // crosses four of these periods; stripes shining through would give more than one colour.
        for (int y = 0; y < height(); y += 4)
            painter.fillRect(0, y, width(), 2, Qt::black);
    }
};

TEST(AppDialog, ReadsCleanlyOverABusyNote)
{
    for (const QColor background : {QColor(Qt::white), QColor(0x20, 0x22, 0x28)}) {
        SCOPED_TRACE(background.name().toStdString());
        const AppTheme theme = buildAppTheme(background, std::nullopt, 16, Qt::blue);
        QWidget window;
        window.setStyleSheet(appStyleSheet(theme));
        window.resize(800, 600);
        auto *note = new StripedNote(&window);
        note->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto *content = new QLabel(QStringLiteral("按行复制"));
        DraggableDialog *dialog = showAppDialog(&window, content);
        ASSERT_NE(dialog, nullptr);
        QCoreApplication::processEvents();
        const QImage shot = window.grab().toImage();
        // The grabbed image is in device pixels while widget geometry is in logical ones, so
        // sample positions are multiplied by this ratio.
        const double dpr = shot.devicePixelRatio();
        // The band of the top margin, clear of the rounded corners and the border.
        const QRect box = dialog->geometry().translated(dialog->parentWidget()->mapTo(&window, QPoint(0, 0)));
        QSet<QRgb> seen;
        for (int y = box.top() + 4; y < box.top() + 20; ++y)
            for (int x = box.left() + 16; x < box.right() - 16; ++x)
                seen.insert(shot.pixel(QPointF(x * dpr, y * dpr).toPoint()));
        EXPECT_EQ(seen.size(), 1);
        // Reading the first element of an empty set is not valid, so the test stops here if
        // nothing was sampled.
        ASSERT_FALSE(seen.isEmpty());
        const QColor fill = QColor::fromRgb(*seen.begin());
        const QColor expected = blendOver(theme.dialogBackground, theme.background);
        // The three channel differences together may reach 3, which leaves room for rounding by
        // one step in each channel.
        EXPECT_LE(std::abs(fill.red() - expected.red()) + std::abs(fill.green() - expected.green()) +
                      std::abs(fill.blue() - expected.blue()),
                  3)
            << fill.name().toStdString() << " vs " << expected.name().toStdString();
        dialog->done();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
