#pragma once

#include "core/Observable.h"
#include "core/ServiceRegistry.h"
#include "screens/HomeSort.h"
#include "store/Records.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

class DatabaseService;
class LayoutSettingsService;

// Which view the right panel of the home screen shows.
enum class HomeRightPanel { search, tags };

// "HomeRightPanel.search" / "HomeRightPanel.tags".
QString homeRightPanelText(HomeRightPanel panel);

// State and actions of the home screen: the notebook, note and tag lists, the selection, the tag
// filter, the sort order and the browsing mode (list, random notes, image gallery).
//
// Every operation runs on the UI thread. The futures it returns always finish without an
// exception: a failure of the store is shown through the toast sink ("存储错误" and the message
// for a StorageException) and the lists keep their previous content; the future then gives its
// empty value (none, false).
class HomeController : public QObject, public Controller
{
    Q_OBJECT

public:
    // Toasts take the title first, then the message.
    using ToastSink = std::function<void(const QString &title, const QString &message)>;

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
    // The list the home screen shows: notes without content, each with its tag names.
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
    // sort. When loads overlap, only the one started last changes the lists.
    QFuture<void> loadNotes();
    QFuture<void> loadGallery();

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

    QFuture<void> renameNote(const QString &noteId, const QString &title);
    QFuture<void> deleteNote(const QString &noteId);

    // The new id; none for a blank name or a title that exists already ("名称已存在").
    QFuture<std::optional<QString>> createNotebook(const QString &name);
    // True once renamed and the lists reloaded.
    QFuture<bool> renameNotebook(const QString &notebookId, const QString &title);
    // False for the default notebook ("无法删除"), a notebook that still holds notes, or an error.
    QFuture<bool> deleteNotebook(const QString &notebookId);

    // The tag's id; none for a blank name or a name that exists already ("名称已存在").
    QFuture<std::optional<QString>> createTag(const QString &name);
    QFuture<void> renameTag(const QString &tagId, const QString &name);
    // The conflict tag is refused ("无法删除").
    QFuture<void> deleteTag(const QString &tagId);

    // Stores an empty note in targetNotebookForNewNote and reloads the notes; none ("无法创建")
    // when there is no notebook to put it in.
    QFuture<std::optional<QString>> createNote();
    // The selected notebook when it still exists, else the first notebook, else a new "默认笔记".
    QFuture<std::optional<QString>> targetNotebookForNewNote();

private:
    template <typename T, typename Next, typename Fail>
    void after(QFuture<T> future, Next next, Fail fail);

    void toast(const QString &title, const QString &message) const;
    void reportError(std::exception_ptr error) const;
    void rerunActiveSearch() const;
    void rememberNotebook(const std::optional<QString> &notebookId);
    // A selected notebook that is not in the notebooks list falls back to all notes (and that
    // choice is remembered); true when the selection changed.
    bool dropMissingSelection();
    QFuture<void> fetchGallery(quint64 generation);
    // Calls done with the target notebook (none when there is none), or failed after an error
    // was shown.
    void findTargetNotebook(std::function<void(std::optional<QString>)> done, std::function<void()> failed);
    void clearGallery();
    std::optional<QStringList> tagIdsForQuery() const;
    // Names of the selected tags that still resolve (the AND filter of the notes list).
    QStringList selectedTagNames() const;

    DatabaseService &m_database;
    LayoutSettingsService &m_layout;
    ToastSink m_toastSink;
    std::function<void()> m_searchRerun;
    bool m_searchFocusPending = false;
    // Raised by every load; a load applies its result only while it is still the latest.
    quint64 m_loadGeneration = 0;
};
