/*
 * Splits the query into keywords, streams the store's hits into the results piece by piece and
 * opens a chosen hit in the editor. runSearch hands its serial to the callback that feeds
 * showHits, which compares it with m_resultSerial to choose between replacing and appending.
 * clearSearch takes a serial too, so pieces still on their way are dropped. The home controller
 * holds a callback that reruns the search; the constructor sets it, closing and destruction empty
 * it.
 */
#include "screens/NoteSearchController.h"

#include "core/Async.h"
#include "core/FreeOffThread.h"
#include "core/Routes.h"
#include "text/keywords/KeywordSplit.h"
#include "screens/HomeController.h"
#include "screens/HomeListLookup.h"
#include "store/DatabaseService.h"

#include <QDebug>

#include <algorithm>
#include <utility>

// The Navigator is looked up at each call, so one registered later is still found. The database
// and the home controller are looked up once and kept as pointers; they and the registry must
// outlive this object's use of the lambdas.
NoteSearchController::NoteSearchController(ServiceRegistry &registry, QObject *parent)
    : NoteSearchController(
          registry.find<HomeController>(),
          [database = &registry.find<DatabaseService>(), home = &registry.find<HomeController>()](
              const QStringList &keywords, const std::optional<QString> &notebookId,
              const std::optional<QStringList> &tagIds) {
              // Tag names from the tag list in memory.
              return database->streamSearch(keywords, notebookId, tagIds, home->tags.get());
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

// The callback set in the constructor captures this, so it must not stay with the home controller.
// m_home is a plain reference and must still be alive here.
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
    m_notices.setSink(std::move(sink));
}

QList<NoteSearchController::TextRange> NoteSearchController::keywordRanges(const QString &text,
                                                                           const QStringList &keywords)
{
    QList<TextRange> found;
    for (const QString &keyword : keywords) {
        // An empty keyword would match at every position.
        if (keyword.isEmpty())
            continue;
        qsizetype from = 0;
        while (true) {
            const qsizetype at = text.indexOf(keyword, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            found.append({int(at), int(keyword.size())});
            // Advances one unit, not the keyword's length, so overlapping matches are found: "aa"
            // in "aaa" gives {0,2} and {1,2}, merged below to {0,3}.
            from = at + 1;
        }
    }
    std::sort(found.begin(), found.end(), [](const TextRange &a, const TextRange &b) {
        return a.start != b.start ? a.start < b.start : a.length > b.length;
    });
    QList<TextRange> merged;
    for (const TextRange &range : found) {
        // With <= touching ranges merge as well: "ab" and "cd" in "abcd" give {0,2} and {2,2},
        // which become {0,4}.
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
    // No selected tag means no filter, passed as none instead of an empty list.
    const std::optional<QStringList> tags = tagIds.isEmpty() ? std::nullopt : std::optional<QStringList>(tagIds);
    return m_search(words, notebookId, tags);
}

QFuture<void> NoteSearchController::runSearch()
{
    // Raised before the cancel: a piece of the older search that still arrives fails the serial
    // comparison.
    const quint64 serial = ++m_serial;
    m_running.cancel();
    const QString text = query.get();
    const QStringList words = splitKeywords(text);
    if (words.isEmpty()) {
        m_resultKeywords.clear();
        m_resultSerial = serial;
        replaceResults({});
        busy.set(false);
        co_return;
    }

    busy.set(true);
    // Shared between this coroutine and the callback; tells after the stream's end whether a piece
    // arrived.
    auto shown = std::make_shared<bool>(false);
    try {
        QFuture<QList<SearchHit>> search = runKeywordSearch(scopeNotebookId.get(), text, m_home.selectedTagIds.get());
        // The previous search still holds all its hits.
        freeOffThread(std::exchange(m_running, search));
        std::function<void(const QList<SearchHit> &)> onHits = [this, serial, words, shown](const QList<SearchHit> &hits) {
            if (serial != m_serial)
                return;
            *shown = true;
            showHits(serial, hits, words);
        };
        QFuture<void> done = forEachResult(this, search, std::move(onHits));
        co_await inContext(this, std::move(done));
    } catch (...) {
        // The hits shown so far stay; busy ends so that the user can search again.
        if (serial == m_serial) {
            busy.set(false);
            m_notices.reportError(std::current_exception());
        }
        co_return;
    }
    // An overtaken search leaves busy and m_running alone, as they belong to the newer request by
    // now.
    if (serial != m_serial)
        co_return;
    // Without a single piece the old hits would stay, so an empty one replaces them.
    if (!*shown)
        showHits(serial, {}, words);
    busy.set(false);
    // The stream still holds every piece shown; the results list has them now.
    freeOffThreadAndTrim(std::exchange(m_running, {}));
}

void NoteSearchController::showHits(quint64 serial, const QList<SearchHit> &hits, const QStringList &words)
{
    if (m_resultSerial != serial) {
        m_resultSerial = serial;
        // Equal hits keep their list; when just the keywords differ, refresh is called, because
        // m_resultKeywords has changed with them.
        const bool newWords = m_resultKeywords != words;
        m_resultKeywords = words;
        if (results.get() != hits)
            replaceResults(hits);
        else if (newWords)
            results.refresh();
        return;
    }
    if (hits.isEmpty())
        return;
    // Taken before the append, so it is the index of the first new hit: with 20 hits shown and 5
    // more arriving, resultsAppended carries 20.
    const qsizetype first = results.get().size();
    results.editQuietly([&hits](QList<SearchHit> &list) { list.append(hits); });
    Q_EMIT resultsAppended(first);
}

void NoteSearchController::replaceResults(QList<SearchHit> hits)
{
    freeOffThread(results.exchange(std::move(hits)));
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
    // Both serials move together, so resultsAreLatest holds for the emptied list while a running
    // search is left with an older serial.
    m_resultSerial = ++m_serial;
    m_running.cancel();
    query.set(QString());
    m_resultKeywords.clear();
    replaceResults({});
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
    // Both an empty lookup function and a null result end in the warning below.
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
