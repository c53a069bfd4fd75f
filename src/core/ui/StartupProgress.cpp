/*
 * Builds the small window that tells the user what start-up is waiting for. It is returned hidden
 * and owned by the caller, which shows it and closes it by destroying it.
 */
#include "core/ui/StartupProgress.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

std::unique_ptr<QWidget> makeStartupProgressWindow(const QString &text)
{
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("startupProgress"));
    window->setWindowTitle(QStringLiteral("Zelvo Notes"));
    auto *layout = new QVBoxLayout(window.get());
    auto *label = new QLabel(text, window.get());
    label->setObjectName(QStringLiteral("startupProgressText"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    window->resize(480, 160);
    // Centres on the area free of task bars and docks; without a screen the window keeps its
    // default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    return window;
}
