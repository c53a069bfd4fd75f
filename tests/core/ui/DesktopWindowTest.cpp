/*
 * Runs a real window through opening, moving and closing, and checks the config file it leaves
 * behind. The fixture's open() builds services from config bytes, puts a RootApp on their
 * registry, passes in the save hook, the question, the after-close callback and a timer, then
 * waits for the shown signal. Tests then drag the window, fire the timer or ask for a close, and
 * read the layout back from disk. The timer state is shared between the fixture and the window, so
 * a test decides when the save delay ends. The window is built on the services' registry, so it
 * has to be destroyed before them.
 */
#include "UiTestSupport.h"

#include "core/Async.h"
#include "core/CfgTestSupport.h"
#include "core/Os.h"
#include "core/ui/DesktopWindow.h"
#include "core/ui/RootApp.h"
#include "store/AppException.h"

#include "support/FakePlatform.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPromise>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>

namespace {

// A bounds timer the test fires by hand.
struct ManualTimerState
{
    // Empty means that nothing is waiting; pending() is derived from this alone, so there is no
    // second flag to keep in step.
    std::function<void()> callback;
    int starts = 0;
    // Starts at -1 so that a timer that was never started differs from one started with a delay of
    // 0.
    int lastDelay = -1;

    bool pending() const { return bool(callback); }
    void fire()
    {
        // The callback is taken out and cleared before it runs. pending() is then already false
        // during the call, and a callback that starts the timer again does not have its new
        // callback wiped afterwards. The explicit nullptr is needed because a moved-from
        // std::function is left in an unspecified state.
        std::function<void()> run = std::move(callback);
        callback = nullptr;
        // Firing with nothing pending fails the test and returns here, instead of throwing
        // std::bad_function_call on the next line.
        ASSERT_TRUE(run);
        run();
    }
};

// The window owns this object through its options, while the state behind it is shared with the
// fixture. The test can therefore still fire and inspect the timer after handing it over, even
// once the window is gone.
class ManualTimer : public DesktopWindow::Timer
{
public:
    explicit ManualTimer(std::shared_ptr<ManualTimerState> state) : m_state(std::move(state)) {}
    // A restart replaces the waiting callback, so many starts still leave just one save pending,
    // while starts counts each of them.
    void start(int delayMs, std::function<void()> onTimeout) override
    {
        m_state->callback = std::move(onTimeout);
        m_state->lastDelay = delayMs;
        ++m_state->starts;
    }
    void cancel() override { m_state->callback = nullptr; }
    bool isPending() const override { return m_state->pending(); }

private:
    std::shared_ptr<ManualTimerState> m_state;
};

// Reads the file itself rather than any in-memory copy, so a passing check proves that the bounds
// reached the disk. Broken JSON or a missing layout gives an empty object; the callers' value(key,
// 0.0) then returns 0.0 and the expectation fails without an exception.
nlohmann::json layoutOnDisk(const QString &cfgPath)
{
    const QByteArray bytes = readBytes(cfgPath);
    // The last argument turns exceptions off: a parse error comes back as a discarded value, which
    // the next check catches.
    const auto json = nlohmann::json::parse(bytes.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.contains("layout"))
        return nlohmann::json::object();
    // operator[] on a const json requires the key to exist, so the contains check above has to
    // come first.
    return json["layout"];
}

// The available geometry leaves out space reserved for task bars and docks.
QRect screenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Centred up to the frame, which the platform adds only once the window is shown.
void expectCentred(const RootApp &window)
{
    // The allowed offset is half of what the frame adds, plus one pixel for rounding. With a title
    // bar 30 pixels high and no other border, the vertical centre may be off by 30 / 2 + 1 = 16
    // pixels; with no frame at all, by 1.
    const QRect frame = window.frameGeometry();
    const QPoint offset = frame.center() - screenArea().center();
    const QSize margins = frame.size() - window.size();
    EXPECT_LE(std::abs(offset.x()), margins.width() / 2 + 1) << "frame x " << frame.x();
    EXPECT_LE(std::abs(offset.y()), margins.height() / 2 + 1) << "frame y " << frame.y();
}

class DesktopWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This setting belongs to the whole application, so it is remembered here and put back in
        // TearDown. These tests close and destroy windows; with the setting on, losing the last
        // one could ask the application to quit and disturb the event loops of later tests.
        m_quitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        // The window goes first because it was built on the registry that the services hold.
        root.reset();
        services.reset();
        QGuiApplication::setQuitOnLastWindowClosed(m_quitOnLastWindow);
    }

    // Builds the window over cfg, sets it up with a manual timer (unless realTimer) and waits
    // until it is shown.
    DesktopWindow &open(const QByteArray &cfg = {}, std::function<QFuture<bool>()> saveOpenEditor = {},
                        bool realTimer = false, std::function<void(RootApp &)> beforeSetUp = {})
    {
        // A test that opens a second time has to reset root beforehand: this assignment destroys
        // the old services, and an old window would still be built on their registry.
        services = std::make_unique<UiServices>(cfg);
        root = std::make_unique<RootApp>(services->registry);
        // Runs before the set-up, so a test can leave the window in a state that the set-up has to
        // undo.
        if (beforeSetUp)
            beforeSetUp(*root);
        DesktopWindow::Options options;
        options.saveOpenEditor = std::move(saveOpenEditor);
        options.askUnsavedClose = askUnsavedClose;
        options.afterClose = [this] { ++afterCloseCount; };
        // With realTimer the option stays unset and the window falls back on its own timer, which
        // the test cannot fire.
        if (!realTimer)
            options.boundsTimer = std::make_unique<ManualTimer>(timer);
        DesktopWindow *desktop = setUpDesktopWindow(*root, services->registry, std::move(options));
        EXPECT_NE(desktop, nullptr);
        EXPECT_TRUE(root->preventClose());
        // The ready step waits for the event loop.
        EXPECT_FALSE(root->isVisible());
        // The spy can be attached this late only because the signal comes from the event loop, as
        // the visibility check above confirms. A signal sent during the set-up would be missed and
        // the wait would time out.
        QSignalSpy shown(desktop, &DesktopWindow::shown);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 5000));
        EXPECT_TRUE(root->isVisible());
        // Delivers the move and resize events that showing the window caused, so they do not mix
        // with those a test causes.
        QCoreApplication::processEvents();
        return *desktop;
    }

    // Moves and resizes the shown window to new bounds and lets the events arrive.
    void dragTo(const QPoint &position, const QSize &size)
    {
        root->move(position);
        root->resize(size);
        // The platform may apply a move or resize later, so the new bounds are awaited rather than
        // assumed. pos() includes the window frame and size() does not; the saved layout is
        // compared with this same pair.
        EXPECT_TRUE(QTest::qWaitFor([&] { return root->pos() == position && root->size() == size; }, 2000));
        QCoreApplication::processEvents();
    }

    // Declared before root, so that plain member destruction, which runs in reverse order, would
    // also take the window first.
    std::unique_ptr<UiServices> services;
    std::unique_ptr<RootApp> root;
    // One state serves the whole fixture, so starts keeps adding up when a test calls open() more
    // than once.
    std::shared_ptr<ManualTimerState> timer = std::make_shared<ManualTimerState>();
    // Set before open: what the person answers when the note could not be saved.
    std::function<QFuture<UnsavedCloseChoice>()> askUnsavedClose;
    int afterCloseCount = 0;

