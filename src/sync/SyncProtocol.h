#pragma once

#include "sync/SyncHttpResponse.h"
#include "sync/SyncJson.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace SyncProtocol {

inline constexpr char kApiPrefix[] = "/api/sync/";
inline constexpr char kClientId[] = "zelvo_notes_client";
inline constexpr char kPasswordHeader[] = "X-Sync-Password";
inline constexpr char kLockTokenHeader[] = "X-Push-Lock-Token";
// Bodies of at least this many characters are decoded or encoded on a worker.
inline constexpr qint64 kWorkerThreshold = 262144;
inline constexpr int kLogCutChars = 4000;
inline constexpr int kLockTries = 10;
inline constexpr int kLockRetrySeconds = 3;

} // namespace SyncProtocol

// Trimmed, without any trailing "/".
QString normalizeServerUrl(const QString &text);

// Strict UTF-8: no text when the bytes hold an invalid sequence.
std::optional<QString> decodeStrictUtf8(const QByteArray &bytes);
// The JSON object of UTF-8 bytes; none when they are not JSON or not an object.
std::optional<SyncJson> parseJsonObject(const QByteArray &utf8);
// Strict UTF-8, then JSON object, on the calling thread.
std::optional<SyncJson> decodeJsonObject(const QByteArray &body);

QString httpErrorText(int status);
QString truncateForLog(const QString &text);
// The response's "message" when it is a text, else "下载失败 (HTTP " + status + ")".
QString responseErrorText(const SyncHttpResponse &response);
// Status 409 whose body is an object with "code" = "lock_required".
bool isLockExpired(const SyncHttpResponse &response);

// Cheap size estimate of a push payload: text values by their length, other values as 16.
qint64 estimatePushBodySize(const SyncJson &payload);
// Length of a UTF-8 text in UTF-16 code units, without decoding it.
qint64 utf16Length(const std::string &utf8);
// JSON text of the payload, encoded on a worker when the estimate reaches the threshold.
QFuture<QByteArray> encodeJsonBody(const SyncJson &payload, qint64 estimate);
