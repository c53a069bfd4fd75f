/*
 * Tests the folder picker through its real modal dialog. pickDirectory() blocks until that dialog
 * closes, so each test step is queued with onDialog() first and runs from a timer inside the
 * dialog's own event loop. The checks follow the picked folder from the return value to the start
 * directory of the next call.
 */
#include "core/platform/QtDirectoryPicker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Runs `act` on the folder dialog once the picker has opened it.
void onDialog(const std::function<void(QFileDialog &)> &act)
{
    // Outlives this function, so it belongs to the application until it deletes itself. Whatever
    // act refers to has to live until the dialog has been handled.
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // The dialog is not open yet; the next tick, 10 ms later, looks again.
        if (!dialog)
            return;
        // Stopped before act runs, so that a further tick cannot run it twice. deleteLater is used
        // because the timer is still inside its own signal.
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start();
}

TEST(QtDirectoryPicker, PicksAFolderInADialogSizedToTheWindowAndStartsThereNextTime)
{
    QWidget window;
    window.resize(1280, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A space and non-ASCII characters check that the path survives the dialog unchanged.
    const QString folder = root.path() + QStringLiteral("/笔记 目录");
    ASSERT_TRUE(QDir().mkpath(folder));

    QtDirectoryPicker picker;
    EXPECT_EQ(picker.startDirectory(), QDir::homePath());

    QSize shownSize;
    QString shownTitle;
    onDialog([&](QFileDialog &dialog) {
        shownSize = dialog.size();
        shownTitle = dialog.windowTitle();
        dialog.selectFile(folder);
        // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
        // still reaches the file dialog's version.
        static_cast<QDialog &>(dialog).accept(); // as the Choose button does
    });
    EXPECT_EQ(picker.pickDirectory(), std::optional<QString>(QDir::cleanPath(folder)));
    EXPECT_EQ(shownSize, QSize(896, 560));
    EXPECT_EQ(shownTitle, QStringLiteral("选择目录"));
    EXPECT_EQ(picker.startDirectory(), QDir::cleanPath(folder));

    QString startedIn;
    onDialog([&](QFileDialog &dialog) {
        startedIn = QDir::cleanPath(dialog.directory().absolutePath());
        dialog.reject();
    });
    // Cancelling returns no folder and leaves the remembered one in place.
    EXPECT_EQ(picker.pickDirectory(), std::nullopt);
    EXPECT_EQ(startedIn, QDir::cleanPath(folder));
    EXPECT_EQ(picker.startDirectory(), QDir::cleanPath(folder));
}

TEST(QtDirectoryPicker, DialogSizeStaysInsideSmallWindows)
{
    // 0.7 of the window: 1280 gives 896 and 800 gives 560. For 2400 x 1400 that would be 1680 x
    // 980, cut to 960 x 720. For 500 x 400 it would be 350 x 280, which is raised, but no further
    // than the window itself.
    EXPECT_EQ(QtDirectoryPicker::dialogSize(QSize(1280, 800)), QSize(896, 560));
    EXPECT_EQ(QtDirectoryPicker::dialogSize(QSize(2400, 1400)), QSize(960, 720));
    EXPECT_EQ(QtDirectoryPicker::dialogSize(QSize(500, 400)), QSize(500, 400));
}

} // namespace