private:
    bool m_quitOnLastWindow = true;
};

struct PlacementCase
{
    const char *name;
    // Raw JSON for the layout key, so that a case can hold values of the wrong type or numbers far
    // out of range.
    const char *layout;
    QSize size;
    std::optional<QPoint> position;  // none: centred
};

class DesktopWindowPlacementTest : public DesktopWindowTest, public ::testing::WithParamInterface<PlacementCase>
{
};

// Width and height count only as a pair, and so do x and y, but the two pairs are independent:
// PositionWithoutSize opens at 40, 30 with the default 1280 x 800, and SizeOnly keeps 700 x 500
// and is centred.
TEST_P(DesktopWindowPlacementTest, OpensWithSavedBoundsOnlyWhenBothKeysAreHeld)
{
    const PlacementCase &c = GetParam();
    // For WidthOnly the config becomes {"layout": {"window_width": 700}}.
    open(QByteArray(R"({"layout": )") + c.layout + "}");

    const QSize expected(c.size.width() < 0 ? QGuiApplication::primaryScreen()->geometry().width() : c.size.width(),
                         c.size.height());
    EXPECT_EQ(root->size(), expected);
    if (c.position)
        EXPECT_EQ(root->pos(), *c.position);
    else
        expectCentred(*root);
    // Masked to these three flags because windowState() may also carry Qt::WindowActive, which
    // depends on focus and does not matter here.
    EXPECT_EQ(root->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized),
              Qt::WindowNoState);
    // Placing the window is no move of the user's: nothing to save.
    EXPECT_FALSE(timer->pending());
    // Stricter than the check before it: a timer that was started and then cancelled would not be
    // pending, but would still be counted.
    EXPECT_EQ(timer->starts, 0);
}

