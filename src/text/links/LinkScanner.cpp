/*
 * Turns the targets that LinkScan finds into distinct local references. The text is scanned once,
 * each target is trimmed, those with a scheme, "//" or "#" in front are dropped, duplicates are
 * skipped and the rest are percent-decoded. Decoding is all or nothing: input it cannot take comes
 * back unchanged.
 */
#include "text/links/LinkScanner.h"

#include "text/links/LinkScan.h"

#include <QByteArray>
#include <QSet>

namespace {

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const QByteArray &bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        qsizetype length = 0;
        // Bounds for the second byte, which four lead bytes narrow: E0 and F0 rule out overlong
        // forms, ED the surrogates and F4 values above U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // Must come before the reads below, so that a sequence cut short is rejected and not read
        // past its end.
        if (i + length > n)
            return false;
        if (b[i + 1] < low || b[i + 1] > high)
            return false;
        for (qsizetype k = 2; k < length; ++k) {
            if (b[i + k] < 0x80 || b[i + k] > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

bool isSchemeChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || c == u'+' || c == u'.' || c == u'-';
}

} // namespace

QList<LinkOccurrence> findLinkOccurrences(const QString &text)
{
    return LinkScan(text).occurrences();
}

namespace {

QList<LinkReference> referencesIn(const QString &text, bool withFootnotes)
{
    QList<LinkReference> references;
    QSet<QString> seen;
    for (const LinkOccurrence &occurrence : findLinkOccurrences(text)) {
        if (occurrence.footnote && !withFootnotes)
            continue;
        // Duplicates are judged on the trimmed text, not the decoded one, so "a%20b" and "a b"
        // stay two references.
        const QString raw = occurrence.target.trimmed();
        if (raw.isEmpty() || isNonLocalTarget(raw) || seen.contains(raw))
            continue;
        seen.insert(raw);
        references.append(LinkReference{raw, decodeLinkTarget(raw)});
    }
    return references;
}

} // namespace

QList<LinkReference> findLinkReferences(const QString &text)
{
    return referencesIn(text, true);
}

QList<LinkReference> findFileLinkReferences(const QString &text)
{
    return referencesIn(text, false);
}

QString decodeLinkTarget(const QString &target)
{
    QByteArray bytes;
    bytes.reserve(target.size());
    const qsizetype n = target.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = target.at(i).unicode();
        if (c > 0x7F)
            return target;
        if (c != u'%') {
            bytes.append(char(c));
            continue;
        }
        // A "%" needs two characters after it; "%4" at the end returns the target as it is.
        if (i + 2 >= n)
            return target;
        const int high = hexValue(target.at(i + 1).unicode());
        const int low = hexValue(target.at(i + 2).unicode());
        if (high < 0 || low < 0)
            return target;
        // For "%20" this is 2 * 16 + 0 = 32, a blank.
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    // fromUtf8 would replace malformed bytes with U+FFFD, so they are checked first.
    if (!isValidUtf8(bytes))
        return target;
    return QString::fromUtf8(bytes);
}

bool isNonLocalTarget(const QString &target)
{
    if (target.startsWith(u"//") || target.startsWith(u'#'))
        return true;
    const qsizetype n = target.size();
    if (n == 0)
        return false;
    const char16_t first = target.at(0).unicode();
    if (!((first >= u'a' && first <= u'z') || (first >= u'A' && first <= u'Z')))
        return false;
    qsizetype i = 1;
    while (i < n && isSchemeChar(target.at(i).unicode()))
        ++i;
    // The length test keeps "C:/x" local, since i stops at 1, while "http:" stops at 4 and counts
    // as a scheme.
    return i >= 2 && i < n && target.at(i) == u':';
}
