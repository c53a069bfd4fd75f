/*
 * Turns device databases and the peer's rows into SyncImage values of the same shape, so that they
 * can be compared as plain text. ofDevice and ofServer build the images, sharing noteText for the
 * format of a note, and differences() puts two of them into words. pendingOf and homelessNotesOf
 * query a device for trouble that an image does not show. disagreement() joins all of this into
 * one report, meant to be called after syncInTurn and resolveConflicts have brought the devices to
 * rest.
 */
#include "SyncAgreement.h"

#include "store/Records.h"
#include "sync/SyncRowValues.h"

#include <SQLiteCpp/Statement.h>

namespace {

// NULL becomes a null QString, which compares equal to an empty one, so NULL and "" do not count
// as a difference.
QString textAt(const SQLite::Statement &q, int i)
{
    return q.isColumnNull(i) ? QString() : QString::fromStdString(q.getColumn(i).getString());
}

// Both sides must use this one format, or equal notes would differ. An empty notebook reads as the
// default one, so a note without a folder equals one filed there. RandomWorld::lostEdits finds the
// content by the first " :", so a change to the separators must be made there too.
QString noteText(const QString &title, const QString &notebook, const QString &content)
{
    return title + QStringLiteral(" @") + (notebook.isEmpty() ? kDefaultNotebookId : notebook)
        + QStringLiteral(" :") + content;
}

bool deletedOnServer(const SyncJson &row)
{
    return SyncRowValues::isTrueOrOne(row);
}

} // namespace

SyncImage SyncImage::ofDevice(SyncDevice &d)
{
    // All four queries run inside one database task and fill one image, which comes back through
    // the future.
    return awaitFutureInLoop(d.db->run([](SQLite::Database &db) {
        SyncImage image;
        SQLite::Statement notes(db, "SELECT id, title, folder_id, content FROM notes");
        while (notes.executeStep())
            image.notes.insert(textAt(notes, 0), noteText(textAt(notes, 1), textAt(notes, 2), textAt(notes, 3)));
        SQLite::Statement folders(db, "SELECT id, title FROM folders WHERE id != ?");
        folders.bind(1, kDefaultNotebookId.toStdString());
        while (folders.executeStep())
            image.notebooks.insert(textAt(folders, 0), textAt(folders, 1));
        SQLite::Statement tags(db, "SELECT id, name FROM tags WHERE id != ?");
        tags.bind(1, kConflictTagId.toStdString());
        while (tags.executeStep())
            image.tags.insert(textAt(tags, 0), textAt(tags, 1));
        // The joins drop links whose note or tag row is gone. ofServer does the same with its
        // contains() tests, and the two must stay alike.
        SQLite::Statement links(db, "SELECT nt.note_id, nt.tag_id FROM note_tags nt JOIN notes n ON n.id = nt.note_id "
                                    "JOIN tags t ON t.id = nt.tag_id WHERE nt.tag_id != ?");
        links.bind(1, kConflictTagId.toStdString());
        while (links.executeStep())
            image.links.insert(textAt(links, 0) + QLatin1Char('|') + textAt(links, 1));
        return image;
    }));
}

SyncImage SyncImage::ofServer(const SyncPeer &peer)
{
    using SyncRowValues::textOr;
    SyncImage image;
    for (const SyncJson &row : peer.rows(QStringLiteral("notes"))) {
        if (!deletedOnServer(row))
            image.notes.insert(textOr(row, "id"),
                               noteText(textOr(row, "title"), textOr(row, "folder_id"), textOr(row, "content")));
    }
    for (const SyncJson &row : peer.rows(QStringLiteral("folders"))) {
        if (!deletedOnServer(row) && textOr(row, "id") != kDefaultNotebookId)
            image.notebooks.insert(textOr(row, "id"), textOr(row, "title"));
    }
    for (const SyncJson &row : peer.rows(QStringLiteral("tags"))) {
        if (!deletedOnServer(row) && textOr(row, "id") != kConflictTagId)
            image.tags.insert(textOr(row, "id"), textOr(row, "name"));
    }
    // Must come after the notes and tags, because a link counts only if both of its ends are
    // already in the image. Links to the conflict tag drop out here too, as that tag was never
    // inserted.
    for (const SyncJson &row : peer.rows(QStringLiteral("note_tags"))) {
        const QString note = textOr(row, "note_id");
        const QString tag = textOr(row, "tag_id");
        if (!deletedOnServer(row) && image.notes.contains(note) && image.tags.contains(tag))
            image.links.insert(note + QLatin1Char('|') + tag);
    }
    return image;
}

