/*
 * Turns link targets and titles into paths and file names, and judges whether a path stays within
 * a folder. The text checks read "\" as "/", and existingFileInside adds the look at the disk once
 * the text has passed. An unfit target is treated in two ways: safeRelativePath drops the bad
 * segments and keeps the rest, isPlainRelativePath refuses the whole path. The name builders
 * sanitise first and cap the length last.
 */
#include "exchange/ExchangePaths.h"

#include "core/RealPathConfinement.h"
#include "core/StorageService.h"
#include "core/TextUtils.h"
#include "exchange/ExchangeExceptions.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

QString withSlashes(const QString &path)
{
    QString out = path;
    out.replace(u'\\', u'/');
    return out;
}

} // namespace

QStringList linkTargetCandidates(const QString &target)
{
    const QString t = withSlashes(target);
    QStringList out{t};
    const qsizetype hash = t.indexOf(u'#');
    // "a#b.md" gives "a#b.md" and "a", since "#" may belong to the name or start an anchor; "#top"
    // gives only itself, as its path part would be empty.
    if (hash > 0)
        out.append(t.left(hash));
    return out;
}

std::optional<QString> resolveCandidatePath(const QString &baseFolder, const QString &candidate)
{
    if (candidate.contains(QChar(0)))
        return std::nullopt;
    if (isAbsolutePath(candidate))
        return normalizePath(candidate);
    return resolvePathAgainst(candidate, baseFolder);
}

QString safeRelativePath(const QString &target)
{
    QStringList kept;
    for (const QString &part : withSlashes(target).split(u'/')) {
        // "../a/./C:/b.md" keeps "a" and "b.md" and becomes "a/b.md".
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || part.contains(u':') || hasControlCharacter(part))
            continue;
        kept.append(part);
    }
    return kept.isEmpty() ? QStringLiteral("file") : kept.join(u'/');
}

bool linkLeavesFolder(const QString &target)
{
    const QString p = withSlashes(target);
    const bool driveLetter = p.size() >= 2 && p[1] == u':' && p[0].isLetter();
    if (p.startsWith(u'/') || driveLetter || isAbsolutePath(target))
        return true;
    // The depth may never fall below zero on the way, not just at the end: "a/../b" runs 1, 0, 1
    // and stays, "../a" reaches -1 at once and leaves.
    int depth = 0;
    for (const QString &part : p.split(u'/')) {
        if (part == QLatin1String("..")) {
            if (--depth < 0)
                return true;
        } else if (!part.isEmpty() && part != QLatin1String(".")) {
            ++depth;
        }
    }
    return false;
}

bool isPlainRelativePath(const QString &path)
{
    if (path.trimmed().isEmpty() || hasControlCharacter(path) || path.contains(u':'))
        return false;
    const QString p = withSlashes(path);
    if (p.startsWith(u'/') || isAbsolutePath(path))
        return false;
    // Stricter than linkLeavesFolder: "a/../b" is refused too, though it would stay inside.
    for (const QString &part : p.split(u'/')) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

bool isInsideFolder(const QString &path, const QString &folder)
{
    const QString p = withSlashes(normalizePath(path));
    QString f = withSlashes(normalizePath(folder));
    // The closing slash keeps siblings out: "/a/bc" starts with "/a/b" but not with "/a/b/".
    if (!f.endsWith(u'/'))
        f.append(u'/');
    return p.size() > f.size() && p.startsWith(f);
}

std::optional<QString> existingFileInside(const QString &path, const QString &folder)
{
    // The text check runs first, so a path outside the folder is refused before the disk is asked.
    if (!isInsideFolder(path, folder) || !QFileInfo(path).isFile() || !staysInsideRealFolder(path, folder))
        return std::nullopt;
    return path;
}

std::optional<QString> confinedExistingFile(const QString &folder, const QString &candidate)
{
    if (!isPlainRelativePath(candidate))
        return std::nullopt;
    return existingFileInside(joinPath(folder, candidate), folder);
}

QString capFileNameBytes(const QString &name, int maxBytes)
{
    if (name.toUtf8().size() <= maxBytes)
        return name;
    QString out;
    int bytes = 0;
    for (qsizetype i = 0; i < name.size();) {
        // A surrogate pair is measured and kept as one piece of 4 bytes; cut in half it would no
        // longer be valid text.
        const qsizetype step = (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) ? 2 : 1;
        const QString piece = name.mid(i, step);
        const int size = int(piece.toUtf8().size());
        if (bytes + size > maxBytes)
            break;
        out.append(piece);
        bytes += size;
        i += step;
    }
    // The cut can bare a dot or blank: "ab. cd" capped to 4 bytes is "ab. " and ends as "ab". A
    // name that fits has returned above and keeps its ending.
    static const QRegularExpression trailingDotsAndBlanks(QStringLiteral("[. ]+$"));
    out.remove(trailingDotsAndBlanks);
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString noteFileBaseName(const QString &title)
{
    const QString trimmed = title.trimmed();
    const QString name = sanitizeFileName(trimmed.isEmpty() ? QStringLiteral("无标题") : trimmed);
    // The 3 bytes held back are those of ".md", which leaves 252 for the name.
    return capFileNameBytes(name, kMaxFileNameBytes - 3);
}

QString notebookFolderName(const QString &title)
{
    return capFileNameBytes(sanitizeFileName(title), kMaxFileNameBytes);
}
