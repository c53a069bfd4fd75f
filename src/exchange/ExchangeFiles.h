#pragma once

#include <QByteArray>
#include <QString>

// File writes of the import and export. Every write replaces the whole file through a temp file
// in the same folder (short name, so long file names still fit), synced and renamed into place;
// errors throw ExportException with the reason.
void writeWholeFile(const QString &path, const QByteArray &bytes);
// The old bytes, then the new ones, written as a whole file: the old file stays intact on failure.
void appendToFile(const QString &path, const QByteArray &bytes);
void copyFileReplacing(const QString &source, const QString &destination);
// Creates the folder with its parents; throws ExportException when it cannot.
void makeFolder(const QString &folder);
// Sets the modification time; false when that fails.
bool setModifiedTime(const QString &path, qint64 msecsSinceEpoch);
