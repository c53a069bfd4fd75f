/*
 * Keeps the home screen's lists in step with its selection, tag filter, sort order and browsing
 * mode. The setters change the observables first and then call loadNotes, which takes a new
 * generation number and chooses between random images, random notes and a streamed list. Each of
 * these loads compares its number with m_loadGeneration before it touches a list or reports an
 * error, so an overtaken load ends silently. reloadLists reads notebooks and tags before the
 * notes, because the notes query depends on the selection and the tag names.
 */
#include "screens/HomeController.h"

#include "core/Async.h"
#include "core/FreeOffThread.h"
#include "core/LayoutSettingsService.h"
#include "screens/HomeListLookup.h"
#include "store/DatabaseService.h"

#include <QDebug>

#include <exception>
#include <utility>

namespace {

bool isSortField(const QString &field)
{
    return field == HomeSort::name || field == HomeSort::updatedAt || field == HomeSort::createdAt;
}

} // namespace

QString homeRightPanelText(HomeRightPanel panel)
{
    switch (panel) {
    case HomeRightPanel::search:
        return QStringLiteral("HomeRightPanel.search");
    case HomeRightPanel::tags:
        return QStringLiteral("HomeRightPanel.tags");
    }
    return {};
}

HomeController::HomeController(ServiceRegistry &registry, QObject *parent)
    : HomeController(registry.find<DatabaseService>(), registry.find<LayoutSettingsService>(), parent)
{
}

HomeController::HomeController(DatabaseService &database, LayoutSettingsService &layout, QObject *parent)
    : QObject(parent),
      m_database(database),
      m_layout(layout),
      m_notebookCommands(*this, database),
      m_tagCommands(*this, database),
      m_noteCommands(*this, database)
{
}

HomeController::~HomeController() = default;

void HomeController::setToastSink(ToastSink sink)
{
    m_notices.setSink(std::move(sink));
}

void HomeController::setActiveSearchRerun(std::function<void()> rerun)
{
    m_searchRerun = std::move(rerun);
}

void HomeController::onStart()
{
    startUp();
}

void HomeController::startUp()
{
    Controller::onStart();
    // The future can be dropped because reloadLists reports its own failures.
    reloadLists();
}

void HomeController::rerunActiveSearch() const
{
    if (!m_searchRerun)
        return;
    // The rerun is a foreign callback; its exceptions end here as a toast, so a filter change that
    // has already been applied is not cut short.
    try {
        m_searchRerun();
    } catch (...) {
        m_notices.reportError(std::current_exception());
    }
}

void HomeController::rememberNotebook(const std::optional<QString> &notebookId)
{
    // Callers set the selection first, so a failed write costs only the memory of the choice, not
    // the choice itself.
    try {
        m_layout.setLastNotebookId(notebookId);
    } catch (...) {
        m_notices.reportError(std::current_exception());
    }
}

bool HomeController::dropMissingSelection()
{
    const std::optional<QString> selected = selectedNotebookId.get();
    // No selection stands for all notes and can never be missing.
    if (!selected || hasNotebook(notebooks.get(), *selected))
        return false;
    selectedNotebookId.set(std::nullopt);
    rememberNotebook(std::nullopt);
    return true;
}

void HomeController::restoreRememberedNotebook()
{
    // Tells "nothing remembered yet", which leaves the selection alone, from a remembered "all
    // notes", which clears it. A remembered id that is not in the list changes nothing here;
    // dropMissingSelection then checks whatever is selected.
    if (!m_layout.hasLastNotebook())
        return;
    const std::optional<QString> remembered = m_layout.lastNotebookId();
    if (!remembered)
        selectedNotebookId.set(std::nullopt);
    else if (hasNotebook(notebooks.get(), *remembered))
        selectedNotebookId.set(*remembered);
}

void HomeController::clearGallery()
{
    galleryImages.set({});
}

QFuture<void> HomeController::reloadLists()
{
    try {
        // The notebooks must be in place before the two selection steps, which look ids up in
        // them. If the tags then fail to load, the new notebooks stay and the notes are not
        // reloaded.
        notebooks.set(co_await inContext(this, m_database.getNotebooks()));
        tags.set(co_await inContext(this, m_database.getTagsWithCounts()));
        restoreRememberedNotebook();
        dropMissingSelection();
    } catch (...) {
        m_notices.reportError(std::current_exception());
        co_return;
    }
    co_await inContext(this, loadNotes());
}

