/*
 * Reads and writes notes together with their tag links, resource links and sync state. List reads
 * fetch the note rows and the tag names in separate queries and join them in memory by note id.
 * Writes that touch several tables run inside a WriteScope and commit as their last step.
 * createNote and updateNote write the note row first and then go through setNoteTags, which
 * compares the stored links with the wanted names and leaves tombstones for removed ones. An edit
 * marks a note as changed unless it was never pushed.
 */
#include "store/NoteRepository.h"

#include "store/Clock.h"
#include "store/Ids.h"
#include "store/Pinyin.h"
#include "store/ResourceRepository.h"
#include "store/SqlSupport.h"
#include "store/SyncState.h"
#include "store/TagRepository.h"
#include "store/Tombstones.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <QSet>

namespace {

// The id comes last to settle ties, so notes with equal times keep a fixed order.
const QString kDefaultOrderBy = QStringLiteral("updated_at DESC, created_at DESC, id DESC");

// Lets a note without a notebook go to bindValues as an invalid QVariant rather than as empty
// text.
QVariant nullableText(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Has to match the SQL: one value when the statement has the folder_id placeholder, none when it
// was left out.
QVariantList notebookArgs(const std::optional<QString> &notebookId)
{
    return notebookId ? QVariantList{*notebookId} : QVariantList{};
}

bool noteExists(SQLite::Database &db, const QString &noteId)
{
    SQLite::Statement query(db, "SELECT 1 FROM notes WHERE id = ? LIMIT 1");
    bindText(query, 1, noteId);
    return query.executeStep();
}

} // namespace

// Builds the ORDER BY list from a clause of the form "field DIRECTION". "name DESC" gives
// title_pinyin DESC, title DESC, updated_at DESC, id DESC. A clause without a blank, such as
// "title", has no field and gets the default order.
QString noteOrderBy(const QString &sortClause)
{
    // Only an exact upper-case " DESC" at the end means descending; "title desc" sorts ascending.
    const QString d = sortClause.endsWith(QLatin1String(" DESC")) ? QStringLiteral("DESC") : QStringLiteral("ASC");
    const qsizetype blank = sortClause.indexOf(QLatin1Char(' '));
    const QString field = blank < 0 ? QString() : sortClause.left(blank);
    // Only these fields and the two directions ever reach the statement.
    if (field == QLatin1String("name"))
        return QStringLiteral("title_pinyin ") + d + QStringLiteral(", title ") + d
               + QStringLiteral(", updated_at DESC, id DESC");
    if (field == QLatin1String("updated_at"))
        return QStringLiteral("updated_at ") + d + QStringLiteral(", created_at ") + d + QStringLiteral(", id ") + d;
    if (field == QLatin1String("created_at"))
        return QStringLiteral("created_at ") + d + QStringLiteral(", updated_at ") + d + QStringLiteral(", id ") + d;
    if (field == QLatin1String("title") || field == QLatin1String("title_pinyin"))
        return field + QLatin1Char(' ') + d + QStringLiteral(", id ") + d;
    if (field == QLatin1String("id"))
        return QStringLiteral("id ") + d;
    return kDefaultOrderBy;
}

// Lists notes without their content, which the SELECT leaves out. All tag names come from a single
// second query instead of one query per note.
QList<Note> NoteRepository::getNotes(const std::optional<QString> &notebookId, const QString &sortClause)
{
    QString sql = QStringLiteral("SELECT id, title, folder_id, created_at, updated_at FROM notes");
    if (notebookId)
        sql += QStringLiteral(" WHERE folder_id = ?");
    sql += QStringLiteral(" ORDER BY ") + noteOrderBy(sortClause);
    SQLite::Statement query(m_db, sql.toStdString());
    bindValues(query, notebookArgs(notebookId));
    const QHash<QString, QStringList> tags = getTagNamesByNote(notebookId);
    QList<Note> out;
    while (query.executeStep()) {
        Note note = Note::fromRow(query);
        // A note without tags has no entry in the hash, and value() then gives an empty list.
        note.tagNames = tags.value(note.id);
        out.append(std::move(note));
    }
    return out;
}

QHash<QString, QStringList> NoteRepository::getTagNamesByNote(const std::optional<QString> &notebookId)
{
    QString sql = QStringLiteral("SELECT dt.note_id AS note_id, t.name AS name FROM note_tags dt "
                                 "JOIN tags t ON dt.tag_id = t.id");
    if (notebookId)
        sql += QStringLiteral(" JOIN notes n ON n.id = dt.note_id WHERE n.folder_id = ?");
    // Rows are appended as they arrive, so this order also becomes the order of names within each
    // note's list.
    sql += QStringLiteral(" ORDER BY t.name_pinyin ASC, t.name ASC");
    SQLite::Statement query(m_db, sql.toStdString());
    bindValues(query, notebookArgs(notebookId));
    QHash<QString, QStringList> out;
    while (query.executeStep())
        out[columnText(query, 0)].append(columnText(query, 1));
    return out;
}

std::optional<Note> NoteRepository::getNote(const QString &id)
{
    SQLite::Statement query(m_db, "SELECT * FROM notes WHERE id = ?");
    bindText(query, 1, id);
    if (!query.executeStep())
        return std::nullopt;
    return Note::fromRow(query, getNoteTagNames(id));
}

QStringList NoteRepository::getNoteTagNames(const QString &noteId)
{
    SQLite::Statement query(m_db, "SELECT t.name FROM tags t JOIN note_tags dt ON t.id = dt.tag_id "
                                  "WHERE dt.note_id = ? ORDER BY t.name_pinyin ASC, t.name ASC");
    bindText(query, 1, noteId);
    QStringList out;
    while (query.executeStep())
        out.append(columnText(query, 0));
    return out;
}

std::optional<Note> NoteRepository::findNoteByTitle(const QString &notebookId, const QString &title)
{
    // Titles can repeat within a notebook, and without an ORDER BY it is not defined which of the
    // matches is returned.
    SQLite::Statement query(m_db, "SELECT * FROM notes WHERE folder_id = ? AND title = ? LIMIT 1");
    bindValues(query, {notebookId, title});
    if (!query.executeStep())
        return std::nullopt;
    Note note = Note::fromRow(query);
    note.tagNames = getNoteTagNames(note.id);
    return note;
}

QString NoteRepository::createNote(const Note &note)
{
    // An id supplied by the caller is kept; only an empty one is replaced by a new id.
    const QString id = note.id.isEmpty() ? newId() : note.id;
    WriteScope scope(m_db);
    SQLite::Statement insert(m_db, stateSql<"INSERT INTO notes (id, title, title_pinyin, content, folder_id, "
                                            "sync_state, created_at, updated_at) VALUES (?, ?, ?, ?, ?, {neverPushed}, "
                                            "?, ?)">());
    bindValues(insert, {id, note.title, pinyinSortKey(note.title), note.content, nullableText(note.notebookId),
                        note.createdAt, note.updatedAt});
    insert.exec();
    // Must follow the insert, because setNoteTags does nothing for a note that has no row yet. An
    // empty list can be skipped here, as updateNote cannot do: there it has to remove the old
    // links.
    if (!note.tagNames.isEmpty())
        setNoteTags(id, note.tagNames);
    ::rebuildNoteResources(m_db, id, note.content);
    scope.commit();
    return id;
}

bool NoteRepository::updateNote(const Note &note)
{
    if (note.id.isEmpty())
        return false;
    WriteScope scope(m_db);
    // A note the server has never received stays neverPushed however often it is edited; any other
    // state becomes changed. renameNote and moveNoteToNotebook use the same rule.
    SQLite::Statement update(m_db, stateSql<"UPDATE notes SET title = ?, title_pinyin = ?, content = ?, folder_id = ?, "
                                            "updated_at = ?, sync_state = CASE WHEN sync_state = {neverPushed} THEN "
                                            "{neverPushed} ELSE {changed} END WHERE id = ?">());
    bindValues(update, {note.title, pinyinSortKey(note.title), note.content, nullableText(note.notebookId),
                        note.updatedAt, note.id});
    // exec() returns the number of rows changed, so 0 means that no note has this id.
    if (update.exec() == 0)
        return false; // no such note: no tags, no links
    setNoteTags(note.id, note.tagNames);
    ::rebuildNoteResources(m_db, note.id, note.content);
    scope.commit();
    return true;
}

void NoteRepository::renameNote(const QString &noteId, const QString &title)
{
    SQLite::Statement update(m_db, stateSql<"UPDATE notes SET title = ?, title_pinyin = ?, updated_at = ?, "
                                            "sync_state = CASE WHEN sync_state = {neverPushed} THEN {neverPushed} "
                                            "ELSE {changed} END WHERE id = ?">());
    bindValues(update, {title, pinyinSortKey(title), nowMs(), noteId});
    update.exec();
}

void NoteRepository::moveNoteToNotebook(const QString &noteId, const QString &notebookId)
{
    SQLite::Statement update(m_db, stateSql<"UPDATE notes SET folder_id = ?, updated_at = ?, "
                                            "sync_state = CASE WHEN sync_state = {neverPushed} THEN {neverPushed} "
                                            "ELSE {changed} END WHERE id = ?">());
    bindValues(update, {notebookId, nowMs(), noteId});
    update.exec();
}

// The tombstone and the held links are written while the note and its link rows still exist. The
// link rows are then deleted before the note itself, and the commit covers all of it.
void NoteRepository::deleteNote(const QString &noteId)
{
    WriteScope scope(m_db);
    // The server keeps the note's links until it accepts the deletion.
    if (writeTombstone(m_db, QStringLiteral("note"), noteId, QStringLiteral("notes")))
        holdLinks(m_db, LinkOwner::note, noteId);
    for (const char *sql : {"DELETE FROM note_tags WHERE note_id = ?", "DELETE FROM note_resources WHERE note_id = ?",
                            "DELETE FROM notes WHERE id = ?"}) {
        SQLite::Statement del(m_db, sql);
        bindText(del, 1, noteId);
        del.exec();
    }
    scope.commit();
}

QList<Note> NoteRepository::getRandomNotes(const std::optional<QString> &notebookId, const QStringList &tagIds)
{
    // WHERE 1=1 lets each optional filter be added as another AND. Values must be added to args in
    // the order of their placeholders: notebook, tags, then the limit.
    QString sql = QStringLiteral("SELECT d.id, d.title, d.folder_id, d.created_at, d.updated_at FROM notes d WHERE 1=1");
    QVariantList args;
    if (notebookId) {
        sql += QStringLiteral(" AND d.folder_id = ?");
        args.append(*notebookId);
    }
    appendAllTagsFilter(sql, args, QStringLiteral("d.id"), tagIds);
    sql += QStringLiteral(" ORDER BY RANDOM() LIMIT ?");
    args.append(qint64(kRandomNoteLimit));

    SQLite::Statement query(m_db, sql.toStdString());
    bindValues(query, args);
    QList<Note> out;
    while (query.executeStep())
        out.append(Note::fromRow(query));
    if (out.isEmpty())
        return out;
    // Reads the tags of the whole notebook, or of all notes when none is given, not just those of
    // the notes picked. The early return above spares this query when nothing matched.
    const QHash<QString, QStringList> tags = getTagNamesByNote(notebookId);
    for (Note &note : out)
        note.tagNames = tags.value(note.id);
    return out;
}

// Makes the note's links match tagNames by writing only the differences. With links a and b and
// wanted names b and c, a gets a tombstone and is deleted, b is left untouched with its sync
// state, and c is created if needed and linked.
void NoteRepository::setNoteTags(const QString &noteId, const QStringList &tagNames)
{
    WriteScope scope(m_db);
    // Links of a note that is gone would only be orphans.
    if (!noteExists(m_db, noteId))
        return;
    const QStringList wanted = distinctValues(tagNames);
    const QSet<QString> wantedSet(wanted.cbegin(), wanted.cend());

    struct Link
    {
        QString tagId;
        QString name;
    };
    // The links are read completely, and the statement is closed by its block, before the loops
    // below change note_tags.
    QList<Link> current;
    {
        SQLite::Statement query(m_db, "SELECT dt.tag_id AS tag_id, t.name AS name FROM note_tags dt "
                                      "JOIN tags t ON dt.tag_id = t.id WHERE dt.note_id = ?");
        bindText(query, 1, noteId);
        while (query.executeStep())
            current.append({columnText(query, 0), columnText(query, 1)});
    }
    QSet<QString> currentNames;
    for (const Link &link : std::as_const(current)) {
        currentNames.insert(link.name);
        if (wantedSet.contains(link.name))
            continue;
        // Records the removal for the next push; deleting the row alone would leave no trace of
        // it.
        writeNoteTagTombstone(m_db, noteId, link.tagId);
        SQLite::Statement del(m_db, "DELETE FROM note_tags WHERE note_id = ? AND tag_id = ?");
        bindValues(del, {noteId, link.tagId});
        del.exec();
    }
    TagRepository tags(m_db);
    for (const QString &name : wanted) {
        if (currentNames.contains(name))
            continue;
        const QString tagId = tags.getOrCreateTag(name);
        // OR REPLACE lets a link that already exists be written again instead of failing on a
        // conflict.
        SQLite::Statement insert(m_db, stateSql<"INSERT OR REPLACE INTO note_tags (note_id, tag_id, sync_state) VALUES "
                                                "(?, ?, {neverPushed})">());
        bindValues(insert, {noteId, tagId});
        insert.exec();
        // The link is back: a tombstone still waiting for the next push would delete it again.
        clearNoteTagTombstone(m_db, noteId, tagId);
    }
    scope.commit();
}

// Keeps the notes that carry every given name, in their original order. With names x and y, a note
// tagged x, y, z stays and one tagged only x is dropped. Names must match exactly, including case,
// and an empty list keeps all notes. It relies on tagNames being filled already.
QList<Note> notesWithAllTags(QList<Note> notes, const QStringList &tagNames)
{
    QStringList names = tagNames;
    names.removeDuplicates();
    if (names.isEmpty())
        return notes;
    QList<Note> kept;
    for (Note &note : notes) {
        bool all = true;
        for (const QString &name : names) {
            if (!note.tagNames.contains(name)) {
                all = false;
                break;
            }
        }
        // Moving is possible because notes is this function's own copy and is not read again after
        // the loop.
        if (all)
            kept.append(std::move(note));
    }
    return kept;
}
