/*
 * Turns keywords into a coarse SQL LIKE filter, then checks the rows that pass against the full
 * keywords in memory and picks a few lines of context for each hit. On the main path the calling
 * thread steps the query, packs rows into pieces, hands these to the worker pool once the search
 * is no longer small, and delivers results in query order. The database is touched only from the
 * calling thread; workers get rows that own their text. A second path collects the rows as variant
 * maps, matches those and converts the result into hits. Both paths share the query builder, the
 * row reader and the inline limits.
 */
#include "store/NoteSearch.h"

#include "store/NoteSearchMatcher.h"
#include "store/TagNameLookup.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSet>
#include <QStringView>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <string>

namespace {

// These keys are the contract between collectSearchRows, which fills the maps, matchRow, which
// reads them, and searchHitsFromRows. A changed key must change for all of them, since a missing
// one only yields an empty value.
const QString kKeyKeywords = QStringLiteral("keywords");
const QString kKeyRows = QStringLiteral("rows");
const QString kKeyId = QStringLiteral("id");
const QString kKeyTitle = QStringLiteral("title");
const QString kKeyTitlePinyin = QStringLiteral("title_pinyin");
const QString kKeyContent = QStringLiteral("content");
const QString kKeyFolderId = QStringLiteral("folder_id");
const QString kKeyCreatedAt = QStringLiteral("created_at");
const QString kKeyUpdatedAt = QStringLiteral("updated_at");
const QString kKeyTags = QStringLiteral("tags");
const QString kKeyTagPinyins = QStringLiteral("tag_pinyins");
// This key and lineIndex are absent from the matcher's input; matchRow adds them to the rows it
// keeps.
const QString kKeyContext = QStringLiteral("context");
const QString kKeyLineIndex = QStringLiteral("lineIndex");

// Keeps the first occurrence of each value in its place, so [b, a, b] gives [b, a]. The order
// matters where only the first keywords make it into the SQL.
QStringList distinct(const QStringList &values)
{
    QStringList out;
    QSet<QString> seen;
    out.reserve(values.size());
    for (const QString &v : values) {
        if (!seen.contains(v)) {
            seen.insert(v);
            out.append(v);
        }
    }
    return out;
}

std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Copies the text, because SQLite's column memory is only valid until the statement steps again.
// NULL gives a null string, and the explicit byte count keeps text that follows an embedded NUL.
QString columnText(const SQLite::Statement &stmt, int index)
{
    const SQLite::Column column = stmt.getColumn(index);
    if (column.isNull())
        return {};
    return QString::fromUtf8(static_cast<const char *>(column.getBlob()), column.getBytes());
}

// NULL becomes an invalid QVariant rather than 0, so the row maps can tell the two apart;
// matchPiece later flattens it to 0 with toLongLong.
QVariant columnInteger(const SQLite::Statement &stmt, int index)
{
    const SQLite::Column column = stmt.getColumn(index);
    if (column.isNull())
        return {};
    return QVariant::fromValue<qint64>(column.getInt64());
}

// Bytes one code point takes in UTF-8, for the byte budget of a LIKE pattern: U+00E9 takes 2,
// U+4E2D takes 3.
int utf8Length(char32_t cp)
{
    if (cp < 0x80)
        return 1;
    if (cp < 0x800)
        return 2;
    if (cp < 0x10000)
        return 3;
    return 4;
}

// A character LIKE compares byte for byte although a lower-cased comparison could match it.
bool hasCaseVariants(char32_t cp)
{
    // ASCII letters also answer true here, so the caller has to test for cp >= 0x80 first. A
    // Cyrillic letter has variants, a Chinese character has none.
    return QChar::toLower(cp) != cp || QChar::toUpper(cp) != cp || QChar::toCaseFolded(cp) != cp
        || QChar::toTitleCase(cp) != cp;
}

// Counts how many of the (lower-cased) keywords the line contains; marks each one found.
int countKeywords(QStringView line, const QStringList &keywords, QList<bool> &found)
{
    // The result is per line, while found gathers over all lines of the row. Keywords are counted
    // by position, so a repeated keyword counts twice.
    int count = 0;
    for (qsizetype k = 0; k < keywords.size(); ++k) {
        if (line.contains(keywords[k])) {
            ++count;
            found[k] = true;
        }
    }
    return count;
}

bool anyContains(const QStringList &lowered, const QString &keyword)
{
    for (const QString &s : lowered) {
        if (s.contains(keyword))
            return true;
    }
    return false;
}

QStringList lowerAll(const QStringList &values)
{
    QStringList out;
    out.reserve(values.size());
    for (const QString &v : values)
        out.append(v.toLower());
    return out;
}

// Line starts and ends of a text split on "\n" (empty lines included).
QList<QStringView> splitLines(QStringView text)
{
    // The views point into text, whose owner must outlive them. There is at least one line: ""
    // gives one empty line, and "a\n" gives "a" and "".
    QList<QStringView> lines;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            lines.append(text.mid(start));
            break;
        }
        lines.append(text.mid(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

// Expects keywords already lower-cased, as only the row's values are lowered here. Content is
// searched line by line first, which finds the best line and ticks off keywords in one pass; the
// other fields are then searched only for keywords still missing. Since lines are searched singly,
// a keyword with a line break in it cannot be found in the content.
std::optional<SearchRowMatch> matchRowValues(const QString &title, const QString &titlePinyin,
                                             const QStringList &tags, const QStringList &tagPinyins,
                                             const QString &content, const QStringList &keywords)
{
    const QString titleLower = title.toLower();
    const QString titleKeyLower = titlePinyin.toLower();
    const QStringList tagsLower = lowerAll(tags);
    const QStringList tagKeysLower = lowerAll(tagPinyins);
    const QString contentLower = content.toLower();

    const QList<QStringView> lines = splitLines(content);
    QList<QStringView> lowerLines = splitLines(contentLower);
    QStringList lowerCopies; // only when lower-casing changed the line structure
    // Index j must name the same line in both lists, because the best line is found in the lowered
    // text but shown from the original. If the counts differ, each original line is lowered on its
    // own, which restores one lowered line per original line. The views then point into
    // lowerCopies, so that list has to stay alive and unchanged while they are read.
    if (lowerLines.size() != lines.size()) {
        lowerLines.clear();
        for (QStringView line : lines)
            lowerCopies.append(line.toString().toLower());
        for (const QString &l : std::as_const(lowerCopies))
            lowerLines.append(QStringView(l));
    }

    QList<bool> found(keywords.size(), false);
    int bestLine = -1;
    int bestCount = 0;
    for (qsizetype j = 0; j < lowerLines.size(); ++j) {
        const int count = countKeywords(lowerLines[j], keywords, found);
        if (count > bestCount) {
            bestCount = count;
            bestLine = static_cast<int>(j);
        }
    }
    // One keyword found in neither content, title, title key, tag names nor tag keys rejects the
    // whole row. Different keywords may be found in different fields.
    for (qsizetype k = 0; k < keywords.size(); ++k) {
        if (found[k])
            continue;
        const QString &kw = keywords[k];
        if (!titleLower.contains(kw) && !titleKeyLower.contains(kw) && !anyContains(tagsLower, kw)
            && !anyContains(tagKeysLower, kw))
            return std::nullopt;
    }

    SearchRowMatch match{title, 0};
    if (bestLine >= 0) {
        const qsizetype first = std::max(0, bestLine - 1);
        const qsizetype last = std::min<qsizetype>(lines.size() - 1, bestLine + 1);
        QString joined;
        for (qsizetype j = first; j <= last; ++j) {
            if (j > first)
                joined.append(u'\n');
            joined.append(lines[j]);
        }
        // Trimming can remove blank neighbours, so the context need not begin one line above the
        // best one. lineIndex still counts lines of the untrimmed content. When only white space
        // is left, the title stays as context.
        joined = joined.trimmed();
        if (!joined.isEmpty())
            match.context = joined;
        match.lineIndex = bestLine;
    }
    return match;
}

namespace {

std::optional<QVariantMap> matchRow(const QVariantMap &row, const SearchKeywords &keywords)
{
    const std::optional<SearchRowMatch> match =
        matchRowUtf8(row.value(kKeyTitle).toString(), row.value(kKeyTitlePinyin).toString(),
                     row.value(kKeyTags).toStringList(), row.value(kKeyTagPinyins).toStringList(),
                     row.value(kKeyContent).toString().toUtf8(), keywords);
    if (!match)
        return std::nullopt;
    // The kept row carries all its input values on, because searchHitsFromRows builds the note
    // from this same map.
    QVariantMap out = row;
    out.insert(kKeyContext, match->context);
    out.insert(kKeyLineIndex, match->lineIndex);
    return out;
}

// For 3 it gives "?,?,?". For 0 it gives an empty string, so callers only use it with at least one
// value.
QString placeholders(qsizetype count)
{
    QString s;
    s.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            s.append(u',');
        s.append(u'?');
    }
    return s;
}

void bindAll(SQLite::Statement &stmt, const QStringList &values)
{
    // SQLite numbers parameters from 1, so value i goes to placeholder i + 1 and the list must
    // follow the order of the "?" in the text. This bind copies the string, which is needed
    // because utf8 returns a temporary.
    for (qsizetype i = 0; i < values.size(); ++i)
        stmt.bind(static_cast<int>(i + 1), utf8(values[i]));
}

} // namespace

QString escapeLikeKeyword(const QString &keyword)
{
    QString out = keyword;
    // The backslash has to go first: done last, it would also double the backslashes just put
    // before "%" and "_". So "5%" becomes "5\%".
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'%', QStringLiteral("\\%"));
    out.replace(u'_', QStringLiteral("\\_"));
    return out;
}

// Builds the pattern one code point at a time and stops before the first piece that would exceed
// the budget. A cut keyword only makes the filter looser, as the matcher still checks it whole.
// Example: "a_é" gives the pieces "a", "\_" and "_", so the pattern is "%a\__%" and bytes ends at
// 2 + 1 + 2 + 1 = 6.
std::optional<QString> likePatternForKeyword(const QString &keyword, int maxBytes)
{
    QString pattern = QStringLiteral("%");
    int bytes = 2; // the two "%"
    bool literal = false;
    for (char32_t cp : QStringView(keyword).toUcs4()) {
        QString piece;
        int pieceBytes = 0;
        if (cp == U'\\' || cp == U'%' || cp == U'_') {
            piece = QChar(u'\\') + QChar(static_cast<char16_t>(cp));
            pieceBytes = 2;
        } else if (cp >= 0x80 && hasCaseVariants(cp)) {
            // One character of any case; a lower-case form of several characters may match more.
            const char32_t one[1] = {cp};
            // U+0130 lowers to two code points, "i" and a combining dot, and "_" would accept only
            // one, so it becomes "%". Either wildcard takes one byte.
            const bool single = QString::fromUcs4(one, 1).toLower().toUcs4().size() == 1;
            piece = single ? QStringLiteral("_") : QStringLiteral("%");
            pieceBytes = 1;
        } else {
            const char32_t one[1] = {cp};
            piece = QString::fromUcs4(one, 1);
            pieceBytes = utf8Length(cp);
        }
        if (bytes + pieceBytes > maxBytes)
            break;
        // Only a wildcard is a lone "_" or "%" here; a real one from the keyword was escaped and
        // is two units long. A pattern without any literal, such as "%_%", would let nearly every
        // row through at the cost of five more LIKEs, so none is returned.
        if (piece.size() != 1 || (piece != u"_" && piece != u"%"))
            literal = true;
        pattern.append(piece);
        bytes += pieceBytes;
    }
    if (!literal)
        return std::nullopt;
    pattern.append(u'%');
    return pattern;
}

// Each "?" added to the text must be matched at once by its value in binds, since binding goes
// purely by position. At most 1 notebook id, 400 tag ids and 32 * 5 = 160 patterns are bound, 561
// values in all.
SearchQuery buildSearchQuery(const QStringList &keywords, const std::optional<QString> &notebookId,
                             const std::optional<QStringList> &tagIds, int maxPatternBytes)
{
    QStringList patterns;
    for (const QString &kw : distinct(keywords)) {
        // The limit counts patterns, not keywords: one that yields no pattern or a repeated one
        // uses up no place.
        if (patterns.size() >= kSearchMaxSqlKeywords)
            break;
        const std::optional<QString> p = likePatternForKeyword(kw, maxPatternBytes);
        // Different keywords can give the same pattern: "aé" and "aÉ" both become "%a_%", and
        // testing it twice would narrow nothing.
        if (p && !patterns.contains(*p))
            patterns.append(*p);
    }

    SearchQuery query;
    // readSearchRow and searchNotesInPieces read these columns by number, with the joined tag ids
    // as column 7, so a change in their order must be made there too. "WHERE 1=1" lets every
    // filter below start with AND.
    query.sql = QStringLiteral("SELECT d.id, d.title, d.title_pinyin, d.content, d.folder_id, d.created_at,"
                               " d.updated_at, ")
        + TagNameLookup::joinedIdsSql(QStringLiteral("d.id")) + QStringLiteral(" FROM notes d WHERE 1=1");
    if (notebookId) {
        query.sql += QStringLiteral(" AND d.folder_id = ?");
        query.binds.append(*notebookId);
    }
    // No tag list and an empty one mean the same here: no tag filter. Otherwise a note passes when
    // it carries any one of the tags.
    const QStringList tags = tagIds ? distinct(*tagIds) : QStringList();
    if (tags.size() > kSearchIdSliceSize) {
        query.sql += QStringLiteral(" AND d.id IN (SELECT dt.note_id FROM note_tags dt WHERE dt.tag_id IN"
                                    " (SELECT value FROM json_each(?)))");
        query.binds.append(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(tags)).toJson(QJsonDocument::Compact)));
    } else if (!tags.isEmpty()) {
        query.sql += QStringLiteral(" AND d.id IN (SELECT dt.note_id FROM note_tags dt WHERE dt.tag_id IN (")
            + placeholders(tags.size()) + QStringLiteral("))");
        query.binds += tags;
    }
    for (const QString &p : std::as_const(patterns)) {
        query.sql += QStringLiteral(" AND (d.title LIKE ? ESCAPE '\\' OR d.title_pinyin LIKE ? ESCAPE '\\'"
                                    " OR d.content LIKE ? ESCAPE '\\' OR d.id IN (SELECT dt2.note_id FROM note_tags"
                                    " dt2 JOIN tags t ON dt2.tag_id = t.id WHERE t.name LIKE ? ESCAPE '\\' OR"
                                    " t.name_pinyin LIKE ? ESCAPE '\\'))");
        // The same pattern is bound for title, title key, content, tag name and tag key, in the
        // order of the five placeholders above.
        for (int i = 0; i < 5; ++i)
            query.binds.append(p);
    }
    // The rowid settles the order of notes changed at the same time, so the order of the hits is
    // fixed for a given database.
    query.sql += QStringLiteral(" ORDER BY d.updated_at DESC, d.rowid");
    return query;
}

