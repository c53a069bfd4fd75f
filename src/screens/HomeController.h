#pragma once

#include "core/Observable.h"
#include "core/ServiceRegistry.h"
#include "screens/HomeNoteCommands.h"
#include "screens/HomeNotebookCommands.h"
#include "screens/HomeNotices.h"
#include "screens/HomeSort.h"
#include "screens/HomeTagCommands.h"
#include "store/NoteRepository.h"
#include "store/Records.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DatabaseService;
class LayoutSettingsService;

// Which view the right panel of the home screen shows.
enum class HomeRightPanel { search, tags };

// "HomeRightPanel.search" / "HomeRightPanel.tags".
QString homeRightPanelText(HomeRightPanel panel);

// State of the home screen and its loads: the notebook, note and tag lists, the selection, the tag
// filter, the sort order and the browsing mode (list, random notes, image gallery). The commands
// on notebooks, tags and notes are its three command objects.
//
// Every operation runs on the UI thread. The futures it and its commands return always finish
// without an exception: a failure of the store is shown through the toast sink (errorTitle and
// errorMessage) and the lists keep their previous content; the future then gives its empty value
// (none, false). A future of a controller that is destroyed meanwhile is cancelled.
class HomeController : public QObject, public Controller
{
    Q_OBJECT

public:
    // Toasts take the title first, then the message.
    using ToastSink = HomeNotices::ToastSink;

    // Looks up DatabaseService and LayoutSettingsService in the registry.
    explicit HomeController(ServiceRegistry &registry, QObject *parent = nullptr);
    HomeController(DatabaseService &database, LayoutSettingsService &layout, QObject *parent = nullptr);
    ~HomeController() override;

    // Where refusals and errors are shown; without a sink they go to the debug log.
    void setToastSink(ToastSink sink);
    // Runs the home keyword search again (when its query is not blank) after the tag filter or
    // the tag names changed; set by the search controller.
    void setActiveSearchRerun(std::function<void()> rerun);

    // The start hook: starts reloadLists without waiting.
    void onStart() override;
    void startUp();

    // Notebooks in pinyin order.
    Observable<QList<Notebook>> notebooks;
    // The list the home screen shows: notes without content, each with its tag names. A load
    // that changes what is listed shows the first screenful at once and appends the rest as it
    // is read (notesAppended, without notes.changed); a reload of the same list replaces it in
    // one step once it is read.
    Observable<QList<Note>> notes;
    // Tags with their note counts.
    Observable<QList<Tag>> tags;
    // None means all notes.
    Observable<std::optional<QString>> selectedNotebookId;
    // One of HomeSort::name, HomeSort::updatedAt, HomeSort::createdAt.
    Observable<QString> sortField{HomeSort::updatedAt};
    Observable<bool> sortDescending{true};
    // Set when a hit of the home search was opened; read it with consumeReopenSearch.
    Observable<bool> reopenSearch{false};
    Observable<HomeRightPanel> rightPanel{HomeRightPanel::search};
    // The tag filter (AND over tag names).
    Observable<QStringList> selectedTagIds;
    // Random notes ("回忆").
    Observable<bool> memoryMode{false};
    // Random images; only shown while memory mode is on.
    Observable<bool> galleryMode{false};
    Observable<QList<GalleryImage>> galleryImages;
    // Raised by requestSearchFocus.
    Observable<int> searchFocusCounter{0};

    // Reloads notebooks and tags, restores the remembered notebook (falling back when the
    // selected notebook is gone), then reloads the notes.
    QFuture<void> reloadLists();
    // Fills the notes list, or the gallery images, for the current mode, selection, filter and
    // sort. When loads overlap, only the one started last changes the lists. The future
    // finishes once the whole list is there.
    QFuture<void> loadNotes();

    // The sort field, one blank, "DESC" or "ASC".
    QString sortClause() const;

    // Back to the list mode with that notebook (none: all notes); remembered across runs.
    void selectNotebook(const std::optional<QString> &notebookId);
    void toggleTagFilter(const QString &tagId);
    void clearTagFilter();
    void enterMemoryMode();
    void enterGalleryMode();
    void showSearchPanel();
    void showTagPanel();
    void setSort(const QString &field, bool descending);

    // The name of the tag with that id in the tags list.
    std::optional<QString> tagNameById(const QString &tagId) const;
    // The selected tag ids that name a tag of the tags list, in filter order.
    QStringList resolvedTagIds() const;

    void requestSearchFocus();
    // True once per requestSearchFocus.
    bool consumeSearchFocus();
    // When reopenSearch is set: clears it, shows the search panel and returns true.
    bool consumeReopenSearch();

    HomeNotebookCommands &notebookCommands() { return m_notebookCommands; }
    HomeTagCommands &tagCommands() { return m_tagCommands; }
    HomeNoteCommands &noteCommands() { return m_noteCommands; }

    // What the commands share with the lists.
    const HomeNotices &notices() const { return m_notices; }
    // Runs the active search again through the rerun the search controller set.
    void rerunActiveSearch() const;
    // Remembers the choice across runs; a failed write is shown.
    void rememberNotebook(const std::optional<QString> &notebookId);
    // A selected notebook that is not in the notebooks list falls back to all notes (and that
    // choice is remembered); true when the selection changed.
    bool dropMissingSelection();

    // Rows shown before the rest of a new list is read.
    static constexpr qsizetype firstNotesPage = 200;

Q_SIGNALS:
    // Notes from index first on were appended to notes (the rest of a list being read).
    void notesAppended(qsizetype first);

private:
    QFuture<void> fetchNotes(quint64 generation);
    QFuture<void> fetchRandomNotes(quint64 generation);
    QFuture<void> streamNotes(quint64 generation);
    // Replaces the notes list; the old list is freed off the UI thread.
    void replaceNotes(QList<Note> list);
    void appendNotes(const QList<Note> &more);
    QFuture<void> fetchGallery(quint64 generation);
    // The remembered notebook becomes the selection (when it is in the notebooks list).
    void restoreRememberedNotebook();
    void clearGallery();
    // Names of the selected tags that still resolve (the AND filter of the notes list).
    QStringList selectedTagNames() const;

    DatabaseService &m_database;
    LayoutSettingsService &m_layout;
    HomeNotices m_notices{QStringLiteral("HomeController")};
    HomeNotebookCommands m_notebookCommands;
    HomeTagCommands m_tagCommands;
    HomeNoteCommands m_noteCommands;
    std::function<void()> m_searchRerun;
    bool m_searchFocusPending = false;
    // Raised by every load; a load applies its result only while it is still the latest.
    quint64 m_loadGeneration = 0;
    // The list being read, cancelled when a newer load starts; what the notes list shows.
    QFuture<QList<Note>> m_noteStream;
    std::optional<NoteListQuery> m_listedQuery;
};
