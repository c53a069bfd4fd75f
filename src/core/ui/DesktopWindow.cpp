/*
 * Opens the main window at its saved placement, keeps the stored bounds up to date and runs the
 * close sequence. setUp() connects the window's signals and schedules readyToShow(); from then on
 * moves and resizes restart one timer, whose end writes the bounds. A close request goes through
 * handleWindowClose() into the coroutine runClose(), which deals with the open note first, then
 * pending bounds, then the real close. m_placing and m_closing silence the bounds handling while
 * the code itself moves or closes the window, and m_knownBounds tells real changes from repeated
 * signals.
 */
#include "core/ui/DesktopWindow.h"

#include "core/Async.h"
#include "core/LayoutSettingsService.h"
#include "core/Os.h"
#include "core/ServiceRegistry.h"
#include "core/ui/ErrorGuard.h"
#include "core/ui/RootApp.h"
#include "store/AppException.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Default bounds timer on a single-shot QTimer. It holds one callback, which start() replaces and
// cancel() drops.
class QtBoundsTimer : public DesktopWindow::Timer
{
public:
    QtBoundsTimer()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // Moved out before the call, so that a callback which starts the timer again does not
            // overwrite the function that is still running. The member is then cleared explicitly,
            // as a moved-from std::function has no specified content.
            std::function<void()> callback = std::move(m_callback);
            m_callback = nullptr;
            if (callback)
                callback();
        });
    }

    void start(int delayMs, std::function<void()> onTimeout) override
    {
        m_timer.stop();
        m_callback = std::move(onTimeout);
        m_timer.start(std::max(0, delayMs));
    }
    void cancel() override
    {
        m_timer.stop();
        m_callback = nullptr;
    }
    bool isPending() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_callback;
};

// A saved extent in logical pixels, or none when it is not a usable window size. It is kept
// within limit: a window needs to be no larger than all screens together.
std::optional<int> usableExtent(double value, int limit)
{
    // The comparison alone would let infinity through, and NaN compares false with everything, so
    // both are sorted out by isfinite.
    if (!std::isfinite(value) || value < 1)
        return std::nullopt;
    // Limited before rounding, so the result fits an int. With a limit of 1920, a value of 5000
    // gives 1920 and 800.5 gives 801.
    return int(std::lround(std::min(value, double(std::max(1, limit)))));
}

QSize allScreensSize()
{
    // The bounding rectangle of the screens: two of 1920x1080 side by side give 3840x1080. Without
    // a screen the largest widget size stands in, which leaves saved sizes practically unlimited.
    QRect all;
    for (const QScreen *screen : QGuiApplication::screens())
        all |= screen->geometry();
    if (all.isEmpty())
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return all.size();
}

// A saved coordinate; far-away values are pulled in so that they stay in range (and off screen).
std::optional<int> usableCoordinate(double value)
{
    constexpr double limit = 1'000'000;
    if (!std::isfinite(value))
        return std::nullopt;
    return int(std::lround(std::clamp(value, -limit, limit)));
}

// Tells whether enough of bounds lies in the available area of one single screen; parts on several
// screens are not added up. On a screen 1920 wide, an 800 wide window at x 1872 still shows 48
// pixels and passes, while at x 1900 it shows 20 and fails. With no screens to test against, the
// position is accepted.
bool visibleOnSomeScreen(const QRect &bounds)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return true;
    // A window smaller than the minimum extent has to be visible over its full width or height
    // instead.
    const int needWidth = std::min(DesktopWindow::minVisibleExtent, bounds.width());
    const int needHeight = std::min(DesktopWindow::minVisibleExtent, bounds.height());
    for (const QScreen *screen : screens) {
        const QRect shared = bounds.intersected(screen->availableGeometry());
        if (!shared.isEmpty() && shared.width() >= needWidth && shared.height() >= needHeight)
            return true;
    }
    return false;
}


} // namespace

DesktopWindow::DesktopWindow(RootApp &window, ServiceRegistry &registry, Options options)
    : QObject(&window), m_window(window), m_registry(registry), m_options(std::move(options))
{
    if (!m_options.boundsTimer)
        m_options.boundsTimer = std::make_unique<QtBoundsTimer>();
}

DesktopWindow::~DesktopWindow()
{
    m_options.boundsTimer->cancel();
}

