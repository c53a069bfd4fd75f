#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

// An SQLite VFS over the platform's one that keeps, for every file, its bytes as of its last
// sync: what a power cut would leave on the disk. Installed as the default VFS for its lifetime,
// so every connection of the process (the database service's too) goes through it. The shared
// memory index (-shm) is never kept, as a power cut loses it.
class PowerCutVfs
{
public:
    using Image = QHash<QString, QByteArray>; // path -> synced bytes

    PowerCutVfs();
    ~PowerCutVfs();
    PowerCutVfs(const PowerCutVfs &) = delete;
    PowerCutVfs &operator=(const PowerCutVfs &) = delete;

    // The synced bytes of every file now.
    Image image() const;
    // Called on the syncing thread after every sync, with the image after it.
    void setOnSync(std::function<void(const Image &)> onSync);

    // Writes the image's files under originalDir into targetDir (same names): the files as they
    // would be found after the cut.
    static void restore(const Image &image, const QString &originalDir, const QString &targetDir);
};
