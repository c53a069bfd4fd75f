/*
 * Handles paths as text: a path is split into a root and a rest, the rest is cleaned segment by
 * segment, and both are joined again. Because the style is a parameter, Windows paths can be
 * worked on under another system. The functions without a style argument read the current Os value
 * at each call, so their results follow setCurrentOs. Only makeDirectories works on the disk.
 */
#include "core/PlatformPaths.h"

#include "core/AtomicFile.h"
#include "core/Os.h"
#include "core/PlatformDirs.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringList>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

bool isSeparator(QChar c, PathStyle style) { return c == u'/' || (style == PathStyle::Windows && c == u'\\'); }

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

struct RootedPath
{
    QString root;  // empty for a relative path
    QString rest;
};

// Cuts off the root so that ".." can never remove it. On Windows "C:notes/a" gives the root "C:\"
// and the rest "notes\a"; "C:\notes" gives the rest "\notes", whose leading empty segment
// normalizePathIn drops.
RootedPath splitRoot(const QString &path, PathStyle style)
{
    if (style == PathStyle::Posix) {
        if (path.startsWith(u'/'))
            return {QStringLiteral("/"), path.mid(1)};
        return {QString(), path};
    }
    QString p = path;
    p.replace(u'/', u'\\');
    if (p.startsWith(QLatin1String("\\\\"))) {
        // \\server\share\...
        const qsizetype serverEnd = p.indexOf(u'\\', 2);
        if (serverEnd < 0)
            return {p + u'\\', QString()};
        // Three leading separators name no server, so the path is taken as rooted at a single "\".
        if (serverEnd == 2)
            return {QStringLiteral("\\"), p.mid(2)};
        const qsizetype shareEnd = p.indexOf(u'\\', serverEnd + 1);
        if (shareEnd < 0)
            return {p + u'\\', QString()};
        return {p.left(shareEnd + 1), p.mid(shareEnd + 1)};
    }
    if (p.size() >= 2 && isAsciiLetter(p[0]) && p[1] == u':')
        return {p.left(2) + u'\\', p.mid(2)};
    if (p.startsWith(u'\\'))
        return {QStringLiteral("\\"), p.mid(1)};
    return {QString(), p};
}

// Keeps empty entries for leading, trailing and doubled separators, and returns one empty entry
// for empty input; normalizePathIn filters them out.
QStringList splitSegments(const QString &rest, PathStyle style)
{
    QStringList out;
    QString current;
    for (const QChar c : rest) {
        if (isSeparator(c, style)) {
            out.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    out.append(current);
    return out;
}

QString resolveWith(const QString &path, const QString &directory, PathStyle style)
{
    if (!splitRoot(path, style).root.isEmpty() || directory.isEmpty())
        return normalizePathIn(path, style);
    if (path.isEmpty())
        return normalizePathIn(directory, style);
    return normalizePathIn(directory + pathSeparator(style) + path, style);
}

} // namespace

PathStyle currentPathStyle() { return currentOs() == Os::Windows ? PathStyle::Windows : PathStyle::Posix; }

QChar pathSeparator(PathStyle style) { return style == PathStyle::Windows ? u'\\' : u'/'; }

QString normalizePathIn(const QString &path, PathStyle style)
{
    const RootedPath rooted = splitRoot(path, style);
    QStringList kept;
    for (const QString &segment : splitSegments(rooted.rest, style)) {
        if (segment.isEmpty() || segment == u".")
            continue;
        if (segment == u"..") {
            // A ".." cancels the last kept name, but not an earlier "..". With nothing to cancel
            // it is dropped below a root and kept in a relative path: "/a/../../b" becomes "/b",
            // while "a/../../b" becomes "../b".
            if (!kept.isEmpty() && kept.last() != u"..")
                kept.removeLast();
            else if (rooted.root.isEmpty())
                kept.append(segment);
            continue;
        }
        kept.append(segment);
    }
    const QString joined = kept.join(pathSeparator(style));
    // A relative path that cancels out, such as "a/..", becomes ".", so the result is never empty.
    if (rooted.root.isEmpty())
        return joined.isEmpty() ? QStringLiteral(".") : joined;
    return rooted.root + joined;
}

bool isPathStrictlyUnder(const QString &path, const QString &directory, PathStyle style)
{
    const Qt::CaseSensitivity cs = style == PathStyle::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // The separator at the end keeps "/data/notes2" from counting as below "/data/notes". A root
    // such as "/" ends with one already and must not get a second.
    QString prefix = directory;
    if (!prefix.endsWith(pathSeparator(style)))
        prefix += pathSeparator(style);
    return path.size() > prefix.size() && path.startsWith(prefix, cs);
}

QString normalizePath(const QString &path) { return normalizePathIn(path, currentPathStyle()); }

bool isAbsolutePath(const QString &path) { return !splitRoot(path, currentPathStyle()).root.isEmpty(); }

QString resolvePathAgainst(const QString &path, const QString &directory)
{
    return resolveWith(path, directory, currentPathStyle());
}

QString joinPath(const QString &directory, const QString &name) { return resolvePathAgainst(name, directory); }

QString resolveStorageRoot(const QString &configDirectory, const QString &basePath)
{
    if (basePath.isEmpty())
        return normalizePath(configDirectory);
    return resolvePathAgainst(basePath, configDirectory);
}

QString defaultBaseDirectory(const PlatformDirs &dirs)
{
    switch (currentOs()) {
    case Os::Windows:
        return normalizePath(dirs.executableDirectory());
    case Os::Android: {
        const QString external = dirs.externalStorageDirectory();
        // Tested before normalising, because an empty string normalises to "." and would no longer
        // look absent.
        if (!external.isEmpty())
            return normalizePath(external);
        const QString documents = normalizePath(dirs.documentsDirectory());
        qDebug().noquote() << QStringLiteral("getExternalStorageDirectory() returned null, falling back to ") + documents;
        return documents;
    }
    case Os::iOS:
    case Os::Linux:
    case Os::macOS:
        break;
    }
    return joinPath(dirs.documentsDirectory(), QStringLiteral("zelvo_notes"));
}

void makeDirectories(const QString &directory)
{
    // The folders that are missing, outermost first: each new one is synced into its parent.
    QStringList created;
    // Must run before the folders are created, since it collects what does not exist yet. With
    // only "/a" present, "/a/b/c" yields "/a/b" and "/a/b/c", and the last loop then syncs "/a"
    // and "/a/b".
    for (QFileInfo at(QFileInfo(directory).absoluteFilePath()); !at.exists() && !at.isRoot();
         at = QFileInfo(at.absolutePath()))
        created.prepend(at.absoluteFilePath());
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(directory.toStdU16String()), ec);
    if (ec)
        throw std::runtime_error(QString(directory + QStringLiteral(": ") + QString::fromStdString(ec.message()))
                                     .toStdString());
    // Checked besides the error code, so that a normal return means a directory really stands
    // there.
    if (!QFileInfo(directory).isDir())
        throw std::runtime_error(QString(directory + QStringLiteral(": not a directory")).toStdString());
    for (const QString &folder : created)
        syncDirectory(QFileInfo(folder).absolutePath());
}
