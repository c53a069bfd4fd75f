#pragma once

#include <QFuture>
#include <QString>

#include <optional>

class DatabaseService;
class HomeController;

// The home screen's commands on tags: create with the duplicate check, rename (a name another tag
// has is refused by the store), delete with the refusal of the conflict tag. Part of the home
// controller; futures finish without an exception (errors are shown, see HomeController).
class HomeTagCommands
{
public:
    HomeTagCommands(HomeController &home, DatabaseService &database) : m_home(home), m_database(database) {}

    // The tag's id; none for a blank name or a name that exists already ("名称已存在").
    QFuture<std::optional<QString>> create(QString name);
    QFuture<void> rename(QString tagId, QString name);
    // The conflict tag is refused ("无法删除"); a deleted tag leaves the filter first.
    QFuture<void> remove(QString tagId);

private:
    // Replaces the tags list; false after a shown error.
    QFuture<bool> reloadTags();

    HomeController &m_home;
    DatabaseService &m_database;
};
