#include "screens/NoteSearchController.h"

#include "core/Async.h"
#include "core/Routes.h"
#include "editor/keywords/KeywordSplit.h"
#include "screens/HomeController.h"
#include "screens/HomeListLookup.h"
#include "store/DatabaseService.h"

#include <QDebug>

#include <algorithm>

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
    m_notices.setSink(std::move(sink));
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
        co_return;
    }

    busy.set(true);
    QList<SearchHit> hits;
    try {
        hits = co_await inContext(this, runKeywordSearch(scopeNotebookId.get(), text, m_home.selectedTagIds.get()));
    } catch (...) {
        // The previous hits stay; busy ends so that the user can search again.
        if (serial == m_serial) {
            busy.set(false);
            m_notices.reportError(std::current_exception());
        }
        co_return;
    }
    if (serial != m_serial)
        co_return;
    const bool sameHits = results.get() == hits;
    const bool newWords = m_resultKeywords != words;
    m_resultKeywords = words;
    if (!sameHits)
        results.set(std::move(hits));
    else if (newWords)
        results.refresh();
    busy.set(false);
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
