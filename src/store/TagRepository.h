#pragma once

#include "store/Records.h"

#include <SQLiteCpp/Database.h>

#include <QHash>
#include <QList>
#include <QString>

// Removed tag id -> id of the tag that replaced it.
class StatementCache;

using MergedTagIds = QHash<QString, QString>;

// Hands the note links of every tag named name (and of preferredId, when not empty) to one kept
// tag and deletes the others: the kept id is the conflict tag's when present, else the smallest.
// Records each removed id in mergedIds (may be null). Joins the transaction open on db, else
// runs in its own. Returns false only when a preferred id was given and another id was kept.
// The name's lookup comes from cache when one is given.
bool mergeSameNameTags(SQLite::Database &db, const QString &preferredId, const QString &name,
                       MergedTagIds *mergedIds = nullptr, StatementCache *cache = nullptr);

// The merge as sync makes it, preferredId being the server's id of the tag that arrived: a tag
// the server knows (that id, or a local tag pushed before) is kept before one made here and not
// yet pushed, the smallest known id among several; every known id that goes leaves a tag
// tombstone, so that the server too ends with one tag of the name. The conflict tag is kept
// before all.
bool mergeSameNameTagsForSync(SQLite::Database &db, const QString &preferredId, const QString &name,
                              MergedTagIds *mergedIds = nullptr, StatementCache *cache = nullptr);

// Tags over an open connection. Writes join the transaction open on the connection, if any.
class TagRepository
{
public:
    explicit TagRepository(SQLite::Database &db, MergedTagIds *mergedIds = nullptr)
        : m_db(db), m_mergedIds(mergedIds)
    {
    }

    // Every tag with its note count, by name_pinyin, then name.
    QList<Tag> getTagsWithCounts();
    // The id of the tag named exactly name, creating it (sync_state 1) when there is none.
    QString getOrCreateTag(const QString &name);
    void renameTag(const QString &tagId, const QString &name);
    // Leaves the conflict tag alone; otherwise tombstone, links and row in one transaction.
    void deleteTag(const QString &tagId);
    bool mergeSameNameTags(const QString &preferredId, const QString &name);

    void writeTombstone(const QString &itemType, const QString &id, const QString &table);
    void writeNoteTagTombstone(const QString &noteId, const QString &tagId);

private:
    SQLite::Database &m_db;
    MergedTagIds *m_mergedIds;
};
