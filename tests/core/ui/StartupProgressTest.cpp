#include "core/ui/StartupProgress.h"

#include <QApplication>
#include <QLabel>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace {

// The progress window's text while it is shown, or empty.
QString shownProgressText()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("startupProgress") && w->isVisible()) {
            if (auto *label = w->findChild<QLabel *>(QStringLiteral("startupProgressText")))
                return label->text();
        }
    }
    return {};
}

struct WaitCase
{
    int workMs;
    bool windowShown;
};

} // namespace

// Slow work shows the window with its text while the UI thread waits, and the window goes when
// the work ends; quick work shows nothing. Events keep going meanwhile.
TEST(StartupProgress, WindowOnlyForSlowWork)
{
    for (const WaitCase c : {WaitCase{600, true}, WaitCase{0, false}, WaitCase{20, false}}) {
        QFuture<int> work = QtConcurrent::run([ms = c.workMs] {
            QThread::msleep(ms);
            return 7;
        });
        QString seen;
        int ticks = 0;
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            ++ticks;
            if (seen.isEmpty())
                seen = shownProgressText();
        });
        probe.start();
        waitShowingProgress(work, QStringLiteral("正在打开"), 100);
        probe.stop();
        EXPECT_TRUE(work.isFinished());
        EXPECT_EQ(work.result(), 7);
        EXPECT_EQ(seen == QStringLiteral("正在打开"), c.windowShown) << c.workMs;
        EXPECT_EQ(shownProgressText(), QString());
        if (c.workMs > 100) {
            EXPECT_GT(ticks, 5);
        }
    }
}
