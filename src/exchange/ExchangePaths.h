#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The longest file or folder name most file systems hold, in bytes of UTF-8.
inline constexpr int kMaxFileNameBytes = 255;

// The target with "\" read as "/", and also the part before the first "#" when one follows the
// first character.
QStringList linkTargetCandidates(const QString &target);

// An absolute candidate normalised, a relative one joined onto the base folder and normalised.
std::optional<QString> resolveCandidatePath(const QString &baseFolder, const QString &candidate);

// The target as a relative path that cannot leave the folder it is joined to: empty, ".", ".."
// segments, segments holding ":" or control characters are dropped; "file" when nothing is left.
QString safeRelativePath(const QString &target);

// True when the target, read as a path, leaves the folder it is joined to: a root, a drive letter,
// or ".." segments that climb above it. Decided from the text alone.
bool linkLeavesFolder(const QString &target);

// True for a plain relative path: not empty, no root, drive letter, ":", ".." segment, NUL or
// other control character ("\" counts as a separator).
bool isPlainRelativePath(const QString &path);

// True when path lies inside folder (both normalised; folder itself does not count).
bool isInsideFolder(const QString &path, const QString &folder);

// The path when it names a file inside the folder, also on disk: no linked folder or file on the
// way leads out of the folder's real location.
std::optional<QString> existingFileInside(const QString &path, const QString &folder);

// The file at folder/candidate when the candidate is a plain relative path, a file exists there
// and no link on the way leads out of the folder (existingFileInside).
std::optional<QString> confinedExistingFile(const QString &folder, const QString &candidate);

// The name cut at a character boundary to at most maxBytes of UTF-8, trailing dots and blanks
// dropped again.
QString capFileNameBytes(const QString &name, int maxBytes);

// The file name (without ".md") of a note: the sanitised trimmed title, "无标题" when empty, short
// enough that the name with ".md" fits a file name.
QString noteFileBaseName(const QString &title);

// The folder name of a notebook: its sanitised title, capped to a file name.
QString notebookFolderName(const QString &title);
