#pragma once

#include "core/AtomicFile.h"

#include <QByteArray>
#include <QString>

// File writes of the import and export. Every write replaces the whole file through a temp file
// in the same folder (short name, so long file names still fit), renamed into place; synced before
// the rename, or with FileSync::deferred by syncWrittenFiles at the end of a batch. Errors throw
// ExportException with the reason.

// A fresh temporary name in path's folder (short, so that long file names still fit beside it).
QString tempPathBeside(const QString &path);
// The whole file; throws ExportException "无法读取 <path>：<reason>".
QByteArray readWholeFile(const QString &path);

void writeWholeFile(const QString &path, const QByteArray &bytes, FileSync sync = FileSync::beforeRename);
// The old bytes, then the new ones, written as a whole file: the old file stays intact on failure.
void appendToFile(const QString &path, const QByteArray &bytes, FileSync sync = FileSync::beforeRename);
void copyFileReplacing(const QString &source, const QString &destination, FileSync sync = FileSync::beforeRename);
// The deferred writes under folder reach the disk.
void syncWrittenFiles(const QString &folder);
// Creates the folder with its parents; throws ExportException when it cannot.
void makeFolder(const QString &folder);
// Sets the modification time; false when that fails.
bool setModifiedTime(const QString &path, qint64 msecsSinceEpoch);
