/*
 * Asks for a folder in a modal dialog and blocks until it closes. The last accepted folder is kept
 * in memory and becomes the next starting point.
 */
#include "core/platform/QtDirectoryPicker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include <algorithm>

QtDirectoryPicker::QtDirectoryPicker(QString title) : m_title(std::move(title)) {}

QString QtDirectoryPicker::startDirectory() const
{
    return m_last.isEmpty() ? QDir::homePath() : m_last;
}

// A 1000 by 600 window gives 700 by 480, since 420 is raised to the minimum. A 500 by 400 window
// gives 500 by 400.
QSize QtDirectoryPicker::dialogSize(QSize window)
{
    // Room for long folder names at the larger font sizes; never past the window.
    const int width = std::min(window.width(), std::clamp(window.width() * 7 / 10, 640, 960));
    const int height = std::min(window.height(), std::clamp(window.height() * 7 / 10, 480, 720));
    return {width, height};
}

std::optional<QString> QtDirectoryPicker::pickDirectory()
{
    // Widgets need a QApplication; under a plain core application the answer is none.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return std::nullopt;
    QWidget *window = QApplication::activeWindow();
    QFileDialog dialog(window, m_title, startDirectory());
    dialog.setObjectName(QStringLiteral("directoryPickerDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (window)
        dialog.resize(dialogSize(window->size()));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList picked = dialog.selectedFiles();
    if (picked.isEmpty() || picked.front().isEmpty())
        return std::nullopt;
    // Reached only after an accepted choice, so cancelling keeps the earlier starting folder.
    m_last = QDir::cleanPath(picked.front());
    return m_last;
}
