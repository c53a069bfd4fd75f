/*
 * Changes notebooks in the store and then has the controller reload all its lists, since titles,
 * selection and notes can all be affected. Errors become toasts and end the command without a
 * reload.
 */
#include "screens/HomeNotebookCommands.h"

#include "core/Async.h"
#include "screens/HomeController.h"
#include "screens/HomeListLookup.h"
#include "store/DatabaseService.h"

QFuture<std::optional<QString>> HomeNotebookCommands::create(QString name)
{
    QStringList titles;
    // The duplicate check uses the titles already loaded, not a fresh read from the store.
    for (const Notebook &notebook : m_home.notebooks.get())
        titles.append(notebook.title);
    const std::optional<QString> title = newEntryName(name, titles, QStringLiteral("笔记本"), m_home.notices());
    if (!title)
        co_return std::nullopt;
    QString id;
    try {
        id = co_await inContext(&m_home, m_database.createNotebook(*title));
    } catch (...) {
        m_home.notices().reportError(std::current_exception());
        co_return std::nullopt;
    }
    co_await inContext(&m_home, m_home.reloadLists());
    co_return id;
}

QFuture<bool> HomeNotebookCommands::rename(QString notebookId, QString title)
{
    try {
        co_await inContext(&m_home, m_database.renameNotebook(notebookId, title));
    } catch (...) {
        m_home.notices().reportError(std::current_exception());
        co_return false;
    }
    co_await inContext(&m_home, m_home.reloadLists());
    co_return true;
}

QFuture<bool> HomeNotebookCommands::remove(QString notebookId)
{
    // Refused before the store is asked, whether or not the notebook holds notes.
    if (isDefaultNotebookId(notebookId)) {
        m_home.notices().toast(QStringLiteral("无法删除"), QStringLiteral("默认笔记本不能删除"));
        co_return false;
    }
    bool deleted = false;
    try {
        deleted = co_await inContext(&m_home, m_database.deleteNotebook(notebookId));
    } catch (...) {
        m_home.notices().reportError(std::current_exception());
        co_return false;
    }
    // The store refused without an error, so nothing is reloaded and no toast is shown here.
    if (!deleted)
        co_return false;
    if (m_home.selectedNotebookId.get() == notebookId) {
        // The first other notebook of the list as it was before the deletion.
        std::optional<QString> next;
        for (const Notebook &notebook : m_home.notebooks.get()) {
            if (notebook.id != notebookId) {
                next = notebook.id;
                break;
            }
        }
        m_home.selectedNotebookId.set(next);
        // Must come before the reload, which restores the remembered notebook. With A, B and C
        // listed, deleting a selected A selects B, and deleting a selected C selects A; with no
        // other notebook, all notes are shown.
        m_home.rememberNotebook(next);
    }
    co_await inContext(&m_home, m_home.reloadLists());
    co_return true;
}