// Fractions round to the nearest pixel: 700.6 gives 701, 499.5 gives 500 and 40.4 gives 40. One
// unusable value drops its whole pair, so the text "700" also discards the valid height of 500. In
// OnlyACornerOnScreen, x = -690 with a width of 700 leaves 10 columns on a screen that starts at
// 0, and y = -490 leaves 10 rows; that is too little to grab, so the window is centred.
const PlacementCase placementCases[] = {
    {"NothingSaved", "{}", {1280, 800}, std::nullopt},
    {"WidthOnly", R"({"window_width": 700})", {1280, 800}, std::nullopt},
    {"HeightOnly", R"({"window_height": 500})", {1280, 800}, std::nullopt},
    {"SizeOnly", R"({"window_width": 700, "window_height": 500})", {700, 500}, std::nullopt},
    {"SizeAndX", R"({"window_width": 700, "window_height": 500, "window_x": 40})", {700, 500}, std::nullopt},
    {"SizeAndY", R"({"window_width": 700, "window_height": 500, "window_y": 30})", {700, 500}, std::nullopt},
    {"SizeAndPosition", R"({"window_width": 700, "window_height": 500, "window_x": 40, "window_y": 30})",
     {700, 500}, QPoint(40, 30)},
    {"FractionalBounds", R"({"window_width": 700.6, "window_height": 499.5, "window_x": 40.4, "window_y": 29.6})",
     {701, 500}, QPoint(40, 30)},
    {"PositionWithoutSize", R"({"window_x": 40, "window_y": 30})", {1280, 800}, QPoint(40, 30)},
    {"TextValues", R"({"window_width": "700", "window_height": 500, "window_x": "40", "window_y": 30})",
     {1280, 800}, std::nullopt},
    {"OffEveryScreen", R"({"window_width": 700, "window_height": 500, "window_x": -5000, "window_y": -5000})",
     {700, 500}, std::nullopt},
    {"MinimisedOnWindows", R"({"window_width": 700, "window_height": 500, "window_x": -32000, "window_y": -32000})",
     {700, 500}, std::nullopt},
    {"OnlyACornerOnScreen", R"({"window_width": 700, "window_height": 500, "window_x": -690, "window_y": -490})",
     {700, 500}, std::nullopt},
    {"FarAway", R"({"window_width": 700, "window_height": 500, "window_x": 1e300, "window_y": 0})",
     {700, 500}, std::nullopt},
    {"ZeroWidth", R"({"window_width": 0, "window_height": 500})", {1280, 800}, std::nullopt},
    {"NegativeHeight", R"({"window_width": 700, "window_height": -500})", {1280, 800}, std::nullopt},
    // No larger than the screens together (width -1 stands for the screen's width).
    {"HugeSize", R"({"window_width": 1e300, "window_height": 500})", {-1, 500}, std::nullopt},
};

// The case name becomes part of the test name, so names must be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, DesktopWindowPlacementTest, ::testing::ValuesIn(placementCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DesktopWindowTest, OpensAsANormalWindowWhateverStateItWasLeftIn)
{
    // Each pass puts the window into one of these states before the set-up runs, and expects the
    // saved bounds to win over it.
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen, Qt::WindowMinimized}) {
        SCOPED_TRACE(int(state));
        open(R"({"layout": {"window_width": 700, "window_height": 500, "window_x": 40, "window_y": 30}})", {}, false,
             [state](RootApp &window) { window.setWindowState(state); });
        EXPECT_EQ(root->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized),
                  Qt::WindowNoState);
        EXPECT_EQ(root->size(), QSize(700, 500));
        EXPECT_EQ(root->pos(), QPoint(40, 30));
        // Needed before the next pass, in which open() replaces the services under the window.
        root.reset();
    }
}

