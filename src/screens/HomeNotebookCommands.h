#pragma once

#include <QFuture>
#include <QString>

#include <optional>

class DatabaseService;
class HomeController;

// The home screen's commands on notebooks: create with the duplicate check, rename, delete with
// the refusal of the default notebook and the re-selection of the deleted one. Part of the home
// controller; futures finish without an exception (errors are shown, see HomeController).
class HomeNotebookCommands
{
public:
    HomeNotebookCommands(HomeController &home, DatabaseService &database) : m_home(home), m_database(database) {}

    // The new id; none for a blank name or a title that exists already ("名称已存在").
    QFuture<std::optional<QString>> create(QString name);
    // True once renamed and the lists reloaded; there is no duplicate check.
    QFuture<bool> rename(QString notebookId, QString title);
    // False for the default notebook ("无法删除"), a notebook that still holds notes, or an error.
    QFuture<bool> remove(QString notebookId);

private:
    HomeController &m_home;
    DatabaseService &m_database;
};
