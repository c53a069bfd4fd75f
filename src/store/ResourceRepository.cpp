/*
 * Keeps attachment rows and the links between notes and attachments. Links are derived data: they
 * are thrown away and rebuilt from the note's text, where each link target is looked up by path. A
 * target without a resources row gives no link, so the row must exist before the rebuild. The
 * gallery query relies on these links to find images and a note for each.
 */
#include "store/ResourceRepository.h"

#include "text/links/LinkScanner.h"
#include "store/Clock.h"
#include "store/Ids.h"
#include "store/SqlSupport.h"
#include "store/StatementCache.h"
#include "store/SyncState.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <stdexcept>

namespace {

const QString kAttachmentPrefix = QStringLiteral("attachment/");

// Column names cannot be bound, so one of two fixed statements is chosen. The rebuild calls this
// before opening its transaction, so a wrong name throws with nothing changed.
const char *resourceIdByPathSql(const QString &pathColumn)
{
    if (pathColumn == QLatin1String("file_path"))
        return "SELECT id FROM resources WHERE file_path = ? LIMIT 1";
    if (pathColumn == QLatin1String("local_path"))
        return "SELECT id FROM resources WHERE local_path = ? LIMIT 1";
    throw std::invalid_argument("unknown attachment path column");
}

} // namespace

bool mayNameAttachments(QStringView content)
{
    // A target names an attachment only when, decoded, it begins with the prefix; without a
    // percent sign decoding changes nothing, so the prefix's word must be in the text itself.
    return content.contains(u"attachment") || content.contains(u'%');
}

bool mayNameAttachments(std::string_view utf8)
{
    // Both are ASCII, and UTF-8 never uses ASCII bytes inside other characters.
    return utf8.find("attachment") != std::string_view::npos || utf8.find('%') != std::string_view::npos;
}

void rebuildNoteResources(SQLite::Database &db, const QString &noteId, const QString &content,
                          const QString &pathColumn, StatementCache *cache)
{
    const char *lookupSql = resourceIdByPathSql(pathColumn);
    WriteScope scope(db);
    {
        CachedStatement del(db, cache, "DELETE FROM note_resources WHERE note_id = ?");
        bindText(*del, 1, noteId);
        del->exec();
    }
    // Skips the link scan for text that cannot name an attachment. The commit is still needed, or
    // the removal of the old links would be lost.
    if (!mayNameAttachments(content)) {
        scope.commit();
        return;
    }
    QStringList linked;
    {
        CachedStatement lookup(db, cache, lookupSql);
        for (const LinkReference &ref : findLinkReferences(content)) {
            QString target = ref.decoded;
            // Targets written with backslashes are brought to the slash form that the prefix test
            // and the lookup use.
            target.replace(QLatin1Char('\\'), QLatin1Char('/'));
            QStringList candidates{target};
            const qsizetype hash = target.indexOf(QLatin1Char('#'));
            // The full target is tried first, as a file name may itself contain "#".
            // "attachment/doc.pdf#page=2" is looked up as it stands, then as "attachment/doc.pdf".
            // A target that begins with "#" adds no empty candidate.
            if (hash > 0)
                candidates.append(target.left(hash));
            for (const QString &candidate : std::as_const(candidates)) {
                if (!candidate.startsWith(kAttachmentPrefix))
                    continue;
                // A statement that has been stepped must be reset before new values can be bound.
                lookup->reset();
                bindText(*lookup, 1, candidate);
                if (lookup->executeStep()) {
                    linked.append(columnText(*lookup, 0));
                    break;
                }
            }
        }
    }
    if (!linked.isEmpty()) {
        CachedStatement insert(db, cache, "INSERT OR IGNORE INTO note_resources (note_id, resource_id) VALUES (?, ?)");
        // Several links to one attachment in the same note make one row.
        for (const QString &resourceId : distinctValues(linked)) {
            insert->reset();
            bindValues(*insert, {noteId, resourceId});
            insert->exec();
        }
    }
    scope.commit();
}

void ResourceRepository::upsertResource(const QString &filePath, qint64 fileSize, const QString &fileName)
{
    // The lookup and the write share one transaction, so no other writer can add the same path
    // between them.
    WriteScope scope(m_db);
    SQLite::Statement query(m_db, "SELECT id FROM resources WHERE file_path = ? LIMIT 1");
    bindText(query, 1, filePath);
    const qint64 now = nowMs();
    if (query.executeStep()) {
        // An existing attachment keeps its id, and so the links that point to it, along with its
        // created_at.
        SQLite::Statement update(m_db, stateSql<"UPDATE resources SET file_size = ?, updated_at = ?, "
                                                "sync_state = {metadataToPush}, filename = ? WHERE file_path = ?">());
        bindValues(update, {fileSize, now, fileName, filePath});
        update.exec();
    } else {
        SQLite::Statement insert(m_db, stateSql<"INSERT OR IGNORE INTO resources (id, filename, file_path, file_size, "
                                                "sync_state, created_at, updated_at) "
                                                "VALUES (?, ?, ?, ?, {metadataToPush}, ?, ?)">());
        bindValues(insert, {newId(), fileName, filePath, fileSize, now, now});
        insert.exec();
    }
    scope.commit();
}

void ResourceRepository::rebuildNoteResources(const QString &noteId, const QString &content, const QString &pathColumn)
{
    ::rebuildNoteResources(m_db, noteId, content, pathColumn);
}

QList<GalleryImage> ResourceRepository::getRandomImages(const std::optional<QString> &notebookId,
                                                        const QStringList &tagIds)
{
    static const char *const extensions[] = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp"};
    QString imageTest;
    QVariantList args;
    for (const char *ext : extensions) {
        if (!imageTest.isEmpty())
            imageTest += QStringLiteral(" OR ");
        // Each pattern is bound in the order its placeholder is added. Lowering the path lets
        // "Photo.PNG" match "%.png".
        imageTest += QStringLiteral("LOWER(r.file_path) LIKE ?");
        args.append(QString(QStringLiteral("%") + QLatin1String(ext)));
    }
    // An image linked from three notes comes back once, with the smallest of their ids. The
    // parentheses keep the OR tests together when further AND conditions follow.
    QString sql = QStringLiteral("SELECT r.id AS resource_id, r.file_path AS file_path, MIN(n.id) AS note_id "
                                 "FROM resources r JOIN note_resources nr ON nr.resource_id = r.id "
                                 "JOIN notes n ON n.id = nr.note_id WHERE r.file_path IS NOT NULL AND (")
                  + imageTest + QLatin1Char(')');
    // The filter applies before grouping, so the note id returned is always one from the chosen
    // notebook.
    if (notebookId) {
        sql += QStringLiteral(" AND n.folder_id = ?");
        args.append(*notebookId);
    }
    appendAllTagsFilter(sql, args, QStringLiteral("n.id"), tagIds);
    sql += QStringLiteral(" GROUP BY r.id, r.file_path ORDER BY RANDOM() LIMIT ?");
    // The limit's placeholder is last in the SQL, so its value must be appended after those of the
    // filters.
    args.append(qint64(kRandomImageLimit));

    SQLite::Statement query(m_db, sql.toStdString());
    bindValues(query, args);
    QList<GalleryImage> out;
    while (query.executeStep())
        out.append(GalleryImage::fromRow(query));
    return out;
}