QFuture<void> HomeController::loadNotes()
{
    // Raised before the mode is looked at, so that a load of one kind also overtakes a load of the
    // other: a piece of a note stream that arrives after the gallery opened is ignored.
    const quint64 generation = ++m_loadGeneration;
    if (memoryMode.get() && galleryMode.get())
        return fetchGallery(generation);
    return fetchNotes(generation);
}

QFuture<void> HomeController::fetchNotes(quint64 generation)
{
    // Asks the running read to stop; a piece that still arrives is dropped by the generation check
    // in onPiece.
    m_noteStream.cancel();
    return memoryMode.get() ? fetchRandomNotes(generation) : streamNotes(generation);
}

QFuture<void> HomeController::fetchRandomNotes(quint64 generation)
{
    try {
        QFuture<QList<Note>> loading = m_database.getRandomNotes(selectedNotebookId.get(), resolvedTagIds());
        QList<Note> loaded = co_await inContext(this, std::move(loading));
        if (generation == m_loadGeneration) {
            // Random notes are the answer to no list query. Without the reset, going back to the
            // earlier list would count as a reload and leave the random notes on screen until the
            // whole list was read.
            m_listedQuery.reset();
            replaceNotes(std::move(loaded));
        }
    } catch (...) {
        if (generation == m_loadGeneration)
            m_notices.reportError(std::current_exception());
    }
}

QFuture<void> HomeController::streamNotes(quint64 generation)
{
    // Taken once, before any waiting, so that the query and the later note of what is listed agree
    // even when the selection changes meanwhile.
    const NoteListQuery query{selectedNotebookId.get(), sortClause(), selectedTagNames()};
    // The same list again (after a save, say) stays as it is until the new one is complete, so
    // that the view keeps its place; a different list shows its first rows at once.
    const bool reload = m_listedQuery && *m_listedQuery == query && !notes.get().isEmpty();
    try {
        QFuture<QList<Note>> stream = m_database.streamNotes(query, tags.get(), firstNotesPage);
        // The previous stream still holds all its notes.
        freeOffThread(std::exchange(m_noteStream, stream));
        // Shared, because the callback is kept in a std::function while this coroutine reads the
        // collected list after the wait.
        auto whole = std::make_shared<QList<Note>>();
        auto first = std::make_shared<bool>(true);
        std::function<void(const QList<Note> &)> onPiece = [this, generation, reload, whole, first,
                                                             query](const QList<Note> &piece) {
            // With pieces of 200 and 250 rows, a new list is replaced by the first 200 and then
            // announces notesAppended(200); a reload only collects all 450 and leaves the swap to
            // the end.
            if (generation != m_loadGeneration)
                return;
            if (reload) {
                whole->append(piece);
            } else if (*first) {
                // Recorded together with the first rows, so a stream that fails before its first
                // piece leaves the record matching the old list, which is still shown.
                m_listedQuery = query;
                replaceNotes(piece);
            } else {
                appendNotes(piece);
            }
            *first = false;
        };
        QFuture<void> done = forEachResult(this, stream, std::move(onPiece));
        co_await inContext(this, std::move(done));
        // An unchanged list is not replaced, so a reload that found nothing new does not disturb
        // the view.
        if (generation == m_loadGeneration && reload && *whole != notes.get())
            replaceNotes(std::move(*whole));
    } catch (...) {
        if (generation == m_loadGeneration)
            m_notices.reportError(std::current_exception());
    }
}

void HomeController::replaceNotes(QList<Note> list)
{
    // Qt lists share their data implicitly: the same pointer and size mean the same rows, found
    // without comparing them.
    if (list.constData() == notes.get().constData() && list.size() == notes.get().size())
        return;
    freeOffThread(notes.exchange(std::move(list)));
}

void HomeController::appendNotes(const QList<Note> &more)
{
    if (more.isEmpty())
        return;
    // Read before the append: the old size is the index of the first new row.
    const qsizetype first = notes.get().size();
    notes.editQuietly([&more](QList<Note> &list) { list.append(more); });
    Q_EMIT notesAppended(first);
}