NoteTagIndex getTagsForNotes(SQLite::Database &db, const QStringList &noteIds, int *queries)
{
    // Slices of neighbouring ids read neighbouring index pages; the result does not depend on it.
    QStringList sorted = distinct(noteIds);
    sorted.sort();
    // Maps a note id to its index in sorted, names and keys, so rows of any note can arrive
    // interleaved and still reach the right lists.
    QHash<QString, qsizetype> position;
    position.reserve(sorted.size());
    for (qsizetype i = 0; i < sorted.size(); ++i)
        position.insert(sorted[i], i);
    QList<QStringList> names(sorted.size());
    QList<QStringList> keys(sorted.size());

    int count = 0;
    // 900 distinct ids take three statements, of 400, 400 and 100 ids. An id falls into exactly
    // one slice, so the ORDER BY of a single statement is enough to order all tags of a note.
    for (qsizetype from = 0; from < sorted.size(); from += kSearchIdSliceSize) {
        const QStringList slice = sorted.mid(from, kSearchIdSliceSize);
        const QString sql = QStringLiteral("SELECT dt.note_id AS note_id, t.name AS name, t.name_pinyin AS name_pinyin"
                                           " FROM note_tags dt JOIN tags t ON t.id = dt.tag_id WHERE dt.note_id IN (")
            + placeholders(slice.size()) + QStringLiteral(") ORDER BY t.name_pinyin ASC, t.name ASC");
        SQLite::Statement stmt(db, utf8(sql));
        bindAll(stmt, slice);
        ++count;
        while (stmt.executeStep()) {
            const auto it = position.constFind(columnText(stmt, 0));
            if (it == position.constEnd())
                continue;
            // Both lists grow together, even for a NULL value, so entry n of each belongs to the
            // same tag.
            names[*it].append(columnText(stmt, 1));
            keys[*it].append(columnText(stmt, 2));
        }
    }
    if (queries)
        *queries = count;

    NoteTagIndex index;
    // Notes without tags get an entry too, with empty lists.
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        // Ascending keys: each insert lands at the end.
        index.tagNames.insert(index.tagNames.cend(), sorted[i], names[i]);
        index.tagPinyins.insert(index.tagPinyins.cend(), sorted[i], keys[i]);
    }
    return index;
}

