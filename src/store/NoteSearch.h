#pragma once

#include "store/Records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace SQLite {
class Database;
}

// Ids bound per statement, tag lookups and tag filter alike.
inline constexpr qsizetype kSearchIdSliceSize = 400;
// The matcher runs inline up to this many rows and this many UTF-16 units of content.
inline constexpr qsizetype kSearchInlineMaxRows = 8;
inline constexpr qint64 kSearchInlineMaxChars = 65536;
// The SQL prefilter uses at most this many distinct keywords and this many bytes of LIKE
// pattern per keyword; the matcher always checks every keyword in full.
inline constexpr qsizetype kSearchMaxSqlKeywords = 32;
inline constexpr int kSearchMaxPatternBytes = 4096;

// The note query of a search: SQL text with "?" placeholders and the values to bind, in order.
struct SearchQuery
{
    QString sql;
    QStringList binds;
};

// The context of a matched row and the index of its best line.
struct SearchRowMatch
{
    QString context;
    int lineIndex = 0;
};

class TagNameLookup;

// What one searchNotes call did (for tests and benchmarks).
struct SearchRunInfo
{
    int noteQueries = 0;
    int tagQueries = 0; // per-note tag queries (the row path of collectSearchRows only)
    qsizetype rowsScanned = 0;
    qint64 charsScanned = 0; // UTF-16 units of content, until the matcher's place was decided
    bool matchedInBackground = false;
    int pieces = 0; // results handed on by searchNotesInPieces
};

// Keyword search over all notes, or one notebook, optionally limited to notes carrying any of
// the given tags. Every keyword must occur (title, title key, content, a tag name or tag key),
// without regard to case. Hits come newest change first.
QList<SearchHit> searchNotes(SQLite::Database &db, const QStringList &keywords,
                             const std::optional<QString> &notebookId = std::nullopt,
                             const std::optional<QStringList> &tagIds = std::nullopt,
                             SearchRunInfo *info = nullptr);

// searchNotes handing its hits on as they are found, in pieces, in the same order as the whole:
// the note query walks the notes newest change first, the matcher runs on worker threads (inline
// for a search small enough, as for the row path) and no row's content outlives its match. Hits
// carry no content. Tag names come from tags. Stops when deliver returns false.
void searchNotesInPieces(SQLite::Database &db, const QStringList &keywords, const std::optional<QString> &notebookId,
                         const std::optional<QStringList> &tagIds, TagNameLookup &tags,
                         const std::function<bool(QList<SearchHit> &&)> &deliver, SearchRunInfo *info = nullptr);

// The matcher of one row: nullopt when a keyword (lower-cased) occurs nowhere.
std::optional<SearchRowMatch> matchRowValues(const QString &title, const QString &titlePinyin,
                                             const QStringList &tags, const QStringList &tagPinyins,
                                             const QString &content, const QStringList &keywords);

// The row path of searchNotes (reference and tests), so that the matcher can run off the database thread: the rows
// that pass the SQL filter, with their tags, as the matcher's input (info says whether the
// matcher belongs on workers); and the hits made from the matcher's output.
QVariantMap collectSearchRows(SQLite::Database &db, const QStringList &keywords,
                              const std::optional<QString> &notebookId = std::nullopt,
                              const std::optional<QStringList> &tagIds = std::nullopt,
                              SearchRunInfo *info = nullptr);
QList<SearchHit> searchHitsFromRows(const QList<QVariantMap> &matched);

// The tags of the given notes, both lists in name_pinyin, then name order; ids in slices of 400.
NoteTagIndex getTagsForNotes(SQLite::Database &db, const QStringList &noteIds, int *queries = nullptr);

// Pure matcher. Input keys: "keywords" (QStringList), "rows" (list of row maps with id, title,
// title_pinyin, content, folder_id, created_at, updated_at, tags, tag_pinyins). Returns the
// kept rows in order, each with "context" (best line with one line around it) and "lineIndex".
QList<QVariantMap> matchSearchRows(const QVariantMap &input);
// The same on worker threads, rows split into chunks; the result equals matchSearchRows.
QList<QVariantMap> matchSearchRowsConcurrently(const QVariantMap &input);
// True when the matcher goes to workers: more than 8 rows or more than 65,536 units of content.
bool searchMatchRunsInBackground(qsizetype rows, qint64 contentChars);

// "\" -> "\\", then "%" -> "\%", then "_" -> "\_".
QString escapeLikeKeyword(const QString &keyword);
// The LIKE argument for one keyword ("%...%", escaped), cut at a code point boundary so that it
// stays within maxBytes of UTF-8. Non-ASCII letters with case variants become "_" (one
// character) since LIKE folds only ASCII; nullopt when nothing literal is left to narrow by.
std::optional<QString> likePatternForKeyword(const QString &keyword, int maxBytes = kSearchMaxPatternBytes);
// The note query of a search, newest change first (ties in row order). Its columns: id, title,
// title_pinyin, content, folder_id, created_at, updated_at and the joined tag ids. More distinct
// tag ids than one slice are bound as one JSON array.
SearchQuery buildSearchQuery(const QStringList &keywords, const std::optional<QString> &notebookId,
                             const std::optional<QStringList> &tagIds, int maxPatternBytes = kSearchMaxPatternBytes);
