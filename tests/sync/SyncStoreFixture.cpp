/*
 * Builds table rows as JSON objects in the shape the sync code receives from a server. The caller
 * supplies the identity, version and content, and fixed values fill the remaining columns.
 * deleted() takes a finished row and turns it into a tombstone.
 */
#include "SyncStoreFixture.h"

#include "sync/SyncRowValues.h"

SyncJson serverNote(const QString &id, const QString &content, qint64 version, qint64 updatedAt, const QString &title)
{
    // The hash is computed from the same content, so the row is consistent by default; a test that
    // needs a mismatch must overwrite content_hash afterwards.
    return {{"id", s(id)},
            {"title", s(title)},
            {"content", s(content)},
            {"content_hash", s(sha256HexOfText(content))},
            {"folder_id", s(ids::defaultNotebook)},
            {"version", version},
            {"created_at", 1000},
            {"updated_at", updatedAt},
            {"is_deleted", false}};
}

SyncJson serverFolder(const QString &id, const QString &title, qint64 version, qint64 updatedAt)
{
    return {{"id", s(id)},         {"title", s(title)},          {"parent_id", nullptr},  {"version", version},
            {"created_at", 1000}, {"updated_at", updatedAt}, {"is_deleted", false}};
}

SyncJson serverTag(const QString &id, const QString &name, qint64 version, qint64 updatedAt)
{
    return {{"id", s(id)},        {"name", s(name)},           {"version", version},
            {"created_at", 1000}, {"updated_at", updatedAt}, {"is_deleted", false}};
}

SyncJson serverLink(const QString &noteId, const QString &tagId, qint64 version, bool isDeleted)
{
    // A link has no id or timestamps of its own; the note and tag ids together identify it.
    return {{"note_id", s(noteId)}, {"tag_id", s(tagId)}, {"version", version}, {"is_deleted", isDeleted}};
}

SyncJson serverResource(const QString &id, const QString &path, qint64 version, qint64 size)
{
    return {{"id", s(id)},         {"file_path", s(path)},   {"file_size", size}, {"version", version},
            {"created_at", 1000}, {"updated_at", 2000}, {"is_deleted", false}};
}

SyncJson deleted(SyncJson row, qint64 updatedAt)
{
    // The row came by value, so the caller's live copy stays usable beside the tombstone. The
    // version is kept, so a deletion that must look newer needs a row built with a higher version.
    row["is_deleted"] = true;
    row["updated_at"] = updatedAt;
    return row;
}
