#include "screens/HomeController.h"

#include "core/LayoutSettingsService.h"
#include "store/AppException.h"
#include "store/Clock.h"
#include "store/DatabaseService.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QDebug>
#include <QFutureWatcher>
#include <QPromise>
#include <QSet>

#include <memory>
#include <type_traits>

namespace {

// The promise behind an operation's future; finishing it a second time does nothing.
template <typename T>
class Reply
{
public:
    Reply() : m_state(std::make_shared<State>()) { m_state->promise.start(); }

    QFuture<T> future() const { return m_state->promise.future(); }

    void finish(T value) const
    {
        if (m_state->done)
            return;
        m_state->done = true;
        m_state->promise.addResult(std::move(value));
        m_state->promise.finish();
    }

private:
    struct State
    {
        QPromise<T> promise;
        bool done = false;
    };
    std::shared_ptr<State> m_state;
};

template <>
class Reply<void>
{
public:
    Reply() : m_state(std::make_shared<State>()) { m_state->promise.start(); }

    QFuture<void> future() const { return m_state->promise.future(); }

    void finish() const
    {
        if (m_state->done)
            return;
        m_state->done = true;
        m_state->promise.finish();
    }

private:
    struct State
    {
        QPromise<void> promise;
        bool done = false;
    };
    std::shared_ptr<State> m_state;
};

bool hasNotebook(const QList<Notebook> &list, const QString &id)
{
    for (const Notebook &notebook : list) {
        if (notebook.id == id)
            return true;
    }
    return false;
}

bool isSortField(const QString &field)
{
    return field == HomeSort::name || field == HomeSort::updatedAt || field == HomeSort::createdAt;
}

bool isUniqueViolation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::Exception &e) {
        return e.getErrorCode() == SQLITE_CONSTRAINT;
    } catch (...) {
        return false;
    }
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
    : QObject(parent), m_database(database), m_layout(layout)
{
}

HomeController::~HomeController() = default;

void HomeController::setToastSink(ToastSink sink)
{
    m_toastSink = std::move(sink);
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
    reloadLists();
}

// Runs next(value) on the UI thread once the future has its result; an error goes to
// onError(exception) instead. An exception thrown by next goes there too, so none reaches the
// event loop. The watcher belongs to the controller, so nothing runs once it is gone.
template <typename T, typename Next, typename Fail>
void HomeController::after(QFuture<T> future, Next next, Fail onError)
{
    auto *watcher = new QFutureWatcher<T>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [watcher, next = std::move(next), onError = std::move(onError)]() mutable {
                watcher->deleteLater();
                QFuture<T> done = watcher->future();
                try {
                    if (done.isCanceled()) {
                        done.waitForFinished(); // rethrows a stored error
                        throw AppException(QStringLiteral("操作已取消"));
                    }
                    if constexpr (std::is_void_v<T>) {
                        next();
                    } else {
                        next(done.result());
                    }
                } catch (...) {
                    onError(std::current_exception());
                }
            });
    watcher->setFuture(future);
}

void HomeController::toast(const QString &title, const QString &message) const
{
    if (m_toastSink)
        m_toastSink(title, message);
    else
        qInfo().noquote() << QStringLiteral("Toast: ") + title + QStringLiteral(" ") + message;
}

void HomeController::reportError(std::exception_ptr error) const
{
    const QString message = errorMessage(error);
    if (errorTitle(error) != QStringLiteral("存储错误"))
        qWarning().noquote() << QStringLiteral("HomeController: ") + message;
    toast(errorTitle(error), message);
}

void HomeController::rerunActiveSearch() const
{
    if (!m_searchRerun)
        return;
    try {
        m_searchRerun();
    } catch (...) {
        reportError(std::current_exception());
    }
}

void HomeController::rememberNotebook(const std::optional<QString> &notebookId)
{
    try {
        m_layout.setLastNotebookId(notebookId);
    } catch (...) {
        reportError(std::current_exception());
    }
}

