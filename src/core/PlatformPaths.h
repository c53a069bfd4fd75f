#pragma once

#include <QString>

class PlatformDirs;

// ---- Paths, joined and normalised with the rules of a platform ----
//
// Windows reads "\" and "/" as separators and writes "\"; its roots are "X:\", "\\server\share\"
// and "\" (a drive-relative "X:name" is taken as "X:\name"). Every other platform uses "/" only.
// Normalising drops empty and "." segments and resolves ".." (never above a root).

enum class PathStyle { Posix, Windows };

// The style of the current platform (the Os value).
PathStyle currentPathStyle();
QChar pathSeparator(PathStyle style);

QString normalizePathIn(const QString &path, PathStyle style);
// Whether a normalised path lies strictly below a normalised directory (case-blind on Windows).
bool isPathStrictlyUnder(const QString &path, const QString &directory, PathStyle style);

// With the current platform's rules:
QString normalizePath(const QString &path);
bool isAbsolutePath(const QString &path);
// An absolute path is only normalised; a relative one is joined onto the directory.
QString resolvePathAgainst(const QString &path, const QString &directory);
// path + the platform's separator + name, normalised.
QString joinPath(const QString &directory, const QString &name);
// The storage root for a base_path value: the config directory when it is empty, else the value
// resolved against the config directory.
QString resolveStorageRoot(const QString &configDirectory, const QString &basePath);

// Windows: the executable's directory. Android: the external storage directory, else the
// documents directory (logged). iOS, Linux, macOS: the documents directory joined with "zelvo_notes".
QString defaultBaseDirectory(const PlatformDirs &dirs);

// Creates the directory with its parents; throws std::runtime_error with the system's reason.
void makeDirectories(const QString &directory);