QFuture<void> HomeController::fetchGallery(quint64 generation)
{
    try {
        QList<GalleryImage> images =
            co_await inContext(this, m_database.getRandomImages(selectedNotebookId.get(), resolvedTagIds()));
        // The notes list and m_listedQuery stay untouched, so returning from the gallery to the
        // same query counts as a reload.
        if (generation == m_loadGeneration)
            galleryImages.set(std::move(images));
    } catch (...) {
        if (generation == m_loadGeneration)
            m_notices.reportError(std::current_exception());
    }
}

// Ids without a tag in the list are left out, and two tags of the same name give it once, in
// filter order.
QStringList HomeController::selectedTagNames() const
{
    QStringList names;
    for (const QString &id : selectedTagIds.get()) {
        if (const std::optional<QString> name = tagNameById(id); name && !names.contains(*name))
            names.append(*name);
    }
    return names;
}

QString HomeController::sortClause() const
{
    return sortField.get() + QStringLiteral(" ") + (sortDescending.get() ? QStringLiteral("DESC") : QStringLiteral("ASC"));
}

void HomeController::selectNotebook(const std::optional<QString> &notebookId)
{
    // Modes and selection are all set before loadNotes, which reads them when it picks the load
    // and builds the query.
    memoryMode.set(false);
    galleryMode.set(false);
    clearGallery();
    selectedNotebookId.set(notebookId);
    rememberNotebook(notebookId);
    loadNotes();
}

void HomeController::toggleTagFilter(const QString &tagId)
{
    QStringList ids = selectedTagIds.get();
    if (ids.contains(tagId))
        ids.removeAll(tagId);
    else
        ids.append(tagId);
    selectedTagIds.set(ids);
    loadNotes();
    // Does not wait for the notes; the search follows the new filter on its own.
    rerunActiveSearch();
}

void HomeController::clearTagFilter()
{
    if (selectedTagIds.get().isEmpty())
        return;
    selectedTagIds.set({});
    loadNotes();
    rerunActiveSearch();
}

void HomeController::enterMemoryMode()
{
    memoryMode.set(true);
    galleryMode.set(false);
    clearGallery();
    // Runs on every call, so entering the mode again asks the store for another random set.
    loadNotes();
}

void HomeController::enterGalleryMode()
{
    memoryMode.set(true);
    galleryMode.set(true);
    loadNotes();
}

void HomeController::showSearchPanel()
{
    rightPanel.set(HomeRightPanel::search);
}

void HomeController::showTagPanel()
{
    rightPanel.set(HomeRightPanel::tags);
}

void HomeController::setSort(const QString &field, bool descending)
{
    // The field ends up in an ORDER BY; anything but the known columns is ignored.
    if (isSortField(field))
        sortField.set(field);
    else
        qWarning().noquote() << QStringLiteral("HomeController: unknown sort field ") + field;
    // The direction applies even when the field was refused; the list is then sorted by the
    // previous field.
    sortDescending.set(descending);
    loadNotes();
}

std::optional<QString> HomeController::tagNameById(const QString &tagId) const
{
    for (const Tag &tag : tags.get()) {
        if (tag.id == tagId)
            return tag.name;
    }
    return std::nullopt;
}

// A filter of "a", "gone", "a", where only "a" names a tag, gives just "a".
QStringList HomeController::resolvedTagIds() const
{
    QStringList ids;
    for (const QString &id : selectedTagIds.get()) {
        if (tagNameById(id) && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

void HomeController::requestSearchFocus()
{
    // Set before the counter, so that a watcher of the counter that calls consumeSearchFocus at
    // once finds the request. Several requests before that call are answered by one true.
    m_searchFocusPending = true;
    searchFocusCounter.set(searchFocusCounter.get() + 1);
}

bool HomeController::consumeSearchFocus()
{
    if (!m_searchFocusPending)
        return false;
    m_searchFocusPending = false;
    return true;
}

bool HomeController::consumeReopenSearch()
{
    if (!reopenSearch.get())
        return false;
    // Cleared before the panel is shown, so the request is already used up for whoever reacts to
    // the panel change.
    reopenSearch.set(false);
    showSearchPanel();
    return true;
}
