#pragma once

#include "core/Observable.h"
#include "core/ServiceRegistry.h"
#include "screens/HomeNotices.h"
#include "store/Records.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class HomeController;
class Navigator;

// The home keyword search: the query as typed, the notebook scope, the hits and the busy state.
// Every search takes the next request number; only the latest request may publish its hits, so
// a slower, older search never overwrites a newer one. UI thread only.
class NoteSearchController : public QObject, public Controller
{
    Q_OBJECT

public:
    // The store's search: keywords, notebook id (none: all notebooks), tag ids (none: no filter).
    // Its future may give the hits in several results, in order, as they are found.
    using SearchFunction = std::function<QFuture<QList<SearchHit>>(
        const QStringList &keywords, const std::optional<QString> &notebookId, const std::optional<QStringList> &tagIds)>;
    using NavigatorLookup = std::function<Navigator *()>;
    using ToastSink = HomeNotices::ToastSink;

    // A part of a text to highlight, in UTF-16 code units.
    struct TextRange
    {
        int start = 0;
        int length = 0;
        bool operator==(const TextRange &) const = default;
    };

    // Looks up HomeController and DatabaseService in the registry; navigates with the registry's
    // Navigator.
    explicit NoteSearchController(ServiceRegistry &registry, QObject *parent = nullptr);
    NoteSearchController(HomeController &home, SearchFunction search, NavigatorLookup navigator,
                         QObject *parent = nullptr);
    ~NoteSearchController() override;

    // Where store errors are shown; without a sink they go to the debug log.
    void setToastSink(ToastSink sink);

    void onClose() override;

    HomeController &home() const { return m_home; }

    // The search field's text as typed (not trimmed).
    Observable<QString> query;
    // None means all notebooks.
    Observable<std::optional<QString>> scopeNotebookId;
    // The first hits of a search replace the previous ones (results.changed); later ones are
    // appended (resultsAppended, without results.changed).
    Observable<QList<SearchHit>> results;
    Observable<bool> busy{false};
    // True once the results are those of the latest search (some of them, while busy).
    bool resultsAreLatest() const { return m_resultSerial == m_serial; }

    quint64 requestSerial() const { return m_serial; }
    // The keywords of the search whose hits are shown.
    const QStringList &resultKeywords() const { return m_resultKeywords; }

    // Searches for the current query and scope with the home tag filter. A blank query clears the
    // hits and makes any search still running publish nothing. The future finishes (without an
    // exception) once this request is done, published or overtaken.
    QFuture<void> runSearch();
    // Runs the search again when the query, trimmed, is not empty (the home tag filter or tag
    // names changed).
    void rerunActiveSearch();
    // Sets the scope and searches again.
    void setScope(const std::optional<QString> &notebookId);
    // Empties the query and the hits; a search still running publishes nothing.
    void clearSearch();
    // Opens the note at the hit's line in the editor, with the query as typed; the home page
    // shows the search panel again on the way back.
    void openSearchHit(const SearchHit &hit);

    // The store's search for the words of the query.
    QFuture<QList<SearchHit>> runKeywordSearch(const std::optional<QString> &notebookId, const QString &queryText,
                                               const QStringList &tagIds) const;

    // Where the keywords occur in text, ignoring case; sorted, overlapping ones merged.
    static QList<TextRange> keywordRanges(const QString &text, const QStringList &keywords);

Q_SIGNALS:
    // Hits from index first on were appended to results.
    void resultsAppended(qsizetype first);

private:
    void dropMissingScope();
    // Shows the hits of a search: the first piece replaces the results, the others append.
    void showHits(quint64 serial, const QList<SearchHit> &hits, const QStringList &words);
    void replaceResults(QList<SearchHit> hits);

    HomeController &m_home;
    SearchFunction m_search;
    NavigatorLookup m_navigator;
    HomeNotices m_notices{QStringLiteral("Search failed")};
    quint64 m_serial = 0;
    // The search whose hits the results hold.
    quint64 m_resultSerial = 0;
    QStringList m_resultKeywords;
    QFuture<QList<SearchHit>> m_running;
};

// Creates the search controller (after the home controller) and registers it.
void registerNoteSearchController(ServiceRegistry &registry);
