#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace SQLite {
class Statement;
}

// Fixed rows made at every open.
inline const QString kDefaultNotebookId = QStringLiteral("0000000000000001");
inline const QString kDefaultNotebookTitle = QStringLiteral("默认笔记");
inline const QString kConflictTagId = QStringLiteral("0000000000000000");
inline const QString kConflictTagName = QStringLiteral("冲突");

bool isDefaultNotebookId(const QString &id);
bool isConflictTagId(const QString &id);

// Fields a copyWith may replace; unset fields keep their value.
struct NoteChanges
{
    std::optional<QString> id = std::nullopt;
    std::optional<QString> title = std::nullopt;
    std::optional<QString> content = std::nullopt;
    std::optional<QString> notebookId = std::nullopt;
    std::optional<qint64> updatedAt = std::nullopt;
    std::optional<QStringList> tagNames = std::nullopt;
};

// One note. An empty id means the note was never inserted.
struct Note
{
    QString id;
    QString title;
    QString content;      // empty in list queries
    QString notebookId;   // empty when folder_id is NULL
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    QStringList tagNames; // ordered by name_pinyin, then name

    // Reads the current row of a statement by column name: id, title (or name), content,
    // folder_id, created_at, updated_at. A NULL or missing time reads as 0 with a debug line.
    static Note fromRow(const SQLite::Statement &row, QStringList tagNames = {});
    // The same from a row map with those keys (search rows).
    static Note fromMap(const QVariantMap &row, QStringList tagNames = {});
    // id, title, content, folder_id, created_at, updated_at.
    QVariantMap toMap() const;
    // created_at is always kept.
    Note copyWith(const NoteChanges &changes) const;

    bool operator==(const Note &) const = default;
};

struct Notebook
{
    QString id;
    QString title;       // from title, else name
    QString titlePinyin; // empty when NULL

    static Notebook fromRow(const SQLite::Statement &row);
    bool operator==(const Notebook &) const = default;
};

struct Tag
{
    QString id;
    QString name;
    QString namePinyin; // empty when NULL
    int noteCount = 0;  // diary_count, 0 when NULL or absent

    static Tag fromRow(const SQLite::Statement &row);
    bool operator==(const Tag &) const = default;
};

// One image attachment for the gallery; built from resource_id, file_path and note_id.
struct GalleryImage
{
    QString filePath; // relative to the storage root
    QString noteId;   // one note that links it

    static GalleryImage fromRow(const SQLite::Statement &row);
    bool operator==(const GalleryImage &) const = default;
};

// One keyword-search result.
struct SearchHit
{
    Note note; // with content and tag names
    QString context;
    int lineIndex = 0; // 0-based

    bool operator==(const SearchHit &) const = default;
};

// The tags of a set of notes, both lists in name_pinyin, then name order.
struct NoteTagIndex
{
    QMap<QString, QStringList> tagNames;
    QMap<QString, QStringList> tagPinyins;

    bool operator==(const NoteTagIndex &) const = default;
};

// Column helpers over the current row of a statement, by column name.
namespace RowReader {
// Index of the named column, or -1 when the statement has none.
int columnIndex(const SQLite::Statement &row, const char *name);
bool hasColumn(const SQLite::Statement &row, const char *name);
// Text of the column; empty when NULL or absent.
QString text(const SQLite::Statement &row, const char *name);
// Integer of the column, or nullopt when NULL or absent.
std::optional<qint64> integer(const SQLite::Statement &row, const char *name);
} // namespace RowReader