bool HomeController::dropMissingSelection()
{
    const std::optional<QString> selected = selectedNotebookId.get();
    if (!selected || hasNotebook(notebooks.get(), *selected))
        return false;
    selectedNotebookId.set(std::nullopt);
    rememberNotebook(std::nullopt);
    return true;
}

void HomeController::clearGallery()
{
    galleryImages.set({});
}

QFuture<void> HomeController::reloadLists()
{
    Reply<void> reply;
    auto fail = [this, reply](std::exception_ptr error) {
        reportError(error);
        reply.finish();
    };
    after(
        m_database.getNotebooks(),
        [this, reply, fail](const QList<Notebook> &loaded) {
            notebooks.set(loaded);
            after(
                m_database.getTagsWithCounts(),
                [this, reply, fail](const QList<Tag> &loadedTags) {
                    tags.set(loadedTags);
                    if (m_layout.hasLastNotebook()) {
                        const std::optional<QString> remembered = m_layout.lastNotebookId();
                        if (!remembered)
                            selectedNotebookId.set(std::nullopt);
                        else if (hasNotebook(notebooks.get(), *remembered))
                            selectedNotebookId.set(*remembered);
                    }
                    dropMissingSelection();
                    after(loadNotes(), [reply] { reply.finish(); }, fail);
                },
                fail);
        },
        fail);
    return reply.future();
}

QFuture<void> HomeController::loadNotes()
{
    const quint64 generation = ++m_loadGeneration;
    if (memoryMode.get() && galleryMode.get())
        return fetchGallery(generation);

    Reply<void> reply;
    auto fail = [this, reply, generation](std::exception_ptr error) {
        if (generation == m_loadGeneration)
            reportError(error);
        reply.finish();
    };
    if (memoryMode.get()) {
        after(
            m_database.getRandomNotes(selectedNotebookId.get(), resolvedTagIds()),
            [this, reply, generation](const QList<Note> &loaded) {
                if (generation == m_loadGeneration)
                    notes.set(loaded);
                reply.finish();
            },
            fail);
    } else {
        after(
            m_database.getNotes(selectedNotebookId.get(), sortClause(), selectedTagNames()),
            [this, reply, generation](const QList<Note> &loaded) {
                if (generation == m_loadGeneration)
                    notes.set(loaded);
                reply.finish();
            },
            fail);
    }
    return reply.future();
}

QFuture<void> HomeController::loadGallery()
{
    return fetchGallery(++m_loadGeneration);
}

QFuture<void> HomeController::fetchGallery(quint64 generation)
{
    Reply<void> reply;
    after(
        m_database.getRandomImages(selectedNotebookId.get(), resolvedTagIds()),
        [this, reply, generation](const QList<GalleryImage> &images) {
            if (generation == m_loadGeneration)
                galleryImages.set(images);
            reply.finish();
        },
        [this, reply, generation](std::exception_ptr error) {
            if (generation == m_loadGeneration)
                reportError(error);
            reply.finish();
        });
    return reply.future();
}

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
    reopenSearch.set(false);
    showSearchPanel();
    return true;
}

QFuture<void> HomeController::renameNote(const QString &noteId, const QString &title)
{
    Reply<void> reply;
    auto fail = [this, reply](std::exception_ptr error) {
        reportError(error);
        reply.finish();
    };
    after(
        m_database.renameNote(noteId, title), [this, reply, fail] { after(loadNotes(), [reply] { reply.finish(); }, fail); },
        fail);
    return reply.future();
}

QFuture<void> HomeController::deleteNote(const QString &noteId)
{
    Reply<void> reply;
    auto fail = [this, reply](std::exception_ptr error) {
        reportError(error);
        reply.finish();
    };
    after(
        m_database.deleteNote(noteId), [this, reply, fail] { after(loadNotes(), [reply] { reply.finish(); }, fail); },
        fail);
    return reply.future();
}