TEST_F(DesktopWindowTest, BurstOfMovesAndResizesWritesTheBoundsOnceWhenTheTimerFires)
{
    DesktopWindow &desktop = open();
    QSignalSpy saved(&desktop, &DesktopWindow::boundsSaved);
    const QByteArray before = readBytes(services->cfgPath());

    // The last step sets the bounds expected on disk: x = 10 + 7 * 5 = 45, y = 20 + 3 * 5 = 35,
    // width = 600 + 50 = 650 and height = 400 + 25 = 425.
    for (int step = 1; step <= 5; ++step)
        dragTo(QPoint(10 + 7 * step, 20 + 3 * step), QSize(600 + 10 * step, 400 + 5 * step));

    // Each event restarted the one timer; nothing is written before it fires.
    EXPECT_TRUE(desktop.hasPendingBoundsSave());
    // A lower bound, because one drag can arrive as separate move and resize events, each
    // restarting the timer.
    EXPECT_GE(timer->starts, 5);
    EXPECT_EQ(timer->lastDelay, DesktopWindow::boundsSaveDelayMs);
    EXPECT_EQ(readBytes(services->cfgPath()), before);
    EXPECT_EQ(saved.count(), 0);

    // The save runs inside this call, so the signal and the file can be checked right after it
    // without waiting.
    timer->fire();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(desktop.hasPendingBoundsSave());
    const nlohmann::json layout = layoutOnDisk(services->cfgPath());
    EXPECT_EQ(layout.value("window_width", 0.0), 650.0);
    EXPECT_EQ(layout.value("window_height", 0.0), 425.0);
    EXPECT_EQ(layout.value("window_x", 0.0), 45.0);
    EXPECT_EQ(layout.value("window_y", 0.0), 35.0);

    // The next start opens where the window was left.
    const QByteArray cfg = readBytes(services->cfgPath());
    // The saved bytes were copied out first, because open() replaces the services and builds new
    // ones from the bytes it is given.
    root.reset();
    open(cfg);
    EXPECT_EQ(root->size(), QSize(650, 425));
    EXPECT_EQ(root->pos(), QPoint(45, 35));
}

TEST_F(DesktopWindowTest, QtTimerSavesTheBoundsAfterAMove)
{
    DesktopWindow &desktop = open({}, {}, true);
    QSignalSpy saved(&desktop, &DesktopWindow::boundsSaved);
    dragTo(QPoint(33, 44), QSize(640, 480));
    // The delay has to outlast the event handling inside dragTo for the save to be still pending
    // here.
    EXPECT_TRUE(desktop.hasPendingBoundsSave());
    // Nothing fires the timer by hand in this test; the signal can come only from the window's own
    // timer while the event loop runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.count() == 1; }, 5000));
    EXPECT_FALSE(desktop.hasPendingBoundsSave());
    EXPECT_EQ(layoutOnDisk(services->cfgPath()).value("window_x", 0.0), 33.0);
}

TEST_F(DesktopWindowTest, CloseWritesAPendingBoundsSaveAtOnceAndEnds)
{
    DesktopWindow &desktop = open();
    QSignalSpy closed(&desktop, &DesktopWindow::closed);
    dragTo(QPoint(51, 61), QSize(620, 410));
    ASSERT_TRUE(desktop.hasPendingBoundsSave());

    root->close();
    // afterClose marks the end of the whole close, so the file and the flags are checked only once
    // it has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return afterCloseCount == 1; }, 5000));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(root->isVisible());
    EXPECT_FALSE(root->preventClose());
    EXPECT_FALSE(timer->pending());
    // The manual timer was never fired, so these bounds can be on disk only because the close
    // wrote them itself.
    const nlohmann::json layout = layoutOnDisk(services->cfgPath());
    EXPECT_EQ(layout.value("window_x", 0.0), 51.0);
    EXPECT_EQ(layout.value("window_y", 0.0), 61.0);
    EXPECT_EQ(layout.value("window_width", 0.0), 620.0);
    EXPECT_EQ(layout.value("window_height", 0.0), 410.0);
}

TEST_F(DesktopWindowTest, CloseWithoutMovesWritesNothing)
{
    open();
    // Read after open(), so that anything written while starting does not count as a change made
    // by the close.
    const QByteArray before = readBytes(services->cfgPath());
    root->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return afterCloseCount == 1; }, 5000));
    EXPECT_EQ(readBytes(services->cfgPath()), before);
}

// Counts the hide events a widget receives while it lives.
struct HideCount : QObject
{
    // Qt drops a destroyed QObject from the filter lists it is on, so a local counter may go
    // before the window it watches.
    explicit HideCount(QWidget &w) { w.installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            ++count;
        // Returning false passes the event on, so counting does not change how the widget behaves.
        return false;
    }
    int count = 0;
};

