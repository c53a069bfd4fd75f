#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class FilterField;
class HomeController;
class QPushButton;
class SideListRow;
class SideListView;

// The notebooks of the home controller with a word filter: "所有笔记", one row per notebook,
// and the add, rename and delete dialogs. Shown as the left side panel or as the drawer.
class NotebookPanel : public QWidget
{
    Q_OBJECT
public:
    // afterPick runs after a row was chosen (the home page closes its drawer when narrow).
    NotebookPanel(HomeController &controller, std::function<void()> afterPick, QWidget *parent = nullptr);

    void setDrawerForm(bool drawer);
    bool isDrawerForm() const { return m_drawer; }

    QPushButton *addButton() const { return m_add; }
    FilterField *filterField() const { return m_filter; }
    SideListRow *allNotesRow() const { return m_allNotes; }
    SideListView *listView() const { return m_list; }

    void promptAddNotebook();
    void promptEditNotebook(const QString &notebookId);

private:
    void rebuildList();
    void refreshSelection();
    void pick(const std::optional<QString> &notebookId);

    HomeController &m_controller;
    std::function<void()> m_afterPick;
    bool m_drawer = false;
    QPushButton *m_add = nullptr;
    FilterField *m_filter = nullptr;
    SideListRow *m_allNotes = nullptr;
    SideListView *m_list = nullptr;
};