DesktopWindow::Placement DesktopWindow::savedPlacement() const
{
    Placement placement{QSize(RootApp::defaultWidth, RootApp::defaultHeight), std::nullopt};
    const LayoutSettingsService *layout = m_registry.tryFind<LayoutSettingsService>();
    if (!layout)
        return placement;
    // The size is settled before the position, because the visibility test below needs the final
    // rectangle. One unusable extent rejects both, so a saved width is never paired with a default
    // height.
    if (const std::optional<QSizeF> size = layout->windowSize()) {
        const QSize limit = allScreensSize();
        const auto width = usableExtent(size->width(), limit.width());
        const auto height = usableExtent(size->height(), limit.height());
        if (width && height)
            placement.size = QSize(*width, *height);
    }
    if (const std::optional<QPointF> position = layout->windowPosition()) {
        const auto x = usableCoordinate(position->x());
        const auto y = usableCoordinate(position->y());
        if (x && y) {
            const QPoint topLeft(*x, *y);
            if (visibleOnSomeScreen(QRect(topLeft, placement.size)))
                placement.position = topLeft;
            else
                qInfo().noquote() << QStringLiteral("Saved window position off screen: %1,%2").arg(*x).arg(*y);
        }
    }
    return placement;
}

void DesktopWindow::setUp()
{
    // Must be on before the window can be closed, or a close would skip saving the note.
    m_window.setPreventClose(true);
    const Placement placement = savedPlacement();

    connect(&m_window, &RootApp::windowMoved, this, &DesktopWindow::onWindowMovedOrResized, Qt::UniqueConnection);
    connect(&m_window, &RootApp::windowResized, this, &DesktopWindow::onWindowMovedOrResized, Qt::UniqueConnection);
    // Queued: the close at the end of the sequence must not run inside the refused close event.
    connect(&m_window, &RootApp::closeRequested, this, [this] { handleWindowClose(); }, Qt::QueuedConnection);

    // The placement is captured by value, since the step runs after setUp() has returned.
    auto step = [this, placement] { readyToShow(placement); };
    if (m_options.whenReadyToShow)
        m_options.whenReadyToShow(step);
    else
        QTimer::singleShot(0, this, step);
}

void DesktopWindow::readyToShow(const Placement &placement)
{
    // A close that began before the window was ready must not be answered by showing it.
    if (m_closing)
        return;
    // The moves and resizes below are the program's own. Without this flag they would start a
    // bounds save.
    m_placing = true;
    constexpr Qt::WindowStates special = Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized;
    const Qt::WindowStates states = m_window.windowState();
    // Taken off first, so that the size applies to a normal window and not to a maximised or
    // full-screen one.
    if (states & special)
        m_window.setWindowState(states & ~special);
    m_window.resize(placement.size);
    if (!placement.position) {
        QScreen *screen = m_window.screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            // The frame includes the title bar and borders, and move() also places the frame's
            // corner. An 800x600 frame in an available area of 1920x1040 at 0,0 ends up at
            // 560,220.
            QRect frame = m_window.frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window.move(frame.topLeft());
        }
    }
    showWindowWhenReady(placement.position);
    m_placing = false;
    // Taken after show(), so that signals which arrive late and report these same bounds are not
    // mistaken for a change by the user.
    rememberBounds();
    Q_EMIT shown();
}

