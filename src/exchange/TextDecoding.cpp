/*
 * Finds the encoding of a text file from its bytes and decodes it. readTextFileAutoDetect loads
 * the file and decodeTextBytes tries the encodings in a fixed order, marks first, taking the first
 * that fits.
 */
#include "exchange/TextDecoding.h"

#include "exchange/ExchangeExceptions.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// Stateless makes a sequence cut off at the end count as an error. hasError is valid only after
// the text has been built. An encoding Qt does not offer also gives nullopt.
std::optional<QString> decodeStrict(const char *encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The GBK decoder maps bytes that GBK leaves undefined (0xFF, the user-defined ranges) to private
// use characters without an error; such a text is not taken as GBK.
bool hasPrivateUse(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF)
            return true;
    }
    return false;
}

} // namespace

// Expects the two mark bytes to be present. FF FE 41 00 gives 0x0041, "A". The casts to unsigned
// keep bytes from 0x80 up from turning negative.
QString decodeUtf16Bytes(const QByteArray &bytes, bool littleEndian)
{
    QString out;
    out.reserve((bytes.size() - 2) / 2);
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        out.append(QChar(littleEndian ? char16_t((second << 8) | first) : char16_t((first << 8) | second)));
    }
    return out;
}

QString decodeTextBytes(const QByteArray &bytes, bool *replaced)
{
    if (replaced)
        *replaced = false;
    if (bytes.isEmpty())
        return QString();
    if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.size() >= 2 && bytes.startsWith("\xFF\xFE"))
        return decodeUtf16Bytes(bytes, true);
    if (bytes.size() >= 2 && bytes.startsWith("\xFE\xFF"))
        return decodeUtf16Bytes(bytes, false);
    // UTF-8 goes before GBK because its rules are stricter. The GBK bytes D6 D0 fail here, as D0
    // cannot follow D6 in UTF-8, and then decode as "中".
    if (std::optional<QString> utf8 = decodeStrict("UTF-8", bytes))
        return *utf8;
    if (std::optional<QString> gbk = decodeStrict("GBK", bytes); gbk && !hasPrivateUse(*gbk))
        return *gbk;
    if (replaced)
        *replaced = true;
    return QString::fromUtf8(bytes);
}

QString readTextFileAutoDetect(const QString &file, bool *replaced)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw ImportException(QStringLiteral("无法读取 ") + file + QStringLiteral("：") + in.errorString());
    const QByteArray bytes = in.readAll();
    // readAll returns what it got even after an error, so a partial read shows only here.
    if (in.error() != QFileDevice::NoError)
        throw ImportException(QStringLiteral("无法读取 ") + file + QStringLiteral("：") + in.errorString());
    return decodeTextBytes(bytes, replaced);
}
