#pragma once

#include "store/DataLocation.h"

#include <QDir>
#include <QFile>
#include <QString>

// A data directory on disk with the same write test the storage service makes: the directory
// is created, a probe file written and removed. dir may be changed between opens.
class TestDataLocation : public DataLocation
{
public:
    explicit TestDataLocation(QString directory) : dir(std::move(directory)) {}

    QString dataDirectory() const override { return dir; }
    bool isDataDirectoryWritable() override
    {
        if (!QDir().mkpath(dir))
            return false;
        QFile probe(QDir(dir).filePath(QStringLiteral(".write_test")));
        if (!probe.open(QIODevice::WriteOnly))
            return false;
        const bool written = probe.write("ok") == 2;
        probe.close();
        return probe.remove() && written;
    }

    QString dir;
};