QString SyncImage::differences(const SyncImage &a, const SyncImage &b)
{
    QStringList out;
    const auto compare = [&out](const char *what, const QMap<QString, QString> &x, const QMap<QString, QString> &y) {
        QSet<QString> keys(x.keyBegin(), x.keyEnd());
        keys.unite(QSet<QString>(y.keyBegin(), y.keyEnd()));
        for (const QString &k : keys) {
            const QString l = x.value(k, QStringLiteral("<none>"));
            const QString r = y.value(k, QStringLiteral("<none>"));
            // The full texts are compared and only the printed ones are cut to 120 characters. Two
            // long notes that differ further on are reported with halves that look the same.
            if (l != r)
                out.append(QStringLiteral("%1 %2: %3 | %4").arg(QLatin1String(what), k, l.left(120), r.left(120)));
        }
    };
    compare("note", a.notes, b.notes);
    compare("notebook", a.notebooks, b.notebooks);
    compare("tag", a.tags, b.tags);
    // A changed link has no middle state: it is in one set or the other, so two set differences
    // cover it.
    for (const QString &l : a.links - b.links)
        out.append(QStringLiteral("link %1 only on the first").arg(l));
    for (const QString &l : b.links - a.links)
        out.append(QStringLiteral("link %1 only on the second").arg(l));
    return out.join(QLatin1Char('\n'));
}

QStringList pendingOf(SyncDevice &d)
{
    return awaitFutureInLoop(d.db->run([](SQLite::Database &db) {
        QStringList out;
        // The query must give two columns, the item's name and its state, both read as text.
        const auto collect = [&](const char *sql, const QString &what) {
            SQLite::Statement q(db, sql);
            while (q.executeStep())
                out.append(what + QLatin1Char(' ') + textAt(q, 0) + QStringLiteral(" state ") + textAt(q, 1));
        };
        collect("SELECT id, sync_state FROM folders WHERE sync_state != 0", QStringLiteral("notebook"));
        // State 3 is a note in conflict, the state resolveConflicts looks for. It waits for the
        // user and not for a sync, so it is not pending.
        collect("SELECT id, sync_state FROM notes WHERE sync_state NOT IN (0, 3)", QStringLiteral("note"));
        collect("SELECT id, sync_state FROM tags WHERE sync_state != 0 AND id != '0000000000000000'",
                QStringLiteral("tag"));
        collect("SELECT note_id || '|' || tag_id, sync_state FROM note_tags WHERE sync_state != 0",
                QStringLiteral("link"));
        collect("SELECT id, sync_state FROM resources WHERE sync_state != 0", QStringLiteral("attachment"));
        // IFNULL is needed because joining text with NULL gives NULL in SQLite, which would blank
        // the whole name. The second column is the row's id, so the number after "state" is no
        // sync state for tombstones.
        collect("SELECT item_type || ' ' || item_uuid || ' ' || IFNULL(extra_uuid, ''), id FROM sync_deletions",
                QStringLiteral("tombstone"));
        return out;
    }));
}

QStringList homelessNotesOf(SyncDevice &d)
{
    return awaitFutureInLoop(d.db->run([](SQLite::Database &db) {
        QStringList out;
        // NULL and empty folder ids are passed over, since noteText counts them as the default
        // notebook. What remains are ids that point to no row in folders.
        SQLite::Statement q(db, "SELECT id, IFNULL(folder_id, '') FROM notes n WHERE folder_id IS NOT NULL "
                                "AND folder_id != '' AND NOT EXISTS (SELECT 1 FROM folders f WHERE f.id = n.folder_id)");
        while (q.executeStep())
            out.append(textAt(q, 0) + QStringLiteral(" in ") + textAt(q, 1));
        return out;
    }));
}