// The ways a hook can answer: true at once, true after a wait, false at once, an exception before
// there is a future, a future that carries an exception, and a future without a result. Just the
// first two let the window close.
enum class HookOutcome { Saved, SavedLater, Refused, Throws, FailedFuture, EmptyFuture };

struct CloseCase
{
    const char *name;
    HookOutcome outcome;
    bool closes;
};

class DesktopWindowCloseTest : public DesktopWindowTest, public ::testing::WithParamInterface<CloseCase>
{
};

// Only a stored note lets the window close. A save that answers at once runs in front of the
// person; one that takes longer runs with the window hidden. A failure that answers at once leaves
// the window where it is without hiding it in between (with no question to ask, it stays open).
TEST_P(DesktopWindowCloseTest, RunsTheSaveHookAndClosesOnlyAfterTheNoteIsStored)
{
    const CloseCase &c = GetParam();
    int hookCalls = 0;
    bool visibleDuringHook = true;
    QPromise<bool> later;
    auto hook = [&]() -> QFuture<bool> {
        ++hookCalls;
        visibleDuringHook = root->isVisible();
        switch (c.outcome) {
        case HookOutcome::Saved:
            return readyFuture(true);
        case HookOutcome::SavedLater:
            // Started but not finished, so the window receives a running future. The test supplies
            // the result further down, after checking the hidden state in between.
            later.start();
            return later.future();
        case HookOutcome::Refused:
            return readyFuture(false);
        case HookOutcome::Throws:
            // Thrown before any future exists, so the close has to guard the call to the hook
            // itself; in the next case the same error arrives through the future instead.
            throw StorageException(QStringLiteral("无法写入数据库"));
        case HookOutcome::FailedFuture:
            return failedFuture<bool>(StorageException(QStringLiteral("无法写入数据库")));
        case HookOutcome::EmptyFuture:
            // A default-constructed QFuture counts as finished and cancelled but holds no result.
            // The close must not read a value from it and has to treat it as not saved.
            return QFuture<bool>();
        }
        return {};
    };
    DesktopWindow &desktop = open({}, hook);
    // Leaves a bounds save pending, so that a successful close has something to write and a
    // refused one has a position to keep.
    dragTo(QPoint(70, 80), QSize(630, 420));
    LogCapture log;
    // Installed after the window is open, so only hide events from the close are counted.
    HideCount hides(*root);

    const QFuture<bool> done = desktop.handleWindowClose();
    // Checked without running the event loop: the hook is called inside handleWindowClose itself.
    EXPECT_EQ(hookCalls, 1);
    EXPECT_TRUE(visibleDuringHook);

    if (c.outcome == HookOutcome::SavedLater) {
        // A slow save goes on hidden; the window stays until the note is saved, and a second
        // request joins the running close.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !root->isVisible(); }, 2000));
        EXPECT_TRUE(desktop.isClosing());
        QCoreApplication::processEvents();
        EXPECT_EQ(afterCloseCount, 0);
        // The bounds are not written until the note is stored, so their save is still waiting at
        // this point.
        EXPECT_TRUE(desktop.hasPendingBoundsSave());
        // Asks again in both ways, directly and through a close event. The hook count stays at 1
        // because neither starts a second save.
        desktop.handleWindowClose();
        root->close();
        QCoreApplication::processEvents();
        EXPECT_EQ(hookCalls, 1);
        // The result has to be added before finish(), since a finished promise takes no more
        // results. Together the two calls release the waiting close.
        later.addResult(true);
        later.finish();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 5000));
    // Stops the test here if there is no result, because result() below needs one.
    ASSERT_EQ(done.resultCount(), 1);
    EXPECT_EQ(done.result(), c.closes);
    // The closing flag stays set after a completed close and is cleared after a refused one, so
    // that a later request can start afresh.
    EXPECT_EQ(desktop.isClosing(), c.closes);
    EXPECT_EQ(afterCloseCount, c.closes ? 1 : 0);
    EXPECT_EQ(root->isVisible(), !c.closes);
    EXPECT_EQ(root->preventClose(), !c.closes);
    if (c.closes) {
        EXPECT_FALSE(desktop.hasPendingBoundsSave());
        EXPECT_EQ(layoutOnDisk(services->cfgPath()).value("window_x", 0.0), 70.0);
    } else {
        EXPECT_EQ(hides.count, 0) << "the window was hidden and shown again";
        EXPECT_TRUE(log.anyContains(QStringLiteral("Window close: the note was not saved")));
        // The window comes back where it was, and the next close asks the editor again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return root->pos() == QPoint(70, 80); }, 2000));
        // Were the closing flag still set, this request would join the old close and the hook
        // count would stay at 1.
        desktop.handleWindowClose();
        EXPECT_EQ(hookCalls, 2);
    }
}

