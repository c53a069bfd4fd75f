#pragma once

#include <QStackedWidget>

#include <functional>
#include <optional>

class HomeController;
class NoteListView;
class QLabel;
struct Note;

// The main content of the home page in the list and random-notes modes: the controller's notes,
// or an empty state that tells whether the tag filter is the reason.
class NoteList : public QStackedWidget
{
    Q_OBJECT
public:
    using OpenNote = std::function<void(const QString &noteId)>;

    NoteList(HomeController &controller, OpenNote openNote, QWidget *parent = nullptr);

    NoteListView *listView() const { return m_view; }
    bool isShowingEmptyState() const;
    QString emptyHeadline() const;
    QString emptyHint() const;

    // Asks "删除笔记" and deletes on confirmation.
    void confirmAndDeleteNote(const QString &noteId);
    // Asks for a new title ("重命名") and renames when it is not blank.
    void promptRenameNote(const QString &noteId);

private:
    void rebuild();
    // The empty state's texts for the filter, and whether it shows.
    void refreshEmptyState();
    std::optional<Note> noteById(const QString &noteId) const;

    HomeController &m_controller;
    OpenNote m_openNote;
    NoteListView *m_view = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_headline = nullptr;
    QLabel *m_hint = nullptr;
};
