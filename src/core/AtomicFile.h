#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Whole-file replacement: the bytes go to tempPath, are flushed and synced to disk, and then
// one rename puts them in place of path. The old file stays whole until the rename succeeds.
// Gives false with a description in *error (never the content) on failure.
bool writeFileAtomically(const QString &path, const QString &tempPath, const QByteArray &bytes,
                         QString *error);

// Renames from over to, replacing to; gives false with a description in *error.
bool replaceFile(const QString &from, const QString &to, QString *error);

// Replaces the rename step of writeFileAtomically; an empty function restores the real one.
using RenameFunction = std::function<bool(const QString &from, const QString &to, QString *error)>;
void setRenameFunctionForTesting(RenameFunction rename);