void DesktopWindow::showWindowWhenReady(std::optional<QPoint> position)
{
    if (position)
        m_window.move(*position);
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void DesktopWindow::rememberBounds()
{
    m_knownBounds = QRect(m_window.pos(), m_window.size());
}

bool DesktopWindow::boundsChanged() const
{
    return QRect(m_window.pos(), m_window.size()) != m_knownBounds;
}

void DesktopWindow::onWindowMovedOrResized()
{
    // Signals that bring no new bounds do not restart the timer. During a close, runClose() itself
    // decides about a pending save.
    if (!isDesktop() || m_placing || m_closing || !boundsChanged())
        return;
    // A new change restarts the delay, so a long drag leads to one save 300 ms after its last
    // change. A failing save is passed to guardUi.
    m_options.boundsTimer->start(boundsSaveDelayMs, [this] { guardUi(&m_window, [this] { saveWindowBounds(); }); });
}

bool DesktopWindow::hasPendingBoundsSave() const
{
    return m_options.boundsTimer->isPending();
}

void DesktopWindow::saveWindowBounds()
{
    if (!isDesktop())
        return;
    LayoutSettingsService *layout = m_registry.tryFind<LayoutSettingsService>();
    if (!layout)
        return;
    const QSize size = m_window.size();
    const QPoint position = m_window.pos();
    layout->saveWindowBounds(QSizeF(size), QPointF(position));
    // Updated after the write: if that throws, the old bounds stay known and a later move signal
    // can start another save.
    m_knownBounds = QRect(position, size);
    Q_EMIT boundsSaved();
}

QFuture<bool> DesktopWindow::handleWindowClose()
{
    if (m_closing)
        return m_closeFuture;
    if (!isDesktop() || !m_window.preventClose())
        return readyFuture(false);
    // Set before the sequence starts, so that bounds signals and the delayed hide see a close in
    // progress. It goes back to false only when the person keeps the window open; after a
    // completed close, later calls get the finished future.
    m_closing = true;
    m_closeFuture = runClose();
    return m_closeFuture;
}

QFuture<bool> DesktopWindow::runClose()
{
    // Hidden while a slow first try runs; a retry runs in front of the person who asked for it.
    const QPoint position = m_window.pos();
    QFuture<bool> saving = saveOpenEditor();
    if (!saving.isFinished()) {
        QTimer::singleShot(hideWhileSavingAfterMs, this, [this, saving] {
            // Both conditions are tested again when the delay ends, as the save or the whole close
            // may be over by then.
            if (m_closing && !saving.isFinished())
                m_window.hide();
        });
    }
    // One pass per save attempt. If the first save fails, the person picks a retry and the second
    // succeeds, the loop runs twice and then goes on to the bounds.
    for (;;) {
        const bool saved = co_await inContext(this, std::move(saving));
        if (saved)
            break;
        // The words are not stored: the window comes back with them and the error.
        if (!m_window.isVisible())
            showWindowWhenReady(position);
        const UnsavedCloseChoice choice = co_await inContext(this, askUnsavedClose());
        if (choice == UnsavedCloseChoice::discard) {
            qWarning().noquote() << "Window close: unsaved changes discarded";
            break;
        }
        if (choice == UnsavedCloseChoice::keepOpen) {
            // Lets a later close request start a new sequence instead of getting this finished
            // one.
            m_closing = false;
            co_return false;
        }
        saving = saveOpenEditor();
    }
    std::exception_ptr error;
    try {
        if (m_options.boundsTimer->isPending()) {
            // The delay is cut short and the bounds are written now, because the program may end
            // before the timer fires.
            m_options.boundsTimer->cancel();
            saveWindowBounds();
        }
    } catch (...) {
        // Held back until the window is closed: unsaved bounds are no reason to keep the window,
        // but the caller still gets the error.
        error = std::current_exception();
    }
    finishClose(error);
    if (error)
        std::rethrow_exception(error);
    co_return true;
}

// Turns a thrown error or a failed future into false plus a warning, so that runClose() has one
// kind of failure to handle.
QFuture<bool> DesktopWindow::saveOpenEditor()
{
    if (!m_options.saveOpenEditor)
        co_return true;
    bool saved = false;
    std::exception_ptr error;
    try {
        saved = co_await inContext(this, m_options.saveOpenEditor());
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        qWarning().noquote() << "Window close: the note was not saved: " + errorMessage(error);
    else if (!saved)
        qWarning().noquote() << "Window close: the note was not saved";
    co_return saved;
}

QFuture<UnsavedCloseChoice> DesktopWindow::askUnsavedClose()
{
    if (!m_options.askUnsavedClose)
        co_return UnsavedCloseChoice::keepOpen;
    UnsavedCloseChoice choice = UnsavedCloseChoice::keepOpen;
    try {
        choice = co_await inContext(this, m_options.askUnsavedClose());
    } catch (...) {
        // Without a clear answer the window stays open, so a failing question can never discard
        // the note.
        choice = UnsavedCloseChoice::keepOpen;
    }
    co_return choice;
}

void DesktopWindow::finishClose(std::exception_ptr error)
{
    m_options.boundsTimer->cancel();
    // Has to come before close(), which would otherwise be refused and reported as a new close
    // request.
    m_window.setPreventClose(false);
    m_window.close();
    if (error)
        qWarning().noquote() << "Window close: " + errorDetail(error);
    Q_EMIT closed();
    try {
        if (m_options.afterClose)
            m_options.afterClose();
        else
            QCoreApplication::quit();
    } catch (...) {
        // Caught here so that a failing afterClose does not replace the bounds error that
        // runClose() is about to rethrow.
        qWarning().noquote() << "Window close: " + errorDetail(std::current_exception());
    }
}

// The window owns the result, so the pointer is valid no longer than the window. Elsewhere than on
// a desktop, the options are dropped unused.
DesktopWindow *setUpDesktopWindow(RootApp &window, ServiceRegistry &registry, DesktopWindow::Options options)
{
    if (!isDesktop())
        return nullptr;
    auto *desktop = new DesktopWindow(window, registry, std::move(options));
    desktop->setUp();
    return desktop;
}
