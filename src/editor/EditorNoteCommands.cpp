/*
 * Carries out the tag, notebook and details commands of the open note, asking the person through
 * prompts and leaving writes to the editor's save or the shared note writer. Tag editing goes from
 * choosing to setting to saving, and waits in this object's context, so it ends when the object
 * goes. A confirmed notebook move waits in the writer's context instead and can finish after the
 * page has closed.
 */
#include "editor/EditorNoteCommands.h"

#include "core/Async.h"
#include "editor/EditorController.h"
#include "editor/EditorHost.h"
#include "editor/NoteWriter.h"
#include "store/AppException.h"
#include "store/DatabaseService.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>

namespace {

QString localTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool namesTag(const QList<Tag> &tags, const QString &name)
{
    return std::any_of(tags.cbegin(), tags.cend(), [&](const Tag &t) { return t.name == name; });
}

} // namespace

EditorNoteCommands::EditorNoteCommands(EditorController &editor, DatabaseService &database, EditorHost *host,
                                       std::shared_ptr<NoteWriter> writer)
    : QObject(&editor), m_editor(editor), m_database(database), m_host(host), m_writer(std::move(writer))
{
}

// The tags change before the save because saveNote writes only when text or tags differ from the
// held note. Without a note the names stay in the observable alone and the answer is true.
QFuture<bool> EditorNoteCommands::setTags(const QStringList &names)
{
    m_editor.tags.set(names);
    if (!m_editor.hasNote())
        return readyFuture(true);
    return m_editor.saveNote();
}

QFuture<std::optional<QStringList>> EditorNoteCommands::chooseNoteTags(QStringList currentNames)
{
    // The picker works on the tags as stored now, not on a home list that may lag behind.
    QList<Tag> all;
    try {
        all = co_await inContext(this, m_database.getTagsWithCounts());
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Tag list read failed: ") + errorDetail(std::current_exception());
        // Without a host the list stays empty, and the last loop then keeps the current names.
        if (m_host)
            all = m_host->tags();
    }
    // The page may have closed while the read was under way.
    if (m_editor.isClosed() || !m_prompts.pickTags)
        co_return std::nullopt;
    QStringList selectedIds;
    for (const QString &name : currentNames) {
        const auto found = std::find_if(all.cbegin(), all.cend(), [&](const Tag &t) { return t.name == name; });
        if (found != all.cend() && !selectedIds.contains(found->id))
            selectedIds.append(found->id);
    }
    std::optional<QStringList> ids;
    try {
        ids = co_await inContext(this, m_prompts.pickTags(all, selectedIds));
    } catch (...) {
        ids.reset();
    }
    if (!ids)
        co_return std::nullopt;
    // The result follows the order of the list, not of the picking. With A, B, C listed, B and X
    // current, and A and C picked, it becomes A, C, X: B was offered and dropped, X was never
    // offered.
    QStringList names;
    for (const Tag &tag : all) {
        if (ids->contains(tag.id) && !names.contains(tag.name))
            names.append(tag.name);
    }
    // Names the list does not hold were not offered, so they were not taken away either.
    for (const QString &name : currentNames) {
        if (!namesTag(all, name) && !names.contains(name))
            names.append(name);
    }
    co_return names;
}

QFuture<bool> EditorNoteCommands::editTags()
{
    const std::optional<QStringList> names = co_await inContext(this, chooseNoteTags(m_editor.tags.get()));
    // An empty list is an answer too and goes on to setTags; only a missing one means that nothing
    // was chosen.
    if (!names || m_editor.isClosed())
        co_return false;
    co_return co_await inContext(this, setTags(*names));
}

QFuture<bool> EditorNoteCommands::moveNoteToNotebook(const QString &notebookId)
{
    const std::optional<Note> held = m_writer->note();
    if (!held || held->id.isEmpty() || held->notebookId == notebookId || !m_host)
        return readyFuture(false);
    const QList<Notebook> notebooks = m_host->notebooks();
    const auto target =
        std::find_if(notebooks.cbegin(), notebooks.cend(), [&](const Notebook &n) { return n.id == notebookId; });
    if (target == notebooks.cend() || !m_prompts.confirm)
        return readyFuture(false);
    const QString message = QStringLiteral("确定将「") + m_editor.title.get() + QStringLiteral("」移动到「") +
                            target->title + QStringLiteral("」吗？");
    QFuture<bool> asked;
    try {
        // The prompt can throw before it returns a future; a failure inside the future is caught
        // in moveWhenConfirmed. Both count as a refusal.
        asked = m_prompts.confirm(QStringLiteral("移动到笔记本"), message);
    } catch (...) {
        return readyFuture(false);
    }
    return moveWhenConfirmed(m_writer, std::move(asked), notebookId);
}

// Works only on its own copies of the writer pointer and the id, because the commands object and
// the caller's string may be gone by the time the person answers.
QFuture<bool> EditorNoteCommands::moveWhenConfirmed(std::shared_ptr<NoteWriter> writer, QFuture<bool> asked,
                                                    QString notebookId)
{
    bool confirmed = false;
    try {
        confirmed = co_await inContext(NoteWriter::context(), asked);
    } catch (...) {
        confirmed = false;
    }
    if (!confirmed)
        co_return false;
    co_return co_await inContext(NoteWriter::context(), writer->move(notebookId));
}

// Shows the held record, so edits not yet saved do not appear here.
std::optional<NoteInfo> EditorNoteCommands::noteInfo() const
{
    const std::optional<Note> &held = m_writer->note();
    if (!held)
        return std::nullopt;
    NoteInfo info;
    info.title = QStringLiteral("笔记详情");
    info.lines = {
        QStringLiteral("ID: ") + (held->id.isEmpty() ? QStringLiteral("未知") : held->id),
        QStringLiteral("标题: ") + held->title,
        QStringLiteral("笔记本ID: ") + held->notebookId,
        QStringLiteral("创建时间: ") + localTime(held->createdAt),
        QStringLiteral("更新时间: ") + localTime(held->updatedAt),
        QStringLiteral("标签: ") +
            (held->tagNames.isEmpty() ? QStringLiteral("无") : held->tagNames.join(QStringLiteral(", "))),
        QStringLiteral("字数: ") + QString::number(held->content.size()),
    };
    return info;
}
