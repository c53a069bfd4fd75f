#include "screens/NoteSearchController.h"

#include "core/Routes.h"
#include "editor/keywords/KeywordSplit.h"
#include "screens/HomeController.h"
#include "store/AppException.h"
#include "store/DatabaseService.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QPromise>

#include <algorithm>
#include <memory>

namespace {

QFuture<void> finishedFuture()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

bool hasNotebook(const QList<Notebook> &list, const QString &id)
{
    return std::any_of(list.begin(), list.end(), [&](const Notebook &notebook) { return notebook.id == id; });
}

} // namespace

NoteSearchController::NoteSearchController(ServiceRegistry &registry, QObject *parent)
    : NoteSearchController(
          registry.find<HomeController>(),
          [database = &registry.find<DatabaseService>()](const QStringList &keywords,
                                                          const std::optional<QString> &notebookId,
                                                          const std::optional<QStringList> &tagIds) {
              return database->searchNotes(keywords, notebookId, tagIds);
          },
          [registry = &registry]() { return registry->tryFind<Navigator>(); }, parent)
{
}

NoteSearchController::NoteSearchController(HomeController &home, SearchFunction search, NavigatorLookup navigator,
                                           QObject *parent)
    : QObject(parent), m_home(home), m_search(std::move(search)), m_navigator(std::move(navigator))
{
    m_home.setActiveSearchRerun([this] { rerunActiveSearch(); });
    connect(&m_home.notebooks, &ObservableSignal::changed, this, [this] { dropMissingScope(); });
}

NoteSearchController::~NoteSearchController()
{
    m_home.setActiveSearchRerun({});
}

void NoteSearchController::onClose()
{
    m_home.setActiveSearchRerun({});
}

void NoteSearchController::setToastSink(ToastSink sink)
{
    m_toastSink = std::move(sink);
}

void NoteSearchController::toast(const QString &title, const QString &message) const
{
    if (m_toastSink)
        m_toastSink(title, message);
    else
        qInfo().noquote() << QStringLiteral("Toast: ") + title + QStringLiteral(" ") + message;
}

void NoteSearchController::reportError(std::exception_ptr error) const
{
    const QString message = errorMessage(error);
    if (errorTitle(error) != QStringLiteral("存储错误"))
        qWarning().noquote() << QStringLiteral("Search failed: ") + message;
    toast(errorTitle(error), message);
}

QStringList NoteSearchController::splitKeywords(const QString &queryText)
{
    return ::splitKeywords(queryText);
}

QList<NoteSearchController::TextRange> NoteSearchController::keywordRanges(const QString &text,
                                                                           const QStringList &keywords)
{
    QList<TextRange> found;
    for (const QString &keyword : keywords) {
        if (keyword.isEmpty())
            continue;
        qsizetype from = 0;
        while (true) {
            const qsizetype at = text.indexOf(keyword, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            found.append({int(at), int(keyword.size())});
            from = at + 1;
        }
    }
    std::sort(found.begin(), found.end(), [](const TextRange &a, const TextRange &b) {
        return a.start != b.start ? a.start < b.start : a.length > b.length;
    });
    QList<TextRange> merged;
    for (const TextRange &range : found) {
        if (!merged.isEmpty() && range.start <= merged.last().start + merged.last().length) {
            TextRange &last = merged.last();
            last.length = std::max(last.start + last.length, range.start + range.length) - last.start;
        } else {
            merged.append(range);
        }
    }
    return merged;
}

QFuture<QList<SearchHit>> NoteSearchController::runKeywordSearch(const std::optional<QString> &notebookId,
                                                                 const QString &queryText,
                                                                 const QStringList &tagIds) const
{
    const QStringList words = splitKeywords(queryText);
    const std::optional<QStringList> tags = tagIds.isEmpty() ? std::nullopt : std::optional<QStringList>(tagIds);
    return m_search(words, notebookId, tags);
}

QFuture<void> NoteSearchController::runSearch()
{
    const quint64 serial = ++m_serial;
    const QString text = query.get();
    const QStringList words = splitKeywords(text);
    if (words.isEmpty()) {
        m_resultKeywords.clear();
        results.set({});
        busy.set(false);
        return finishedFuture();
    }

    busy.set(true);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const auto fail = [this, serial](std::exception_ptr error) {
        // The previous hits stay; busy ends so that the user can search again.
        if (serial != m_serial)
            return;
        busy.set(false);
        reportError(error);
    };

    QFuture<QList<SearchHit>> pending;
    try {
        pending = runKeywordSearch(scopeNotebookId.get(), text, m_home.selectedTagIds.get());
    } catch (...) {
        fail(std::current_exception());
        promise->finish();
        return promise->future();
    }

    // The watcher belongs to the controller, so nothing runs once it is gone.
    auto *watcher = new QFutureWatcher<QList<SearchHit>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, promise, serial, words, fail] {
        watcher->deleteLater();
        QFuture<QList<SearchHit>> done = watcher->future();
        try {
            if (done.isCanceled()) {
                done.waitForFinished(); // rethrows a stored error
                throw AppException(QStringLiteral("操作已取消"));
            }
            QList<SearchHit> hits = done.result();
            if (serial == m_serial) {
                const bool sameHits = results.get() == hits;
                const bool newWords = m_resultKeywords != words;
                m_resultKeywords = words;
                if (!sameHits)
                    results.set(std::move(hits));
                else if (newWords)
                    results.refresh();
                busy.set(false);
            }
        } catch (...) {
            fail(std::current_exception());
        }
        promise->finish();
    });
    watcher->setFuture(pending);
    return promise->future();
}

void NoteSearchController::rerunActiveSearch()
{
    if (!splitKeywords(query.get()).isEmpty())
        runSearch();
}

void NoteSearchController::setScope(const std::optional<QString> &notebookId)
{
    scopeNotebookId.set(notebookId);
    runSearch();
}

void NoteSearchController::clearSearch()
{
    ++m_serial;
    query.set(QString());
    m_resultKeywords.clear();
    results.set({});
    busy.set(false);
}

void NoteSearchController::openSearchHit(const SearchHit &hit)
{
    m_home.reopenSearch.set(true);
    m_home.showSearchPanel();
    EditRouteArgs args;
    args.id = hit.note.id;
    args.lineIndex = hit.lineIndex;
    args.query = query.get();
    args.fromHomeSearch = true;
    Navigator *navigator = m_navigator ? m_navigator() : nullptr;
    if (!navigator) {
        qWarning().noquote() << QStringLiteral("Navigation unavailable: ") + Routes::diaryEdit;
        return;
    }
    navigator->pushNamed(Routes::diaryEdit, args.toMap());
}

void NoteSearchController::dropMissingScope()
{
    const std::optional<QString> scope = scopeNotebookId.get();
    if (scope && !hasNotebook(m_home.notebooks.get(), *scope))
        scopeNotebookId.set(std::nullopt);
}

void registerNoteSearchController(ServiceRegistry &registry)
{
    registry.put(std::make_unique<NoteSearchController>(registry));
}
