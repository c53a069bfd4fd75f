#pragma once

#include "core/PlatformDirs.h"

// Well-known directories from Qt: the executable's directory and the user's documents folder.
// A desktop has no external storage directory.
class DesktopPlatformDirs : public PlatformDirs
{
public:
    QString executableDirectory() const override;
    QString documentsDirectory() const override;
    QString externalStorageDirectory() const override;
};
