#pragma once

#include <QString>

// Where the database lives: the data directory under the storage root and its write test.
// Implemented by the storage service; the store sees only this.
class DataLocation
{
public:
    virtual ~DataLocation() = default;

    // The data directory (holding diary.db) under the storage root in use.
    virtual QString dataDirectory() const = 0;

    // Creates the data directory, writes "ok" to ".write_test" in it, reads it back and removes it;
    // false (with a log line) when any step fails.
    virtual bool isDataDirectoryWritable() = 0;
};
