#pragma once

#include <QFuture>
#include <QString>

#include <optional>

class DatabaseService;
class HomeController;

// The home screen's commands on notes: a new empty note in the right notebook, rename, delete.
// Part of the home controller; futures finish without an exception (errors are shown, see
// HomeController).
class HomeNoteCommands
{
public:
    HomeNoteCommands(HomeController &home, DatabaseService &database) : m_home(home), m_database(database) {}

    // Stores an empty note in the selected notebook when it still exists, else in the first
    // notebook, else in a new "默认笔记", and reloads the notes; none ("无法创建") when there is
    // no notebook to put it in.
    QFuture<std::optional<QString>> create();
    QFuture<void> rename(QString noteId, QString title);
    QFuture<void> remove(QString noteId);

private:
    struct Target
    {
        std::optional<QString> notebookId;
        bool failed = false; // an error was shown
    };
    QFuture<Target> findTarget();

    HomeController &m_home;
    DatabaseService &m_database;
};
