/*
 * Converts statement rows and row maps into plain record structs. Rows are read through RowReader,
 * which looks columns up by name, so queries may select fewer columns or order them differently.
 * An absent column reads the same as a NULL one, and each record decides on its own default. The
 * statement must already stand on a row, since nothing here steps it.
 */
#include "store/Records.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <QDebug>

#include <cstring>

bool isDefaultNotebookId(const QString &id)
{
    return id == kDefaultNotebookId;
}

bool isConflictTagId(const QString &id)
{
    return id == kConflictTagId;
}

namespace RowReader {

// Compares names exactly, including case, and the first of two equal names wins. An alias given
// with AS is the name that counts.
int columnIndex(const SQLite::Statement &row, const char *name)
{
    const int count = row.getColumnCount();
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(row.getColumnName(i), name) == 0)
            return i;
    }
    return -1;
}

bool hasColumn(const SQLite::Statement &row, const char *name)
{
    return columnIndex(row, name) >= 0;
}

QString text(const SQLite::Statement &row, const char *name)
{
    const int i = columnIndex(row, name);
    if (i < 0 || row.isColumnNull(i))
        return {};
    const auto column = row.getColumn(i);
    // The text is fetched before its size, because fetching may convert the value and the byte
    // count must describe the converted text. Passing the count also keeps text after an embedded
    // NUL.
    const char *data = column.getText();
    const int bytes = column.getBytes();
    return QString::fromUtf8(data, bytes);
}

std::optional<qint64> integer(const SQLite::Statement &row, const char *name)
{
    const int i = columnIndex(row, name);
    // NULL has to be caught here, since SQLite would otherwise hand it back as 0, the same as a
    // stored zero.
    if (i < 0 || row.isColumnNull(i))
        return std::nullopt;
    return row.getColumn(i).getInt64();
}

} // namespace RowReader

namespace {

// A stored 0 passes silently; only an absent value is logged. The column and id serve the message
// alone.
qint64 timeOrZero(std::optional<qint64> value, const char *column, const QString &id)
{
    if (value)
        return *value;
    qDebug().noquote() << QStringLiteral("Note row without %1: %2").arg(QLatin1String(column), id);
    return 0;
}

std::optional<qint64> mapInteger(const QVariantMap &row, const QString &key)
{
    const auto it = row.constFind(key);
    if (it == row.constEnd() || it->isNull() || !it->isValid())
        return std::nullopt;
    // The flag tells a failed conversion from a real 0: "12" gives 12, while "abc" gives no value.
    bool ok = false;
    const qint64 v = it->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace

Note Note::fromRow(const SQLite::Statement &row, QStringList tagNames)
{
    Note n;
    n.id = RowReader::text(row, "id");
    // The presence of the column decides, not its value. A NULL title therefore stays empty and
    // does not fall back to name.
    n.title = RowReader::hasColumn(row, "title") ? RowReader::text(row, "title") : RowReader::text(row, "name");
    n.content = RowReader::text(row, "content");
    n.notebookId = RowReader::text(row, "folder_id");
    // The id must be read before the times, because the debug line for a missing time prints it.
    n.createdAt = timeOrZero(RowReader::integer(row, "created_at"), "created_at", n.id);
    n.updatedAt = timeOrZero(RowReader::integer(row, "updated_at"), "updated_at", n.id);
    n.tagNames = std::move(tagNames);
    return n;
}

Note Note::fromMap(const QVariantMap &row, QStringList tagNames)
{
    Note n;
    n.id = row.value(QStringLiteral("id")).toString();
    n.title = row.contains(QStringLiteral("title")) ? row.value(QStringLiteral("title")).toString()
                                                    : row.value(QStringLiteral("name")).toString();
    n.content = row.value(QStringLiteral("content")).toString();
    n.notebookId = row.value(QStringLiteral("folder_id")).toString();
    n.createdAt = timeOrZero(mapInteger(row, QStringLiteral("created_at")), "created_at", n.id);
    n.updatedAt = timeOrZero(mapInteger(row, QStringLiteral("updated_at")), "updated_at", n.id);
    n.tagNames = std::move(tagNames);
    return n;
}

// Tag names are left out, so a note rebuilt from this map has none unless they are passed to
// fromMap.
QVariantMap Note::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("content"), content},
        {QStringLiteral("folder_id"), notebookId},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
    };
}

// A field is replaced when its optional is set, even to an empty value: a set empty title clears
// the title, an unset one keeps it.
Note Note::copyWith(const NoteChanges &changes) const
{
    Note n = *this;
    if (changes.id)
        n.id = *changes.id;
    if (changes.title)
        n.title = *changes.title;
    if (changes.content)
        n.content = *changes.content;
    if (changes.notebookId)
        n.notebookId = *changes.notebookId;
    if (changes.updatedAt)
        n.updatedAt = *changes.updatedAt;
    if (changes.tagNames)
        n.tagNames = *changes.tagNames;
    return n;
}

Notebook Notebook::fromRow(const SQLite::Statement &row)
{
    Notebook b;
    b.id = RowReader::text(row, "id");
    b.title = RowReader::hasColumn(row, "title") ? RowReader::text(row, "title") : RowReader::text(row, "name");
    b.titlePinyin = RowReader::text(row, "title_pinyin");
    return b;
}

Tag Tag::fromRow(const SQLite::Statement &row)
{
    Tag t;
    t.id = RowReader::text(row, "id");
    t.name = RowReader::text(row, "name");
    t.namePinyin = RowReader::text(row, "name_pinyin");
    // Queries that do not compute the count still give a usable tag, with 0.
    t.noteCount = static_cast<int>(RowReader::integer(row, "diary_count").value_or(0));
    return t;
}

GalleryImage GalleryImage::fromRow(const SQLite::Statement &row)
{
    (void)RowReader::text(row, "resource_id");
    return {RowReader::text(row, "file_path"), RowReader::text(row, "note_id")};
}
