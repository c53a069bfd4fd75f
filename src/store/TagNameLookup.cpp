/*
 * Turns the joined tag ids of a note row into tag names by way of a rank, the position of a tag in
 * m_tags. m_rank maps ids to those positions, so index() has to run after each change of m_tags.
 * resolve() collects the ranks, sorts them and reads names and pinyin keys from the list.
 */
#include "store/TagNameLookup.h"

#include "store/SqlSupport.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>

TagNameLookup::TagNameLookup(QList<Tag> tags) : m_tags(std::move(tags))
{
    index();
}

void TagNameLookup::index()
{
    m_rank.clear();
    m_rank.reserve(m_tags.size());
    for (int i = 0; i < m_tags.size(); ++i)
        m_rank.insert(m_tags[i].id, i);
}

void TagNameLookup::reload(SQLite::Database &db)
{
    // Set before the query runs, so one lookup reads the table at most once, however many ids stay
    // unknown.
    m_reloaded = true;
    SQLite::Statement query(db, "SELECT id, name, name_pinyin FROM tags ORDER BY name_pinyin ASC, name ASC");
    QList<Tag> tags;
    while (query.executeStep())
        tags.append(Tag{columnText(query, 0), columnText(query, 1), columnText(query, 2), 0});
    m_tags = std::move(tags);
    index();
}

QString TagNameLookup::joinedIdsSql(const QString &noteColumn)
{
    return QStringLiteral("(SELECT group_concat(dt.tag_id, char(31)) FROM note_tags dt WHERE dt.note_id = ")
        + noteColumn + QStringLiteral(")");
}

void TagNameLookup::resolve(SQLite::Database &db, QStringView joinedIds, QStringList *names, QStringList *keys)
{
    if (joinedIds.isEmpty())
        return;
    // Up to eight ranks stay on the stack; later ones go to more, and both parts are joined before
    // sorting.
    int ranks[8];
    QList<int> more;
    int count = 0;
    const auto add = [&](int rank) {
        if (count < 8)
            ranks[count] = rank;
        else
            more.append(rank);
        ++count;
    };
    for (QStringView id : joinedIds.tokenize(QChar(kSeparator))) {
        auto it = m_rank.constFind(id.toString());
        if (it == m_rank.constEnd() && !m_reloaded) {
            reload(db);
            it = m_rank.constFind(id.toString());
        }
        if (it != m_rank.constEnd())
            add(*it);
    }
    QList<int> all;
    int *begin = ranks;
    int *end = ranks + std::min(count, 8);
    if (count > 8) {
        all = QList<int>(ranks, ranks + 8) + more;
        begin = all.data();
        end = all.data() + all.size();
    }
    std::sort(begin, end);
    for (int *r = begin; r != end; ++r) {
        // Sorting has made repeats neighbours: ranks 2, 0, 2 become 0, 2, 2 and give two names.
        if (r != begin && *r == *(r - 1))
            continue;
        const Tag &tag = m_tags.at(*r);
        if (names)
            names->append(tag.name);
        if (keys)
            keys->append(tag.namePinyin);
    }
}
