#pragma once

#include "sync/SyncJson.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <optional>

using NoteTagPair = QPair<QString, QString>; // note id, tag id

// A tombstone as its push result is found: the result key is the item's id, or
// note id + "|" + tag id for a removed tag link.
struct TombstoneRef
{
    qint64 tombstoneId = 0;
    QString itemType; // "note", "tag", "folder" or "note_tag"
    QString resultKey;

    bool operator==(const TombstoneRef &) const = default;
};

// One local change the server has not confirmed.
struct SyncChange
{
    QString table; // the payload list: "folders", "notes", "tags", "note_tags" or "resources"
    SyncJson row;
    std::optional<QString> notebookId;
    std::optional<QString> noteId;
    std::optional<QString> tagId;
    std::optional<NoteTagPair> noteTagPair;
    std::optional<QString> attachmentId;
    std::optional<qint64> tombstoneId;
    std::optional<TombstoneRef> tombstoneRef;
    std::optional<qint64> updatedAt; // at collection
    qint64 sizeEstimate = 0;
};

// One push request and what its results are applied against.
struct PushBatch
{
    SyncJson payload; // "folders", "notes", "tags", "note_tags", "resources", in this order
    QList<QString> notebookIds;
    QList<QString> noteIds;
    QList<QString> tagIds;
    QList<NoteTagPair> bindings;
    QList<NoteTagPair> unbindings;
    QList<QString> attachmentIds;
    QList<qint64> tombstoneIds;
    QList<TombstoneRef> tombstoneRefs;
    // Notebook, note or tag id -> the updated_at sent with it.
    QMap<QString, qint64> sentUpdatedAt;
};