QFuture<std::optional<QString>> HomeController::createNotebook(const QString &name)
{
    Reply<std::optional<QString>> reply;
    const QString title = name.trimmed();
    if (title.isEmpty()) {
        reply.finish(std::nullopt);
        return reply.future();
    }
    for (const Notebook &notebook : notebooks.get()) {
        if (notebook.title == title) {
            toast(QStringLiteral("名称已存在"), QStringLiteral("笔记本「") + title + QStringLiteral("」已存在"));
            reply.finish(std::nullopt);
            return reply.future();
        }
    }
    auto fail = [this, reply](std::exception_ptr error) {
        reportError(error);
        reply.finish(std::nullopt);
    };
    after(
        m_database.createNotebook(title),
        [this, reply, fail](const QString &id) {
            after(reloadLists(), [reply, id] { reply.finish(id); }, fail);
        },
        fail);
    return reply.future();
}

QFuture<bool> HomeController::renameNotebook(const QString &notebookId, const QString &title)
{
    Reply<bool> reply;
    auto fail = [this, reply](std::exception_ptr error) {
        reportError(error);
        reply.finish(false);
    };
    after(
        m_database.renameNotebook(notebookId, title),
        [this, reply, fail] { after(reloadLists(), [reply] { reply.finish(true); }, fail); }, fail);
    return reply.future();
}

QFuture<bool> HomeController::deleteNotebook(const QString &notebookId)
{
    Reply<bool> reply;
    if (isDefaultNotebookId(notebookId)) {
        toast(QStringLiteral("无法删除"), QStringLiteral("默认笔记本不能删除"));
        reply.finish(false);
        return reply.future();
    }
    auto fail = [this, reply](std::exception_ptr error) {
        reportError(error);
        reply.finish(false);
    };
    after(
        m_database.deleteNotebook(notebookId),
        [this, reply, fail, notebookId](bool ok) {
            if (!ok) {
                reply.finish(false);
                return;
            }
            if (selectedNotebookId.get() == notebookId) {
                std::optional<QString> next;
                for (const Notebook &notebook : notebooks.get()) {
                    if (notebook.id != notebookId) {
                        next = notebook.id;
                        break;
                    }
                }
                selectedNotebookId.set(next);
                rememberNotebook(next);
            }
            // The notebook is gone whatever the reload does.
            after(reloadLists(), [reply] { reply.finish(true); },
                  [this, reply](std::exception_ptr error) {
                      reportError(error);
                      reply.finish(true);
                  });
        },
        fail);
    return reply.future();
}

QFuture<std::optional<QString>> HomeController::createTag(const QString &name)
{
    Reply<std::optional<QString>> reply;
    const QString tagName = name.trimmed();
    if (tagName.isEmpty()) {
        reply.finish(std::nullopt);
        return reply.future();
    }
    for (const Tag &tag : tags.get()) {
        if (tag.name == tagName) {
            toast(QStringLiteral("名称已存在"), QStringLiteral("标签「") + tagName + QStringLiteral("」已存在"));
            reply.finish(std::nullopt);
            return reply.future();
        }
    }
    auto fail = [this, reply](std::exception_ptr error) {
        reportError(error);
        reply.finish(std::nullopt);
    };
    after(
        m_database.getOrCreateTag(tagName),
        [this, reply, fail](const QString &id) {
            after(
                m_database.getTagsWithCounts(),
                [this, reply, id](const QList<Tag> &loaded) {
                    tags.set(loaded);
                    reply.finish(id);
                },
                // The tag exists; only the list is behind.
                [this, reply, id](std::exception_ptr error) {
                    reportError(error);
                    reply.finish(id);
                });
        },
        fail);
    return reply.future();
}

