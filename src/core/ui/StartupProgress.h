#pragma once

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

// How long start-up waits quietly before it shows what it waits for.
inline constexpr int kStartupProgressDelayMs = 150;

// A small window with the program's title and the given text, centred on the screen.
std::unique_ptr<QWidget> makeStartupProgressWindow(const QString &text);

// Waits on the UI thread, its events going on, for start-up work that runs on another thread (the
// database open). Work that takes longer than delayMs gets a progress window until it is done.
template <typename T>
void waitShowingProgress(const QFuture<T> &work, const QString &text, int delayMs = kStartupProgressDelayMs)
{
    if (work.isFinished())
        return;
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    std::unique_ptr<QWidget> window;
    QTimer::singleShot(delayMs, &loop, [&] {
        if (work.isFinished())
            return;
        window = makeStartupProgressWindow(text);
        window->show();
    });
    watcher.setFuture(work);
    if (!work.isFinished())
        loop.exec();
}
