/*
 * Cleans text for storage by working on copies, so the caller's string stays unchanged.
 */
#include "core/TextUtils.h"

#include <QRegularExpression>

QString normalizeLineEndings(const QString &text)
{
    // Most texts hold no "\r": they are shared, not copied and searched twice.
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString result = text;
    // Pairs go first: otherwise "a\r\nb" would end up with two line breaks.
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString sanitizeFileName(const QString &text)
{
    static const QString reserved = QStringLiteral("\\/:*?\"<>|");
    QString result = text;
    for (QChar &c : result) {
        if (c.unicode() < 0x20 || reserved.contains(c))
            c = QLatin1Char('_');
    }
    // Control characters are already "_" here, so a leading tab survives as "_". Then "a/b. ."
    // ends as "a_b".
    result = result.trimmed();
    static const QRegularExpression trailingDotsAndBlanks(QStringLiteral("[. ]+$"));
    result.remove(trailingDotsAndBlanks);
    if (result.isEmpty())
        return QStringLiteral("_");
    return result;
}
