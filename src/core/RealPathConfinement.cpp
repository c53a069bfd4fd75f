/*
 * Decides in two passes whether a path stays inside a folder. The first compares cleaned absolute
 * text; the second walks from the folder down to the target and compares the canonical location of
 * each existing part with the folder's own. It only reads the disk.
 */
#include "core/RealPathConfinement.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

QString absoluteClean(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

QString withTrailingSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The slash at the end keeps "/a/bc" from matching the folder "/a/b".
bool strictlyBelow(const QString &path, const QString &folderWithSlash)
{
    return path.size() > folderWithSlash.size() && path.startsWith(folderWithSlash, Qt::CaseSensitive);
}

} // namespace

bool staysInsideRealFolder(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty() || path.contains(QChar(0)))
        return false;
    const QString base = absoluteClean(folder);
    const QString target = absoluteClean(path);
    const QString baseSlash = withTrailingSlash(base);
    if (!strictlyBelow(target, baseSlash))
        return false;
    const QFileInfo baseInfo(base);
    if (!baseInfo.exists())
        return !baseInfo.isSymLink(); // nothing below a folder that is not there yet
    const QString realBase = baseInfo.canonicalFilePath();
    if (realBase.isEmpty())
        return false;
    const QString realBaseSlash = withTrailingSlash(realBase);
    QString current = base;
    for (const QString &part : target.mid(baseSlash.size()).split(u'/', Qt::SkipEmptyParts)) {
        current = withTrailingSlash(current) + part;
        const QFileInfo info(current);
        // exists() follows links, so a dangling link reports false here too. isSymLink() tells it
        // from a missing part, and its empty canonical path then fails the check below.
        if (!info.exists() && !info.isSymLink())
            return true; // the rest is yet to be made
        const QString real = info.canonicalFilePath();
        if (real.isEmpty() || !strictlyBelow(real, realBaseSlash))
            return false;
    }
    return true;
}