const CloseCase closeCases[] = {
    {"Saved", HookOutcome::Saved, true},
    {"SavedLater", HookOutcome::SavedLater, true},
    {"Refused", HookOutcome::Refused, false},
    {"Throws", HookOutcome::Throws, false},
    {"FailedFuture", HookOutcome::FailedFuture, false},
    {"EmptyFuture", HookOutcome::EmptyFuture, false},
};

INSTANTIATE_TEST_SUITE_P(Hooks, DesktopWindowCloseTest, ::testing::ValuesIn(closeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// After a failed save the person chooses: try again (which here succeeds), close without the
// changes, or stay; the question comes with the window shown.
TEST_F(DesktopWindowTest, FailedSaveAsksAndFollowsTheChoice)
{
    struct Case
    {
        UnsavedCloseChoice choice;
        bool closes;
        // Expected hook calls, counting the first one that fails: 2 when the person retries,
        // otherwise 1.
        int saves;
    };
    for (const Case c : {Case{UnsavedCloseChoice::retry, true, 2}, Case{UnsavedCloseChoice::discard, true, 1},
                         Case{UnsavedCloseChoice::keepOpen, false, 1}}) {
        SCOPED_TRACE(int(c.choice));
        int saves = 0;
        int asked = 0;
        bool visibleWhenAsked = false;
        askUnsavedClose = [&]() {
            ++asked;
            visibleWhenAsked = root->isVisible();
            return readyFuture(c.choice);
        };
        // The fixture lives through all three choices, so the count has to start again for each.
        afterCloseCount = 0;
        QList<bool> visibleDuringSaves;
        DesktopWindow &desktop = open({}, [&] {
            visibleDuringSaves.append(root->isVisible());
            // The first call compares 1 > 1 and reports a failure, the second compares 2 > 1 and
            // succeeds; this is why one retry is enough.
            return readyFuture(++saves > 1);
        });
        dragTo(QPoint(90, 60), QSize(640, 430));

        const QFuture<bool> done = desktop.handleWindowClose();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 5000));
        EXPECT_EQ(done.result(), c.closes);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(visibleWhenAsked);
        EXPECT_EQ(saves, c.saves);
        // Saves that answer at once run in front of the person who asked for the close.
        const QList<bool> expectedVisibility = c.saves == 2 ? QList<bool>{true, true} : QList<bool>{true};
        EXPECT_EQ(visibleDuringSaves, expectedVisibility);
        EXPECT_EQ(afterCloseCount, c.closes ? 1 : 0);
        EXPECT_EQ(root->isVisible(), !c.closes);
        if (c.closes) {
            EXPECT_EQ(layoutOnDisk(services->cfgPath()).value("window_x", 0.0), 90.0) << "the bounds are still kept";
        }
        // The window's callbacks refer to variables of this pass, so it has to go before they do,
        // and also before open() replaces the services.
        root.reset();
    }
}

TEST_F(DesktopWindowTest, CloseWithPreventCloseOffIsLeftToTheWindow)
{
    int hookCalls = 0;
    DesktopWindow &desktop = open({}, [&] {
        ++hookCalls;
        return readyFuture(true);
    });
    // With the guard off, handleWindowClose leaves everything alone: no save, no after-close
    // callback and no hiding.
    root->setPreventClose(false);
    desktop.handleWindowClose();
    EXPECT_EQ(hookCalls, 0);
    EXPECT_EQ(afterCloseCount, 0);
    EXPECT_TRUE(root->isVisible());
}

TEST(DesktopWindowMobileTest, NothingIsSetUpOnPhones)
{
    for (const Os os : {Os::Android, Os::iOS}) {
        // Declared first and so destroyed last, which keeps the chosen system in force for the
        // whole life of the services and the window.
        ScopedCurrentOs scoped(os);
        UiServices services;
        RootApp root(services.registry);
        EXPECT_EQ(setUpDesktopWindow(root, services.registry), nullptr);
        EXPECT_FALSE(root.preventClose());
        // On desktop the window is shown from the event loop, so events are run here to give such
        // a delayed step its chance before checking that nothing appeared.
        QCoreApplication::processEvents();
        EXPECT_FALSE(root.isVisible());
    }
}

} // namespace
