#include "sync/SyncProtocol.h"

#include "core/Async.h"
#include "sync/SyncException.h"

#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

QString normalizeServerUrl(const QString &text)
{
    QString s = text.trimmed();
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

std::optional<QString> decodeStrictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

namespace {

// Builds the value like the library's own parse, but stops at the first array or object that
// opens deeper than the cap, so a hostile body costs one pass and never a deep value.
class DepthCappedBuilder : public nlohmann::detail::json_sax_dom_parser<SyncJson>
{
public:
    using Base = nlohmann::detail::json_sax_dom_parser<SyncJson>;
    explicit DepthCappedBuilder(SyncJson &root) : Base(root, false) {}

    bool start_object(std::size_t len) { return ++m_depth <= kSyncJsonMaxDepth && Base::start_object(len); }
    bool start_array(std::size_t len) { return ++m_depth <= kSyncJsonMaxDepth && Base::start_array(len); }
    bool end_object() { --m_depth; return Base::end_object(); }
    bool end_array() { --m_depth; return Base::end_array(); }

private:
    int m_depth = 0;
};

} // namespace

std::optional<SyncJson> parseJsonObject(const QByteArray &utf8)
{
    SyncJson value;
    DepthCappedBuilder builder(value);
    const bool ok = SyncJson::sax_parse(utf8.constBegin(), utf8.constEnd(), &builder);
    if (!ok || builder.is_errored() || !value.is_object())
        return std::nullopt;
    return value;
}

std::optional<SyncJson> decodeJsonObject(const QByteArray &body)
{
    if (!decodeStrictUtf8(body))
        return std::nullopt;
    return parseJsonObject(body);
}

QString httpErrorText(int status)
{
    if (status == 413)
        return QStringLiteral("上传数据过大被服务器拒绝 (HTTP 413)：请减小单批上传量或调高服务器 MAX_CONTENT_LENGTH");
    if (status == 502 || status == 503 || status == 504)
        return QStringLiteral("服务器暂不可用 (HTTP %1)，请稍后重试").arg(status);
    return QStringLiteral("服务器返回错误 (HTTP %1)").arg(status);
}

QString truncateForLog(const QString &text)
{
    if (text.size() <= SyncProtocol::kLogCutChars)
        return text;
    return text.left(SyncProtocol::kLogCutChars)
        + QStringLiteral("...(截断, 共 %1 字符)").arg(text.size());
}

QString responseErrorText(const SyncHttpResponse &response)
{
    const auto map = decodeJsonObject(response.body);
    if (map) {
        const auto it = map->find("message");
        if (it != map->end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return QStringLiteral("下载失败 (HTTP %1)").arg(response.status);
}

bool isLockExpired(const SyncHttpResponse &response)
{
    if (response.status != 409)
        return false;
    const auto map = decodeJsonObject(response.body);
    if (!map)
        return false;
    const auto it = map->find("code");
    return it != map->end() && it->is_string() && it->get<std::string>() == "lock_required";
}

qint64 utf16Length(const std::string &utf8)
{
    qint64 n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            ++n; // lead byte of a code point
        if (c >= 0xF0)
            ++n; // a code point outside the basic plane takes two units
    }
    return n;
}

qint64 estimatePushBodySize(const SyncJson &payload)
{
    if (!payload.is_object())
        return 0;
    qint64 total = 0;
    for (const auto &[key, list] : payload.items()) {
        (void)key;
        if (!list.is_array())
            continue;
        for (const auto &item : list) {
            if (!item.is_object())
                continue;
            for (const auto &value : item) {
                if (value.is_string())
                    total += utf16Length(value.get_ref<const std::string &>());
                else
                    total += 16;
            }
        }
    }
    return total;
}

namespace {

QByteArray encodeNow(const SyncJson &payload)
{
    try {
        return QByteArray::fromStdString(payload.dump(-1, ' ', false, SyncJson::error_handler_t::strict));
    } catch (const nlohmann::json::exception &) {
        throw SyncException(QStringLiteral("上传数据无法编码为 JSON"));
    }
}

} // namespace

QFuture<QByteArray> encodeJsonBody(const SyncJson &payload, qint64 estimate)
{
    if (estimate >= SyncProtocol::kWorkerThreshold)
        return QtConcurrent::run([copy = payload]() { return encodeNow(copy); });
    try {
        return readyFuture(encodeNow(payload));
    } catch (...) {
        return failedFuture<QByteArray>(std::current_exception());
    }
}