QFuture<void> HomeController::renameTag(const QString &tagId, const QString &name)
{
    Reply<void> reply;
    auto fail = [this, reply](std::exception_ptr error) {
        reportError(error);
        reply.finish();
    };
    after(
        m_database.renameTag(tagId, name),
        [this, reply, fail] {
            after(
                m_database.getTagsWithCounts(),
                [this, reply, fail](const QList<Tag> &loaded) {
                    tags.set(loaded);
                    after(
                        loadNotes(),
                        [this, reply] {
                            rerunActiveSearch();
                            reply.finish();
                        },
                        fail);
                },
                fail);
        },
        [this, reply, name](std::exception_ptr error) {
            // The store keeps tag names unique.
            if (isUniqueViolation(error))
                toast(QStringLiteral("名称已存在"), QStringLiteral("标签「") + name.trimmed() + QStringLiteral("」已存在"));
            else
                reportError(error);
            reply.finish();
        });
    return reply.future();
}

QFuture<void> HomeController::deleteTag(const QString &tagId)
{
    Reply<void> reply;
    if (isConflictTagId(tagId)) {
        toast(QStringLiteral("无法删除"), QStringLiteral("「冲突」标签不能删除"));
        reply.finish();
        return reply.future();
    }
    auto fail = [this, reply](std::exception_ptr error) {
        reportError(error);
        reply.finish();
    };
    after(
        m_database.deleteTag(tagId),
        [this, reply, fail, tagId] {
            QStringList ids = selectedTagIds.get();
            ids.removeAll(tagId);
            selectedTagIds.set(ids);
            after(
                m_database.getTagsWithCounts(),
                [this, reply, fail](const QList<Tag> &loaded) {
                    tags.set(loaded);
                    after(
                        loadNotes(),
                        [this, reply] {
                            rerunActiveSearch();
                            reply.finish();
                        },
                        fail);
                },
                fail);
        },
        fail);
    return reply.future();
}

void HomeController::findTargetNotebook(std::function<void(std::optional<QString>)> done,
                                        std::function<void()> failed)
{
    auto fail = [this, failed](std::exception_ptr error) {
        reportError(error);
        failed();
    };
    // A fresh list, so that a notebook deleted elsewhere is never chosen.
    after(
        m_database.getNotebooks(),
        [this, done, fail](const QList<Notebook> &loaded) {
            notebooks.set(loaded);
            if (dropMissingSelection())
                loadNotes();
            if (const std::optional<QString> selected = selectedNotebookId.get()) {
                done(selected);
                return;
            }
            if (!notebooks.get().isEmpty()) {
                done(notebooks.get().first().id);
                return;
            }
            after(
                createNotebook(kDefaultNotebookTitle), [done](const std::optional<QString> &id) { done(id); },
                fail);
        },
        fail);
}

QFuture<std::optional<QString>> HomeController::targetNotebookForNewNote()
{
    Reply<std::optional<QString>> reply;
    findTargetNotebook([reply](std::optional<QString> id) { reply.finish(std::move(id)); },
                       [reply] { reply.finish(std::nullopt); });
    return reply.future();
}

QFuture<std::optional<QString>> HomeController::createNote()
{
    Reply<std::optional<QString>> reply;
    auto fail = [this, reply](std::exception_ptr error) {
        reportError(error);
        reply.finish(std::nullopt);
    };
    findTargetNotebook(
        [this, reply, fail](std::optional<QString> notebookId) {
            if (!notebookId) {
                toast(QStringLiteral("无法创建"), QStringLiteral("请先创建笔记本"));
                reply.finish(std::nullopt);
                return;
            }
            Note note;
            note.notebookId = *notebookId;
            note.createdAt = nowMs();
            note.updatedAt = note.createdAt;
            after(
                m_database.createNote(note),
                [this, reply](const QString &id) {
                    // The note is stored; a failed reload is shown by loadNotes itself.
                    after(loadNotes(), [reply, id] { reply.finish(id); }, [reply, id](std::exception_ptr) { reply.finish(id); });
                },
                fail);
        },
        [reply] { reply.finish(std::nullopt); });
    return reply.future();
}
