/*
 * Answers directory queries from Qt, with the home directory standing in when no documents folder
 * is known.
 */
#include "core/platform/DesktopPlatformDirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

QString DesktopPlatformDirs::executableDirectory() const { return QCoreApplication::applicationDirPath(); }

QString DesktopPlatformDirs::documentsDirectory() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

// The empty string means that there is none.
QString DesktopPlatformDirs::externalStorageDirectory() const { return QString(); }