QList<QVariantMap> matchSearchRows(const QVariantMap &input)
{
    // Prepared once for all rows instead of once per row.
    const SearchKeywords keywords = SearchKeywords::prepare(input.value(kKeyKeywords).toStringList());
    const QVariantList rows = input.value(kKeyRows).toList();
    QList<QVariantMap> out;
    for (const QVariant &row : rows) {
        if (std::optional<QVariantMap> hit = matchRow(row.toMap(), keywords))
            out.append(std::move(*hit));
    }
    return out;
}

QList<QVariantMap> matchSearchRowsConcurrently(const QVariantMap &input)
{
    const QVariantList rows = input.value(kKeyRows).toList();
    const QStringList keywords = input.value(kKeyKeywords).toStringList();
    // Four chunks per core even out rows of unequal cost, but never more chunks than rows. With 8
    // cores and 100 rows there are 32 chunks, perChunk is (100 + 31) / 32 = 4, and 25 parts
    // result. Rounding up keeps perChunk at 1 or more when there are rows, without which the loop
    // below would not advance.
    const qsizetype chunks = std::clamp<qsizetype>(QThread::idealThreadCount() * 4, 1, std::max<qsizetype>(1, rows.size()));
    const qsizetype perChunk = (rows.size() + chunks - 1) / std::max<qsizetype>(1, chunks);

    QList<QVariantMap> parts;
    for (qsizetype from = 0; from < rows.size(); from += perChunk) {
        QVariantMap part;
        part.insert(kKeyKeywords, keywords);
        part.insert(kKeyRows, rows.mid(from, perChunk));
        parts.append(part);
    }
    if (parts.isEmpty())
        parts.append(input);

    // blockingMapped returns the results in the order of parts, whichever finishes first, so
    // appending them restores the row order.
    const QList<QList<QVariantMap>> results = QtConcurrent::blockingMapped<QList<QList<QVariantMap>>>(
        parts, [](const QVariantMap &part) { return matchSearchRows(part); });
    QList<QVariantMap> out;
    for (const QList<QVariantMap> &r : results)
        out.append(r);
    return out;
}

