#pragma once

#include "core/AtomicFile.h"

#include <QByteArray>
#include <QString>

// File helpers of the import and export: the temporary name a whole-file write renames into
// place, whole-file reads, folders and modification times. Errors throw ExportException with the
// reason.

// A fresh temporary name in path's folder (short, so that long file names still fit beside it).
QString tempPathBeside(const QString &path);
// The whole file; throws ExportException "无法读取 <path>：<reason>".
QByteArray readWholeFile(const QString &path);

// Creates the folder with its parents; throws ExportException when it cannot.
void makeFolder(const QString &folder);
// Sets the modification time; false when that fails.
bool setModifiedTime(const QString &path, qint64 msecsSinceEpoch);
