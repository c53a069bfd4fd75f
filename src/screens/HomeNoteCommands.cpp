/*
 * Runs each note command as a coroutine that writes to the store, shows a failure as a toast and
 * reloads the notes through the controller. A failed write ends the command before the reload.
 * Creating a note first goes through findTarget, which settles the notebook and may itself create
 * one.
 */
#include "screens/HomeNoteCommands.h"

#include "core/Async.h"
#include "screens/HomeController.h"
#include "store/Clock.h"
#include "store/DatabaseService.h"

QFuture<std::optional<QString>> HomeNoteCommands::create()
{
    const Target target = co_await inContext(&m_home, findTarget());
    // The error has been shown already; a second toast about a missing notebook would mislead.
    if (target.failed)
        co_return std::nullopt;
    if (!target.notebookId) {
        m_home.notices().toast(QStringLiteral("无法创建"), QStringLiteral("请先创建笔记本"));
        co_return std::nullopt;
    }
    Note note;
    note.notebookId = *target.notebookId;
    note.createdAt = nowMs();
    // One clock reading serves both, so a new note has equal times.
    note.updatedAt = note.createdAt;
    QString id;
    try {
        id = co_await inContext(&m_home, m_database.createNote(note));
    } catch (...) {
        m_home.notices().reportError(std::current_exception());
        co_return std::nullopt;
    }
    // The note is stored; a failed reload is shown by loadNotes itself.
    co_await inContext(&m_home, m_home.loadNotes());
    co_return id;
}

QFuture<HomeNoteCommands::Target> HomeNoteCommands::findTarget()
{
    try {
        // A fresh list, so that a notebook deleted elsewhere is never chosen.
        m_home.notebooks.set(co_await inContext(&m_home, m_database.getNotebooks()));
    } catch (...) {
        m_home.notices().reportError(std::current_exception());
        co_return Target{std::nullopt, true};
    }
    // The list still shows the notes of the vanished notebook. This reload is not awaited, as the
    // one at the end of create overtakes it.
    if (m_home.dropMissingSelection())
        m_home.loadNotes();
    if (const std::optional<QString> selected = m_home.selectedNotebookId.get())
        co_return Target{selected, false};
    if (!m_home.notebooks.get().isEmpty())
        co_return Target{m_home.notebooks.get().first().id, false};
    // With the list empty, the default title can only fail by an error, which create has shown.
    const std::optional<QString> created =
        co_await inContext(&m_home, m_home.notebookCommands().create(kDefaultNotebookTitle));
    co_return Target{created, !created};
}

// The strings are taken by value: the coroutine outlives the call, and references could dangle
// after the first wait.
QFuture<void> HomeNoteCommands::rename(QString noteId, QString title)
{
    try {
        co_await inContext(&m_home, m_database.renameNote(noteId, title));
    } catch (...) {
        m_home.notices().reportError(std::current_exception());
        co_return;
    }
    co_await inContext(&m_home, m_home.loadNotes());
}

QFuture<void> HomeNoteCommands::remove(QString noteId)
{
    try {
        co_await inContext(&m_home, m_database.deleteNote(noteId));
    } catch (...) {
        m_home.notices().reportError(std::current_exception());
        co_return;
    }
    co_await inContext(&m_home, m_home.loadNotes());
}
