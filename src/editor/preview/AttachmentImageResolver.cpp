/*
 * Turns an image target of the preview into the absolute path of an existing file, or into
 * nothing. resolve first checks the target as text, then maps it and asks exists, which remembers
 * its answer per path. imageDecodeWidth is independent of that and only bounds a size.
 */
#include "editor/preview/AttachmentImageResolver.h"

#include "core/RealPathConfinement.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

const QString &attachmentPrefix()
{
    static const QString prefix = QStringLiteral("attachment/");
    return prefix;
}

}  // namespace

AttachmentImageResolver::AttachmentImageResolver(LinkMapper mapper, QString attachmentRoot)
    : m_mapper(std::move(mapper)), m_root(std::move(attachmentRoot))
{
}

// Looks at the text alone and never at the disk, so resolve can refuse a target before the mapper
// is called.
bool AttachmentImageResolver::isConfinedTarget(QStringView target)
{
    if (!target.startsWith(attachmentPrefix()))
        return false;
    const QStringView rest = target.mid(attachmentPrefix().size());
    if (rest.isEmpty())
        return false;
    for (const QChar c : rest) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'\\' || c == u':')
            return false;
    }
    for (const QStringView segment : rest.split(u'/')) {
        // An empty segment comes from a doubled slash or one at the end, as in "attachment/a/".
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return false;
    }
    return true;
}

std::optional<QString> AttachmentImageResolver::resolve(const QString &target)
{
    if (!isConfinedTarget(target) || !m_mapper)
        return std::nullopt;
    const std::optional<QString> mapped = m_mapper(target);
    if (!mapped || mapped->isEmpty())
        return std::nullopt;
    const QString file = QFileInfo(*mapped).absoluteFilePath();
    if (!exists(file))
        return std::nullopt;
    return file;
}

bool AttachmentImageResolver::exists(const QString &file)
{
    const auto it = m_exists.constFind(file);
    if (it != m_exists.constEnd())
        return *it;
    const QFileInfo info(file);
    bool ok = info.exists() && info.isFile();
    // The real-path check runs only for an existing file and only when a root was given.
    if (ok && !m_root.isEmpty())
        ok = staysInsideRealFolder(file, m_root);
    // Misses are kept too, so a file that turns up after the first look still counts as missing
    // here.
    m_exists.insert(file, ok);
    return ok;
}

int imageDecodeWidth(double logicalWidth, double devicePixelRatio)
{
    const double physical = logicalWidth * devicePixelRatio;
    // Infinity gives the upper bound, while NaN fails the comparison and gives 2. NaN must not
    // reach the conversion to int, which is undefined for it.
    if (!std::isfinite(physical))
        return physical > 0 ? 8192 : 2;
    return int(std::clamp(std::round(physical), 2.0, 8192.0));
}
