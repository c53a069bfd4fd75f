#pragma once

#include <QString>

// ---- Where a path really leads, symbolic links followed ----

// True when path lies strictly below folder and stays there on disk: every part of it that
// exists (each folder on the way and the path itself) resolves, links followed, to a place
// strictly inside the folder's own real location. Parts that do not exist yet count as inside,
// so a file about to be written passes; a dangling link does not. Paths are taken with the
// native rules of this machine.
bool staysInsideRealFolder(const QString &path, const QString &folder);
