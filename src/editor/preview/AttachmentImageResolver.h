#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// Decides which file an image target of the preview shows. Only targets under "attachment/" are
// shown (web images and other paths never load anything); the file comes from the mapping the
// caller gives (the storage service's), and its existence is looked up once and kept for the
// resolver's life: a file deleted while the editor is open stays missing until it is reopened.
class AttachmentImageResolver
{
public:
    // Maps a link path "attachment/..." to its file; none when the path is not acceptable.
    using LinkMapper = std::function<std::optional<QString>(const QString &linkPath)>;

    // When attachmentRoot is given, a file reached through a link (a folder on the way or the
    // file itself) that leads out of it counts as missing.
    explicit AttachmentImageResolver(LinkMapper mapper, QString attachmentRoot = QString());

    // The file to show, or none: for a target not under "attachment/", a path that is not a plain
    // relative path (empty, "." or ".." segments, "\", ":", absolute paths, control characters),
    // one the mapper refuses, and a missing file or a directory.
    std::optional<QString> resolve(const QString &target);

    // The existence answers held so far (absolute path to exists).
    const QHash<QString, bool> &existenceCache() const { return m_exists; }

    static bool isConfinedTarget(QStringView target);

private:
    bool exists(const QString &file);

    LinkMapper m_mapper;
    QString m_root;
    QHash<QString, bool> m_exists;
};

// The width in physical pixels an image is decoded at: the logical width times the pixel ratio,
// rounded, held between 2 and 8192.
int imageDecodeWidth(double logicalWidth, double devicePixelRatio);
