/*
 * Converts single fields of a server's JSON row into Qt values and checks ids, attachment paths
 * and references before use. text() and integer() are the base readers; the others add a fallback,
 * a range check or a database-ready form on top of them. A field of the wrong type is treated like
 * a missing one instead of raising an error, so callers choose between a default and skipping the
 * row. The functions keep no state and can be called in any order.
 */
#include "sync/SyncRowValues.h"

#include "store/Clock.h"
#include "store/Ids.h"

#include <QCryptographicHash>

#include <cmath>
#include <limits>

namespace SyncRowValues {

std::optional<QString> text(const SyncJson &row, const char *key)
{
    if (!row.is_object())
        return std::nullopt;
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

QString textOr(const SyncJson &row, const char *key, const QString &fallback)
{
    // An empty text counts as present, so the fallback does not replace it.
    return text(row, key).value_or(fallback);
}

std::optional<qint64> integer(const SyncJson &value)
{
    // Tested first because is_number_integer() is also true for unsigned values; without this
    // branch 2^63 would be read as a negative number.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // Cut before the range check: 3.9 gives 3 and -3.9 gives -3. NaN, infinities and values
        // out of range must be turned away before the cast, which is undefined for them.
        const double d = std::trunc(value.get<double>());
        // 2^63 is the first double above the range.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    return std::nullopt;
}

qint64 integerOr0(const SyncJson &row, const char *key)
{
    if (!row.is_object())
        return 0;
    const auto it = row.find(key);
    if (it == row.end())
        return 0;
    // A numeric text such as "12" also ends as 0, since integer() does not parse strings.
    return integer(*it).value_or(0);
}

std::optional<qint64> readPositiveInt(const SyncJson &row, const char *key)
{
    if (!row.is_object())
        return std::nullopt;
    const auto it = row.find(key);
    if (it == row.end())
        return std::nullopt;
    std::optional<qint64> value;
    if (it->is_number()) {
        value = integer(*it);
    } else if (it->is_string()) {
        const QString t = QString::fromStdString(it->get_ref<const std::string &>()).trimmed();
        // toLongLong() would accept a sign, so the characters are checked first: " 42 " gives 42,
        // while "+5", "4 2" and an empty text give nothing. Too many digits leave ok false.
        bool digits = !t.isEmpty();
        for (QChar c : t)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        bool ok = false;
        const qint64 parsed = digits ? t.toLongLong(&ok) : 0;
        if (ok)
            value = parsed;
    }
    // Applies to both forms; the number 0.5 has already been cut to 0 and is refused here.
    if (value && *value > 0)
        return value;
    return std::nullopt;
}

qint64 timeOrNow(const SyncJson &row, const char *key)
{
    const std::optional<qint64> value = readPositiveInt(row, key);
    return value ? *value : nowMs();
}

bool isTrueOrOne(const SyncJson &row, const char *key)
{
    if (!row.is_object())
        return false;
    const auto it = row.find(key);
    if (it == row.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    // An integer outside the qint64 range yields an empty optional, which never equals 1. Floats
    // are compared uncut, so 1.0 is true but 1.5 is not.
    if (it->is_number_integer() || it->is_number_unsigned())
        return integer(*it) == 1;
    if (it->is_number_float())
        return it->get<double>() == 1.0;
    return false;
}

QVariant textOrNull(const SyncJson &row, const char *key)
{
    const std::optional<QString> t = text(row, key);
    return t ? QVariant(*t) : QVariant();
}

bool isServerId(const QString &id)
{
    return isValidId(id);
}

bool isReferenceOk(const SyncJson &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    const QString value = QString::fromStdString(it->get_ref<const std::string &>());
    return value.isEmpty() || isValidId(value);
}

bool isSafeAttachmentPath(const QString &path)
{
    if (!path.startsWith(QLatin1String("attachment/")))
        return false;
    for (QChar c : path) {
        // A backslash separates folders on Windows, where the split on "/" below would not see it,
        // and a colon can introduce a drive.
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == u'\\' || u == u':')
            return false;
    }
    // split() keeps empty parts, so "attachment/" and "attachment//a" fail on an empty segment.
    // Whole segments are compared: "a..b" passes, "attachment/../b" does not.
    const QStringList segments = path.split(QLatin1Char('/'));
    if (segments.size() < 2)
        return false;
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return true;
}

QString sha256HexOfText(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString skippedRowNotice(const char *table, const QString &reason, const SyncJson &value)
{
    return QStringLiteral("已跳过服务器数据（") + QString::fromLatin1(table) + QStringLiteral("）：") + reason
        + QLatin1Char(' ') + jsonForLog(value);
}

QString sha256HexOfUtf8(const std::string &utf8)
{
    // The view reads the string's own bytes without a copy.
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(utf8.data(), qsizetype(utf8.size())), QCryptographicHash::Sha256)
            .toHex());
}

QString jsonForLog(const SyncJson &value, int maxChars)
{
    // The replace handler substitutes invalid UTF-8; the default one would throw while a log line
    // is being built. The dots come on top of the limit, so 200 allows 203 characters.
    QString out = QString::fromStdString(value.dump(-1, ' ', false, SyncJson::error_handler_t::replace));
    if (out.size() > maxChars)
        out = out.left(maxChars) + QStringLiteral("...");
    return out;
}

} // namespace SyncRowValues
