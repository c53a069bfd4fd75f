#pragma once

#include "core/UnsavedCloseChoice.h"

#include <QFuture>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class RootApp;
class ServiceRegistry;

// The main window on a desktop system: opens it with the bounds saved in the layout section,
// saves new bounds shortly after a move or resize, and on a close request hides the window,
// saves the open note and any pending bounds, and only then closes it and ends the program.
// When the note cannot be saved the window comes back with it, and the person chooses to try
// again, to close without the changes or to keep the window open. Lives as a child of the
// window; destroying it cancels a pending bounds save.
class DesktopWindow : public QObject
{
    Q_OBJECT
public:
    static constexpr int boundsSaveDelayMs = 300;
    // A close hides the window only when saving the note takes longer than this: a save that
    // fails at once leaves the window in place instead of hiding it and showing it again.
    static constexpr int hideWhileSavingAfterMs = 150;
    // How much of a window must lie on some screen for a saved position to be used.
    static constexpr int minVisibleExtent = 48;

    // The restartable one-shot timer of the bounds save.
    class Timer
    {
    public:
        virtual ~Timer() = default;
        // Starts the timer; a pending run is dropped first.
        virtual void start(int delayMs, std::function<void()> onTimeout) = 0;
        virtual void cancel() = 0;
        virtual bool isPending() const = 0;
    };

    struct Options
    {
        // Saves the open editor's note when it has unsaved changes; true when the window may
        // close. False, an error (thrown or carried) or a future without a result: the note is not
        // stored. Empty: nothing to save.
        std::function<QFuture<bool>()> saveOpenEditor;
        // Asked with the window shown again after saveOpenEditor failed. Empty, or a future
        // without a result: the window stays open.
        std::function<QFuture<UnsavedCloseChoice>()> askUnsavedClose;
        // Runs once the window is closed at the end of the close sequence; empty quits the
        // application.
        std::function<void()> afterClose;
        // Empty uses a QTimer.
        std::unique_ptr<Timer> boundsTimer;
        // Runs the given step once the window may be shown; empty runs it on the next turn of
        // the event loop.
        std::function<void(std::function<void()>)> whenReadyToShow;
    };

    // Where the window opens.
    struct Placement
    {
        QSize size;
        std::optional<QPoint> position;  // none: centred on its screen
    };

    DesktopWindow(RootApp &window, ServiceRegistry &registry, Options options = {});
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow &) = delete;
    DesktopWindow &operator=(const DesktopWindow &) = delete;

    // The placement from the saved bounds: the saved size when width and height are both held,
    // else the default; the saved position when x and y are both held and the window would be
    // seen on some screen there, else none.
    Placement savedPlacement() const;

    // Turns prevent-close on, listens to the window and asks for the ready step, without waiting
    // for it: leave full-screen, maximised and minimised states, apply the size, centre or move,
    // then show and focus.
    void setUp();

    // The last step of opening: moves to position when one is given, then shows and focuses.
    void showWindowWhenReady(std::optional<QPoint> position);

    // Restarts the pending bounds save.
    void onWindowMovedOrResized();
    bool hasPendingBoundsSave() const;

    // Stores the window's size and position, when layout settings are registered.
    // Throws StorageException when cfg.json cannot be written.
    void saveWindowBounds();

    // The close sequence; true once the window is closed, false when it stays open (with
    // prevent-close off, or the note unsaved and kept). A second request during a close gives
    // the running one. A failing bounds save does not keep the window: the future fails with its
    // error after the window has been closed.
    QFuture<bool> handleWindowClose();
    bool isClosing() const { return m_closing; }

Q_SIGNALS:
    void shown();
    void boundsSaved();
    void closed();

private:
    void readyToShow(const Placement &placement);
    QFuture<bool> runClose();
    // The open note is stored (or there is none); never fails.
    QFuture<bool> saveOpenEditor();
    QFuture<UnsavedCloseChoice> askUnsavedClose();
    void finishClose(std::exception_ptr error);
    bool boundsChanged() const;
    void rememberBounds();

    RootApp &m_window;
    ServiceRegistry &m_registry;
    Options m_options;
    bool m_placing = false;
    bool m_closing = false;
    QRect m_knownBounds;  // position and size last shown or saved
    QFuture<bool> m_closeFuture;
};

// On a desktop system: creates the window handling as a child of window and sets it up; gives
// null elsewhere, leaving the window as it is.
DesktopWindow *setUpDesktopWindow(RootApp &window, ServiceRegistry &registry, DesktopWindow::Options options = {});
