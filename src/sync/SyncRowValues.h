#pragma once

#include "sync/SyncJson.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Reading the rows the sync server sends, and the checks that keep them confined.
namespace SyncRowValues {

// The value at key when it is a text.
std::optional<QString> text(const SyncJson &row, const char *key);
// The text at key, or fallback when it is missing or not a text.
QString textOr(const SyncJson &row, const char *key, const QString &fallback = QString());
// A number cut to an integer (a fractional one towards zero); none for anything else and for
// values outside the integer range.
std::optional<qint64> integer(const SyncJson &value);
// The integer at key, 0 when missing or not a number ("version", "file_size").
qint64 integerOr0(const SyncJson &row, const char *key);
// A number or a trimmed decimal text greater than 0.
std::optional<qint64> readPositiveInt(const SyncJson &row, const char *key);
// readPositiveInt, else the current time in milliseconds.
qint64 timeOrNow(const SyncJson &row, const char *key);
// "is_deleted" is true or the number 1.
bool isTrueOrOne(const SyncJson &row, const char *key = "is_deleted");
// The text at key as a bound value, or NULL when it is not a text.
QVariant textOrNull(const SyncJson &row, const char *key);

// An id of our own form: 16 lower-case hexadecimal digits.
bool isServerId(const QString &id);
// A reference column (folder_id, parent_id): missing, null, empty or an id.
bool isReferenceOk(const SyncJson &row, const char *key);
// A relative path below "attachment/": no empty, ".", ".." or ":"-holding segment, no "\",
// NUL or control character.
bool isSafeAttachmentPath(const QString &path);

// SHA-256 of the UTF-8 bytes as 64 lower-case hexadecimal digits.
QString sha256HexOfText(const QString &text);
// The same for text already in UTF-8.
QString sha256HexOfUtf8(const std::string &utf8);

// The log line of a server row that was skipped.
QString skippedRowNotice(const char *table, const QString &reason, const SyncJson &value);

// A short JSON form of a value for log lines (control characters escaped), cut at maxChars.
QString jsonForLog(const SyncJson &value, int maxChars = 200);

} // namespace SyncRowValues

using SyncRowValues::sha256HexOfText;
