#pragma once

#include <QWidget>

#include <optional>

class FilterField;
class HomeController;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SideListView;
struct Tag;

// The tag management of the home screen: every tag with its note count, the tag filter (a tap
// on a row toggles it), and the add, rename and delete dialogs.
class TagPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TagPanel(HomeController &controller, QWidget *parent = nullptr);

    void setDrawerForm(bool drawer);
    bool isDrawerForm() const { return m_drawer; }

    QPushButton *clearFilterButton() const { return m_clear; }
    QToolButton *addButton() const { return m_add; }
    FilterField *filterField() const { return m_filter; }
    SideListView *listView() const { return m_list; }
    // The centred text shown instead of the list, or empty while the list shows.
    QString emptyText() const;

    void promptAddTag();
    void promptRenameTag(const QString &tagId);
    void confirmAndDeleteTag(const QString &tagId);

    // "name (count)".
    static QString rowText(const Tag &tag);

private:
    void rebuildList();
    void refreshFilterState();
    std::optional<Tag> tagById(const QString &tagId) const;

    HomeController &m_controller;
    bool m_drawer = false;
    QLabel *m_title = nullptr;
    QPushButton *m_clear = nullptr;
    QToolButton *m_add = nullptr;
    FilterField *m_filter = nullptr;
    QStackedWidget *m_stack = nullptr;
    SideListView *m_list = nullptr;
    QLabel *m_empty = nullptr;
};
