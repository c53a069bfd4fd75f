/*
 * Builds a note by collecting one text from the shared items: plain values go in directly, files
 * as links to their stored copies. sharedNoteTitle then takes the title from the finished text, so
 * the title can come from any item.
 */
#include "screens/SharedNoteBuilder.h"

#include "core/Async.h"
#include "core/StorageService.h"
#include "editor/AttachmentRules.h"
#include "editor/NoteTitle.h"
#include "store/Clock.h"
#include "store/DatabaseService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

// For the lines "![a](b)", "" and "  Milk " the first two are passed over and the title is "Milk".
QString sharedNoteTitle(const QString &content)
{
    for (const QString &line : content.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("![")) || trimmed.startsWith(u'['))
            continue;
        return leftCodePoints(trimmed, kSharedTitleCodePoints);
    }
    return kSharedNoteDefaultTitle;
}

QFuture<std::optional<Note>> buildSharedNote(StorageService &storage, DatabaseService &database, QString notebookId,
                                             QList<SharedItem> items, OversizedShare onOversized)
{
    // One clock reading serves the attachment copies and both timestamps, so they agree.
    const qint64 now = nowMs();
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(now);
    // The application is the context, so the building isn't tied to the lifetime of the caller.
    QObject *context = QCoreApplication::instance();
    QString text;
    for (const SharedItem &item : std::as_const(items)) {
        if (!item.isFile()) {
            text += item.value + QStringLiteral("\n\n");
            continue;
        }
        const QFileInfo info(item.value);
        if (!info.isFile())
            continue;
        const QString name = info.fileName();
        const qint64 size = info.size();
        // A file of exactly the limit is still stored.
        if (size > kMaxAttachmentBytes) {
            if (onOversized)
                onOversized(name, size);
            continue;
        }
        const QString stored = storage.copyFileToAttachments(item.value, date);
        co_await inContext(context, database.upsertResource(stored, size, name));
        text += attachmentLink(name, stored, isImageFileName(name)) + u'\n';
    }
    // Trimming removes the separators after the last item; a text of blanks only becomes empty and
    // gives no note.
    const QString content = text.trimmed();
    if (content.isEmpty())
        co_return std::nullopt;
    Note note;
    note.title = sharedNoteTitle(content);
    note.content = content;
    note.notebookId = notebookId;
    note.createdAt = now;
    note.updatedAt = now;
    co_return note;
}
