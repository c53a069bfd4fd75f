/*
 * Names stored attachments after their content and maps link paths back to files on disk. For a
 * name, the digest and the cleaned extension give the file, the local date gives the folder, and
 * both are joined behind "attachment/". For a lookup, the link is split into segments, each is
 * checked under the given path style, and the native path built from them must still lie below the
 * attachment directory.
 */
#include "core/AttachmentNaming.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

bool isWindowsReservedName(const QString &segment)
{
    // An extension does not free a reserved name: "nul.txt" matches just as "NUL" does, while
    // "COM10" and "console" do not.
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(segment).hasMatch();
}

bool isSafeLinkSegment(const QString &segment, PathStyle style)
{
    if (segment.isEmpty() || segment == u"." || segment == u"..")
        return false;
    for (const QChar c : segment) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || c == u':')
            return false;
        if (style == PathStyle::Windows && QStringView(u"<>\"|?*").contains(c))
            return false;
    }
    // Windows drops trailing dots and spaces, so "a.txt." would reach the file "a.txt" under a
    // second name.
    if (style == PathStyle::Windows
        && (segment.endsWith(u'.') || segment.endsWith(u' ') || isWindowsReservedName(segment)))
        return false;
    return true;
}

} // namespace

QString md5Prefix16(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(16));
}

QString attachmentFileName(const QByteArray &bytes, const QString &extension)
{
    QString ext = extension;
    const qsizetype dot = ext.indexOf(u'.');
    // Just the first dot goes: ".tar.gz" becomes "tar.gz", but "tar.gz" becomes "targz".
    if (dot >= 0)
        ext.remove(dot, 1);
    ext = ext.toLower();
    bool safe = !ext.isEmpty() && !ext.startsWith(u'.') && !ext.endsWith(u'.') && !ext.contains(QLatin1String(".."));
    for (const QChar c : ext) {
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.'))
            safe = false;
    }
    return md5Prefix16(bytes) + u'.' + (safe ? ext : QStringLiteral("bin"));
}

QString attachmentDayDirectory(const QDateTime &date)
{
    const QDate local = date.toLocalTime().date();
    return QString::number(local.month()) + u'_' + QString::number(local.day());
}

QString attachmentLinkPath(const QByteArray &bytes, const QString &extension, const QDateTime &date)
{
    return QStringLiteral("attachment/") + attachmentDayDirectory(date) + u'/' + attachmentFileName(bytes, extension);
}

std::optional<QString> attachmentFileUnder(const QString &linkPath, const QString &attachmentDir, PathStyle style)
{
    static const QString prefix = QStringLiteral("attachment/");
    QString link = linkPath;
    // Backslashes turn into separators before the split, so a ".." written between them is seen as
    // a segment of its own under either style.
    link.replace(u'\\', u'/');
    if (!link.startsWith(prefix))
        return std::nullopt;
    const QStringList segments = link.mid(prefix.size()).split(u'/');
    for (const QString &segment : segments) {
        if (!isSafeLinkSegment(segment, style))
            return std::nullopt;
    }
    const QString base = normalizePathIn(attachmentDir, style);
    const QString file =
        normalizePathIn(base + pathSeparator(style) + segments.join(pathSeparator(style)), style);
    if (!isPathStrictlyUnder(file, base, style))
        return std::nullopt;
    return file;
}
