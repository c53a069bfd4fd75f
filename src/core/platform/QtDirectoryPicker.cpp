#include "core/platform/QtDirectoryPicker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

QtDirectoryPicker::QtDirectoryPicker(QString title) : m_title(std::move(title)) {}

QString QtDirectoryPicker::startDirectory() const
{
    return m_last.isEmpty() ? QDir::homePath() : m_last;
}

std::optional<QString> QtDirectoryPicker::pickDirectory()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return std::nullopt;
    const QString picked = QFileDialog::getExistingDirectory(QApplication::activeWindow(), m_title, startDirectory(),
                                                             QFileDialog::ShowDirsOnly);
    if (picked.isEmpty())
        return std::nullopt;
    m_last = QDir::cleanPath(picked);
    return m_last;
}