bool searchMatchRunsInBackground(qsizetype rows, qint64 contentChars)
{
    // Exactly 8 rows with 65,536 units still run inline. Both counts only grow during a search, so
    // once this is true it stays true.
    return rows > kSearchInlineMaxRows || contentChars > kSearchInlineMaxChars;
}

namespace {

// One row of the note query on its way to the matcher: its text columns in UTF-8, one after the
// other in one buffer (id, title, title key, notebook id, content), decoded by the matcher.
struct PieceRow
{
    QByteArray text;
    // End offsets of the first four parts; the fifth ends with the buffer. For id "n1", title
    // "Ab", an empty key, notebook "f" and content "xyz" they are 2, 4, 4, 5: part(2) is empty and
    // part(4) is bytes 5 to 8.
    qsizetype ends[4] = {};
    QVariant createdAt, updatedAt;
    QStringList tags, tagPinyins;

    QByteArrayView part(int i) const
    {
        const qsizetype from = i == 0 ? 0 : ends[i - 1];
        const qsizetype to = i < 4 ? ends[i] : text.size();
        return QByteArrayView(text).sliced(from, to - from);
    }
    QString id() const { return QString::fromUtf8(part(0)); }
    QString title() const { return QString::fromUtf8(part(1)); }
    QString titlePinyin() const { return QString::fromUtf8(part(2)); }
    QString folderId() const { return QString::fromUtf8(part(3)); }
    // A view into text, valid only while the row lives and its buffer is unchanged.
    QByteArrayView content() const { return part(4); }
};

// The note query of a search, bound and counted in run.
std::unique_ptr<SQLite::Statement> openSearchQuery(SQLite::Database &db, const QStringList &keywords,
                                                   const std::optional<QString> &notebookId,
                                                   const std::optional<QStringList> &tagIds, SearchRunInfo &run)
{
    // The value -1 only reads the connection's limit. SQLite fails a LIKE whose pattern is longer
    // than that, so the smaller of both limits is used.
    const int likeLimit = sqlite3_limit(db.getHandle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    const SearchQuery query = buildSearchQuery(keywords, notebookId, tagIds, std::min(kSearchMaxPatternBytes, likeLimit));
    auto stmt = std::make_unique<SQLite::Statement>(db, utf8(query.sql));
    bindAll(*stmt, query.binds);
    ++run.noteQueries;
    return stmt;
}

// The note columns of the current row (not its tags). Content is counted in UTF-16 units until
// the matcher's place is decided.
PieceRow readSearchRow(const SQLite::Statement &stmt, SearchRunInfo &run)
{
    // Content is column 3 of the query but goes last in the buffer, hence 4 before 3.
    static constexpr int columns[5] = {0, 1, 2, 4, 3}; // id, title, title key, notebook id, content
    QByteArrayView values[5];
    qsizetype total = 0;
    for (int i = 0; i < 5; ++i) {
        const SQLite::Column column = stmt.getColumn(columns[i]);
        // These views point at SQLite's memory and must be copied before the next step. Gathering
        // all five first lets the buffer be allocated once. NULL ends up as an empty part.
        if (!column.isNull())
            values[i] = QByteArrayView(static_cast<const char *>(column.getBlob()), column.getBytes());
        total += values[i].size();
    }
    PieceRow r;
    r.text.reserve(total);
    for (int i = 0; i < 5; ++i) {
        r.text.append(values[i]);
        if (i < 4)
            r.ends[i] = r.text.size();
    }
    r.createdAt = columnInteger(stmt, 5);
    r.updatedAt = columnInteger(stmt, 6);
    // Tested before this row is added, so the row that crosses the limit is still counted and
    // later ones are not. With rows of 10,000 units the count stops at 70,000 after the seventh,
    // which saves walking the content of the rest.
    if (!searchMatchRunsInBackground(run.rowsScanned, run.charsScanned))
        run.charsScanned += utf16Length(r.content());
    ++run.rowsScanned;
    return r;
}

} // namespace

// Reads all rows before asking for tags, so that the tags of many notes come from a few sliced
// queries. Without keywords no query runs and the input has an empty row list.
QVariantMap collectSearchRows(SQLite::Database &db, const QStringList &keywords,
                              const std::optional<QString> &notebookId, const std::optional<QStringList> &tagIds,
                              SearchRunInfo *info)
{
    SearchRunInfo run;
    QList<PieceRow> found;
    if (!keywords.isEmpty()) {
        const std::unique_ptr<SQLite::Statement> stmt = openSearchQuery(db, keywords, notebookId, tagIds, run);
        while (stmt->executeStep())
            found.append(readSearchRow(*stmt, run));
    }

    QVariantList rows;
    if (!found.isEmpty()) {
        QStringList ids;
        ids.reserve(found.size());
        for (const PieceRow &r : std::as_const(found))
            ids.append(r.id());
        const NoteTagIndex tags = getTagsForNotes(db, ids, &run.tagQueries);
        rows.reserve(found.size());
        for (PieceRow &r : found) {
            QVariantMap row;
            const QString id = r.id();
            row.insert(kKeyTags, tags.tagNames.value(id));
            row.insert(kKeyTagPinyins, tags.tagPinyins.value(id));
            row.insert(kKeyId, id);
            row.insert(kKeyTitle, r.title());
            row.insert(kKeyTitlePinyin, r.titlePinyin());
            row.insert(kKeyContent, QString::fromUtf8(r.content()));
            row.insert(kKeyFolderId, r.folderId());
            row.insert(kKeyCreatedAt, std::move(r.createdAt));
            row.insert(kKeyUpdatedAt, std::move(r.updatedAt));
            rows.append(std::move(row));
        }
    }
    run.rowsScanned = rows.size();
    // Only reports where the matcher belongs; the matching itself is left to the caller.
    run.matchedInBackground = searchMatchRunsInBackground(run.rowsScanned, run.charsScanned);
    if (info)
        *info = run;
    QVariantMap input;
    input.insert(kKeyKeywords, keywords);
    input.insert(kKeyRows, rows);
    return input;
}

// Expects the matcher's output, since context and lineIndex do not exist in its input rows.
QList<SearchHit> searchHitsFromRows(const QList<QVariantMap> &matched)
{
    QList<SearchHit> hits;
    hits.reserve(matched.size());
    for (const QVariantMap &m : matched) {
        SearchHit hit;
        hit.note = Note::fromMap(m, m.value(kKeyTags).toStringList());
        hit.context = m.value(kKeyContext).toString();
        hit.lineIndex = m.value(kKeyLineIndex).toInt();
        hits.append(std::move(hit));
    }
    return hits;
}

namespace {

// Works on its arguments alone, so the same function serves the workers and the calling thread.
// Hits keep the order of the rows, and the note's content is left unset.
QList<SearchHit> matchPiece(const QList<PieceRow> &rows, const SearchKeywords &keywords)
{
    QList<SearchHit> hits;
    for (const PieceRow &row : rows) {
        const QString title = row.title();
        std::optional<SearchRowMatch> match =
            matchRowUtf8(title, row.titlePinyin(), row.tags, row.tagPinyins, row.content(), keywords);
        if (!match)
            continue;
        SearchHit hit;
        hit.note.id = row.id();
        hit.note.title = title;
        hit.note.notebookId = row.folderId();
        hit.note.createdAt = row.createdAt.toLongLong();
        hit.note.updatedAt = row.updatedAt.toLongLong();
        hit.note.tagNames = row.tags;
        hit.context = std::move(match->context);
        hit.lineIndex = match->lineIndex;
        hits.append(std::move(hit));
    }
    return hits;
}

// Rows handed to one worker: few at first, so that the first hits show early.
constexpr qsizetype kFirstPieceRows = 24;
constexpr qsizetype kPieceRows = 256;
// Compared with the content's size in bytes, so a single note of 512 KiB fills a piece by itself.
constexpr qint64 kPieceChars = 512 * 1024;
// Pieces on the workers at once; bounds the content held while the query goes on.
constexpr qsizetype kPiecesInFlight = 8;
// A piece is handed on after this long even when it is not full.
constexpr qint64 kPieceFlushMs = 25;

} // namespace

// The calling thread steps the query, resolves tags and calls deliver; only matchPiece runs
// elsewhere. Deliver therefore needs no locking, but a slow one holds up the query.
void searchNotesInPieces(SQLite::Database &db, const QStringList &keywords, const std::optional<QString> &notebookId,
                         const std::optional<QStringList> &tagIds, TagNameLookup &tags,
                         const std::function<bool(QList<SearchHit> &&)> &deliver, SearchRunInfo *info)
{
    SearchRunInfo run;
    // Fills info on every way out, including the return without keywords and a stop by deliver.
    const auto finish = qScopeGuard([&] {
        if (info)
            *info = run;
    });
    if (keywords.isEmpty())
        return;
    const SearchKeywords lowered = SearchKeywords::prepare(keywords);
    const std::unique_ptr<SQLite::Statement> query = openSearchQuery(db, keywords, notebookId, tagIds, run);
    SQLite::Statement &stmt = *query;

    // Oldest piece first. Results are only taken from the front, which keeps the hits in query
    // order.
    std::deque<QFuture<QList<SearchHit>>> working;
    QList<PieceRow> piece;
    qint64 pieceChars = 0;
    qsizetype pieceLimit = kFirstPieceRows;
    QElapsedTimer sinceHandOn;
    sinceHandOn.start();

    const auto handOn = [&](QList<SearchHit> &&hits) {
        // A piece without hits is neither delivered nor counted, and does not stop the search.
        if (hits.isEmpty())
            return true;
        ++run.pieces;
        return deliver(std::move(hits));
    };
    // Hands on what the workers finished, in order; with wait, everything.
    const auto collect = [&](bool wait) {
        // Without wait, it blocks only when eight pieces are out, and then on the oldest, so at
        // most seven remain afterwards. A later piece that finishes early waits its turn behind
        // the front.
        while (!working.empty()
               && (wait || working.front().isFinished() || qsizetype(working.size()) >= kPiecesInFlight)) {
            QList<SearchHit> hits = working.front().result();
            working.pop_front();
            if (!handOn(std::move(hits)))
                return false;
        }
        return true;
    };
    const auto dispatch = [&] {
        run.matchedInBackground = true;
        // The rows move into the task, which then owns them, and the keywords are copied.
        // Afterwards piece is set to a fresh list and its counters restart; the row limit rises
        // from 24 to 256 after the first piece.
        working.push_back(QtConcurrent::run(matchPiece, std::move(piece), lowered));
        piece = {};
        pieceChars = 0;
        pieceLimit = kPieceRows;
        sinceHandOn.restart();
    };

    while (stmt.executeStep()) {
        PieceRow r = readSearchRow(stmt, run);
        // Done here because the lookup uses the connection. A NULL leaves both tag lists empty.
        if (!stmt.isColumnNull(7))
            tags.resolve(db, columnText(stmt, 7), &r.tags, &r.tagPinyins);
        // A piece can go out for its rows, its bytes or its age. The age is only looked at when a
        // row arrives, so a long step of the query delays the flush.
        pieceChars += r.content().size(); // bytes
        piece.append(std::move(r));
        // Small searches stay on this thread: nothing goes to a worker until they are passed.
        if (searchMatchRunsInBackground(run.rowsScanned, run.charsScanned)
            && (piece.size() >= pieceLimit || pieceChars >= kPieceChars || sinceHandOn.elapsed() >= kPieceFlushMs))
            dispatch();
        // Called after every row, so finished hits go out while the next piece is still filling.
        // On a stop, results still on the workers are dropped.
        if (!collect(false))
            return;
    }
    if (!piece.isEmpty()) {
        // Five short notes never reach a worker: they are matched here and delivered at once.
        // After a larger search this sends off the last, partly filled piece.
        if (searchMatchRunsInBackground(run.rowsScanned, run.charsScanned))
            dispatch();
        else if (!handOn(matchPiece(piece, lowered)))
            return;
    }
    // Waits for all remaining pieces. The result is not needed, as nothing is left to stop.
    collect(true);
}

QList<SearchHit> searchNotes(SQLite::Database &db, const QStringList &keywords,
                             const std::optional<QString> &notebookId, const std::optional<QStringList> &tagIds,
                             SearchRunInfo *info)
{
    // A fresh lookup for this call only. Hits arrive on this thread before searchNotesInPieces
    // returns, so the lambda can append to the local list by reference.
    TagNameLookup tags;
    QList<SearchHit> out;
    searchNotesInPieces(
        db, keywords, notebookId, tagIds, tags,
        [&out](QList<SearchHit> &&hits) {
            out.append(std::move(hits));
            return true;
        },
        info);
    return out;
}
