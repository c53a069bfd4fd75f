#pragma once

#include <QString>

// The well-known directories the platform gives the program.
class PlatformDirs
{
public:
    virtual ~PlatformDirs() = default;

    // The directory that holds the running executable.
    virtual QString executableDirectory() const = 0;
    // The application documents directory.
    virtual QString documentsDirectory() const = 0;
    // The external storage directory (Android); empty when the platform gives none.
    virtual QString externalStorageDirectory() const = 0;
};
