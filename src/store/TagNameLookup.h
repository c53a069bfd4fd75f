#pragma once

#include "store/Records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace SQLite {
class Database;
}

// Tag names of notes from a tag list already in memory (in name_pinyin, then name order, as
// getTagsWithCounts gives it), so that list and search rows need only their tag ids. An id the
// list does not know (a tag made since the list was read) makes it read the tags table once.
// Not thread-safe; one lookup per job.
class TagNameLookup
{
public:
    explicit TagNameLookup(QList<Tag> tags = {});

    // The names and pinyin keys of the tags whose ids are joined by kSeparator, in tag order;
    // either output may be null. Unknown ids are left out.
    void resolve(SQLite::Database &db, QStringView joinedIds, QStringList *names, QStringList *keys = nullptr);

    // Separator of the joined ids: "group_concat(dt.tag_id, char(31))".
    static constexpr char16_t kSeparator = 31;
    // The SQL expression of the joined tag ids of the note whose id is noteColumn.
    static QString joinedIdsSql(const QString &noteColumn);

private:
    void index();
    void reload(SQLite::Database &db);

    QList<Tag> m_tags;
    QHash<QString, int> m_rank;
    bool m_reloaded = false;
};
