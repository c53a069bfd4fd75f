#pragma once

#include <QList>
#include <QString>

// Link targets of a Markdown text. All offsets count UTF-16 code units.

// One link target found in the text: the characters [start, end) exactly as
// written (escapes kept, not trimmed, possibly empty).
struct LinkOccurrence {
    qsizetype start = 0;
    qsizetype end = 0;
    QString target;
    // A footnote definition ("[^label]: text"): its target is prose, never a file.
    bool footnote = false;

    bool operator==(const LinkOccurrence &) const = default;
};

// One distinct local target: raw is the target trimmed, decoded is raw with
// its percent escapes decoded (raw itself when it cannot be decoded).
struct LinkReference {
    QString raw;
    QString decoded;

    bool operator==(const LinkReference &) const = default;
};

// Every link target of the text (inline links and images, reference
// definitions, src of HTML images; code skipped), sorted by start offset.
QList<LinkOccurrence> findLinkOccurrences(const QString &text);

// The distinct local targets, in the order of their first occurrence.
QList<LinkReference> findLinkReferences(const QString &text);

// The distinct local targets that may name files: those of footnote definitions left out.
QList<LinkReference> findFileLinkReferences(const QString &text);

// Percent-decodes the target as UTF-8, leaving "+" alone. Returns the target
// unchanged when it holds a character above U+007F, a "%" not followed by two
// hex digits, or bytes that are not valid UTF-8.
QString decodeLinkTarget(const QString &target);

// True for targets starting with "//" or "#", or with a scheme of two or more
// characters followed by ":" (a one-letter drive prefix stays local).
bool isNonLocalTarget(const QString &target);