int resolveConflicts(SyncDevice &d)
{
    // The ids are collected in full before the first note is saved, so the edits do not run while
    // this query is still stepping through the table.
    const QStringList ids = awaitFutureInLoop(d.db->run([](SQLite::Database &db) {
        QStringList out;
        SQLite::Statement q(db, "SELECT id FROM notes WHERE sync_state = 3");
        while (q.executeStep())
            out.append(textAt(q, 0));
        return out;
    }));
    for (const QString &id : ids) {
        std::optional<Note> n = d.note(id);
        // A note that cannot be loaded is skipped but still counted in the result, which is the
        // number of conflicts found.
        if (!n)
            continue;
        QStringList tags = n->tagNames;
        tags.removeAll(kConflictTagName);
        d.editNote(id, n->content, tags);
    }
    return int(ids.size());
}

bool syncInTurn(const std::vector<SyncDevice *> &devices, int rounds)
{
    bool ok = true;
    for (int r = 0; r < rounds; ++r) {
        // sync() stands on the left so that it runs even after a failure. With "ok && d->sync()"
        // the first failed device would keep all later ones from syncing.
        for (SyncDevice *d : devices)
            ok = d->sync() && ok;
    }
    return ok;
}

QString disagreement(const std::vector<SyncDevice *> &devices, const SyncPeer &peer)
{
    QStringList out;
    // Taken once and compared with each device in turn. Devices that all match this image also
    // match each other, so they need not be compared in pairs.
    const SyncImage server = SyncImage::ofServer(peer);
    for (size_t i = 0; i < devices.size(); ++i) {
        const SyncImage local = SyncImage::ofDevice(*devices[i]);
        const QString diff = SyncImage::differences(local, server);
        if (!diff.isEmpty())
            out.append(QStringLiteral("device %1 vs server:\n").arg(i) + diff);
        // What each side holds of a link they disagree on.
        for (const QString &link : (local.links - server.links) + (server.links - local.links)) {
            // Both parts are there, because the images build their links as "note id|tag id".
            const QStringList pair = link.split(QLatin1Char('|'));
            const std::optional<SyncJson> row = peer.row(QStringLiteral("note_tags"), link);
            // "held" is the item type of a sync_deletions entry for this link, which shows whether
            // the device has noted its removal.
            out.append(QStringLiteral("  %1 here: state %2 version %3, held %4; server: %5")
                           .arg(link,
                                devices[i]->text(QStringLiteral("SELECT sync_state FROM note_tags WHERE note_id = ? "
                                                                "AND tag_id = ?"),
                                                 {pair.at(0), pair.at(1)}),
                                devices[i]->text(QStringLiteral("SELECT version FROM note_tags WHERE note_id = ? "
                                                                "AND tag_id = ?"),
                                                 {pair.at(0), pair.at(1)}),
                                devices[i]->text(QStringLiteral("SELECT item_type FROM sync_deletions WHERE item_uuid = ? "
                                                                "AND extra_uuid = ?"),
                                                 {pair.at(0), pair.at(1)}),
                                row ? QString::fromStdString(row->dump()) : QStringLiteral("none")));
        }
        // Checked even when the images match, as a device can show the same data and still have
        // rows marked for sending.
        const QStringList pending = pendingOf(*devices[i]);
        if (!pending.isEmpty())
            out.append(QStringLiteral("device %1 pending:\n").arg(i) + pending.join(QLatin1Char('\n')));
        // The images can agree here as well, when both sides file a note under the same id and
        // neither has that notebook.
        const QStringList homeless = homelessNotesOf(*devices[i]);
        if (!homeless.isEmpty())
            out.append(QStringLiteral("device %1 notes without notebook:\n").arg(i) + homeless.join(QLatin1Char('\n')));
    }
    return out.join(QLatin1Char('\n'));
}
