#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct SearchRowMatch;

// The keywords of one search, prepared once for matching many notes.
struct SearchKeywords
{
    // Lower-cased, for titles, title keys and tag names.
    QStringList lowered;
    // The same in UTF-8.
    std::vector<QByteArray> utf8;
    // Every lowered keyword is made of ASCII and of characters without case variants, so that a
    // content can be matched in its UTF-8 bytes with ASCII letters folded.
    bool bytewise = false;

    // keywords as typed (lowered here).
    static SearchKeywords prepare(const QStringList &keywords);
};

// The matcher of one row over its content in UTF-8: the same result as matchRowValues on the
// decoded content, decoding only the context lines (or the whole content when a keyword or a
// character of the content needs full lower-casing).
std::optional<SearchRowMatch> matchRowUtf8(const QString &title, const QString &titlePinyin, const QStringList &tags,
                                           const QStringList &tagPinyins, QByteArrayView content,
                                           const SearchKeywords &keywords);

// The number of UTF-16 code units of a UTF-8 text.
qint64 utf16Length(QByteArrayView utf8);
