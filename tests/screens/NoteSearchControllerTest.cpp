/*
 * Checks the home screen's note search: which words, notebook scope and tags reach the store,
 * which of several overlapping searches may publish, and what opening a hit hands to the editor.
 * HeldSearch sits between the controller and the real store, records each call and can keep back
 * its result, which lets a test choose the order of completion. The usual path is to set the
 * query, wait for runSearch() and read results. Changes of scope and tag filter start searches
 * without giving the test a future, so those tests wait on busy or on the results.
 */
#include "HomeControllerFixture.h"
#include "RecordingNavigator.h"

#include "core/Routes.h"
#include "screens/NoteSearchController.h"

#include <QPromise>

#include <memory>
#include <utility>

namespace {

// Keeps the order of the hits; a test that does not care about the order sorts the titles itself.
QStringList titlesOf(const QList<SearchHit> &hits)
{
    QStringList titles;
    for (const SearchHit &hit : hits)
        titles.append(hit.note.title);
    return titles;
}

// The real store's search, with the delivery of chosen calls held back until released, so that
// a test decides which of two overlapping searches finishes first.
class HeldSearch
{
public:
    struct Call
    {
        QStringList keywords;
        std::optional<QString> notebookId;
        std::optional<QStringList> tagIds;
    };

    explicit HeldSearch(DatabaseService &db) : m_db(db) {}
    // Delivers what a test left held, for instance after an early failure, so that no future stays
    // unfinished.
    ~HeldSearch()
    {
        for (Held &held : m_held)
            deliver(held);
    }

    // The returned function captures this object, which must therefore outlive the controller that
    // uses it.
    NoteSearchController::SearchFunction function()
    {
        return [this](const QStringList &keywords, const std::optional<QString> &notebookId,
                      const std::optional<QStringList> &tagIds) {
            // Recorded for held and unheld calls alike, before the store is asked.
            calls.append({keywords, notebookId, tagIds});
            // The real search starts right away even when its result is held back; only the
            // delivery is delayed.
            QFuture<QList<SearchHit>> real = m_db.searchNotes(keywords, notebookId, tagIds);
            if (!holdNext)
                return real;
            // Applies to one call only, so a test sets the flag again before each search it wants
            // to hold.
            holdNext = false;
            auto promise = std::make_shared<QPromise<QList<SearchHit>>>();
            promise->start();
            m_held.append({promise, real});
            return promise->future();
        };
    }

    // Delivers the store's result of the n-th held call.
    void release(int n) { deliver(m_held[n]); }

    // Holds back the result of the next call. Held calls are numbered from 0 in their own list,
    // which differs from the index in calls as soon as one call was not held.
    bool holdNext = false;
    QList<Call> calls;

private:
    struct Held
    {
        // Shared because a QPromise cannot be copied, while the list needs entries that can be.
        std::shared_ptr<QPromise<QList<SearchHit>>> promise;
        QFuture<QList<SearchHit>> real;
        bool done = false;
    };

    // Waits for the store's result and passes it on, an exception included, so the controller sees
    // the same outcome as without the delay. The done flag makes a second delivery, such as the
    // destructor's after release(), do nothing.
    static void deliver(Held &held)
    {
        if (held.done)
            return;
        held.done = true;
        // Waits with the event loop running, and gives up after a deadline so that a stuck store
        // fails the test instead of hanging it.
        if (!QTest::qWaitFor([&] { return held.real.isFinished(); }, kAwaitDeadlineMs)) {
            ADD_FAILURE() << "the store's search did not finish";
        } else {
            try {
                held.promise->addResult(futureValue(held.real));
            } catch (...) {
                held.promise->setException(std::current_exception());
            }
        }
        // Reached on every path, even after a timeout, so whoever waits for the future gets an
        // end.
        held.promise->finish();
    }

    DatabaseService &m_db;
    QList<Held> m_held;
};

class NoteSearchControllerTest : public HomeControllerFixture
{
protected:
    // The words are spread so that counts tell searches apart: 苹果 finds 派 and 汁, 香蕉 finds 汁 and 船,
    // and both together only 汁. The tag 甜点 is on 派 and 船.
    void SetUp() override
    {
        work = addNotebook(QStringLiteral("工作"));
        life = addNotebook(QStringLiteral("生活"));
        addNote(QStringLiteral("苹果派"), work, {QStringLiteral("甜点")}, QStringLiteral("面粉\n苹果 和 黄油\n烤箱"));
        addNote(QStringLiteral("苹果汁"), life, {}, QStringLiteral("苹果\n香蕉"));
        addNote(QStringLiteral("香蕉船"), life, {QStringLiteral("甜点")}, QStringLiteral("只有香蕉"));
        start();
        held = std::make_unique<HeldSearch>(*db);
        search = std::make_unique<NoteSearchController>(*home, held->function(), [this] { return &navigator; });
    }

    void TearDown() override
    {
        // The controller goes first: its search function points into held, whose destructor may
        // still deliver results that must no longer reach it.
        search.reset();
        held.reset();
    }

    // Sets the query and waits for the search.
    QList<SearchHit> searchFor(const QString &text)
    {
        search->query.set(text);
        awaitFuture(search->runSearch());
        return search->results.get();
    }

    QString work;
    QString life;
    RecordingNavigator navigator;
    std::unique_ptr<HeldSearch> held;
    std::unique_ptr<NoteSearchController> search;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Highlight ranges of the keywords in a shown text.

struct RangeCase
{
    const char *name;
    QString text;
    QStringList keywords;
    // Start and length in QString units, sorted by start and without overlaps.
    QList<NoteSearchController::TextRange> ranges;
};

class KeywordRangeTest : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(KeywordRangeTest, FindsEveryOccurrenceMerged)
{
    const QList<NoteSearchController::TextRange> got =
        NoteSearchController::keywordRanges(GetParam().text, GetParam().keywords);
    // Stops on a different count, since the loop indexes both lists with the same i.
    ASSERT_EQ(got.size(), GetParam().ranges.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].start, GetParam().ranges[i].start) << i;
        EXPECT_EQ(got[i].length, GetParam().ranges[i].length) << i;
    }
}

// OverlappingMerged: "ab" covers 0 to 2 and "bc" 1 to 3, giving {0, 3}. Ranges that only touch are
// joined as well. In SelfOverlap "aa" is found at 0 and at 1, giving {0, 3}; a scan that jumped
// past each match would stop at {0, 2}.
INSTANTIATE_TEST_SUITE_P(
    Texts, KeywordRangeTest,
    ::testing::Values(
        RangeCase{"NoMatch", QStringLiteral("hello"), {QStringLiteral("x")}, {}},
        RangeCase{"IgnoresCase", QStringLiteral("An Apple"), {QStringLiteral("apple")}, {{3, 5}}},
        RangeCase{"EveryOccurrence", QStringLiteral("苹果和苹果"), {QStringLiteral("苹果")}, {{0, 2}, {3, 2}}},
        RangeCase{"OverlappingMerged", QStringLiteral("abcd"), {QStringLiteral("bc"), QStringLiteral("ab")}, {{0, 3}}},
        RangeCase{"TouchingMerged", QStringLiteral("abcd"), {QStringLiteral("ab"), QStringLiteral("cd")}, {{0, 4}}},
        RangeCase{"SelfOverlap", QStringLiteral("aaa"), {QStringLiteral("aa")}, {{0, 3}}},
        RangeCase{"ContainedKept", QStringLiteral("xabcx"), {QStringLiteral("abc"), QStringLiteral("b")}, {{1, 3}}},
        RangeCase{"SortedByPosition", QStringLiteral("b a"), {QStringLiteral("a"), QStringLiteral("b")},
                  {{0, 1}, {2, 1}}}),
    [](const ::testing::TestParamInfo<RangeCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Request numbers: only the latest search publishes.

TEST_F(NoteSearchControllerTest, AnOlderSlowerSearchNeverOverwritesANewerOne)
{
    // Either order of completion: the second search's hits are the ones shown.
    for (const bool firstFinishesLast : {true, false}) {
        SCOPED_TRACE(firstFinishesLast ? "first finishes last" : "first finishes first");
        // Removes the hits of the previous round, which the check for empty results below would
        // otherwise see.
        search->clearSearch();
        held->holdNext = true;
        search->query.set(QStringLiteral("香蕉"));
        QFuture<void> first = search->runSearch();
        held->holdNext = true;
        search->query.set(QStringLiteral("苹果"));
        QFuture<void> second = search->runSearch();
        EXPECT_TRUE(search->busy.get());
        // The index of this round's first held call: 0 in the first round and 2 in the second. It
        // is valid for release() because every call in this test is held.
        const int base = int(held->calls.size()) - 2;

        // In the first round call 1, the newer search, is released before call 0; in the second
        // round they go in the order they were started.
        held->release(base + (firstFinishesLast ? 1 : 0));
        awaitFuture(firstFinishesLast ? second : first);
        if (firstFinishesLast) {
            EXPECT_EQ(search->results.get().size(), 2);
            EXPECT_FALSE(search->busy.get());
        } else {
            // The older search ended first: it publishes nothing and busy stays on.
            EXPECT_TRUE(search->results.get().isEmpty());
            EXPECT_TRUE(search->busy.get());
        }
        held->release(base + (firstFinishesLast ? 0 : 1));
        // Both futures must finish, including that of the search whose result was dropped.
        awaitFuture(first);
        awaitFuture(second);

        QStringList titles = titlesOf(search->results.get());
        titles.sort();
        EXPECT_EQ(titles, (QStringList{QStringLiteral("苹果汁"), QStringLiteral("苹果派")}));
        EXPECT_EQ(search->resultKeywords(), QStringList{QStringLiteral("苹果")});
        EXPECT_FALSE(search->busy.get());
    }
}

TEST_F(NoteSearchControllerTest, ABlankQueryCallsNoStoreAndSilencesARunningSearch)
{
    ASSERT_EQ(searchFor(QStringLiteral("香蕉")).size(), 2);
    const qsizetype calls = held->calls.size();
    const quint64 serial = search->requestSerial();

    held->holdNext = true;
    search->query.set(QStringLiteral("苹果"));
    QFuture<void> running = search->runSearch();
    search->query.set(QStringLiteral(" \t "));
    awaitFuture(search->runSearch());
    // One more call, for 苹果; the blank query ends inside the controller.
    EXPECT_EQ(held->calls.size(), calls + 1) << "the blank query reached the store";
    // The blank run takes a request number too, and that is what makes the running search
    // outdated.
    EXPECT_EQ(search->requestSerial(), serial + 2);
    EXPECT_TRUE(search->results.get().isEmpty());
    EXPECT_FALSE(search->busy.get());

    // The first search of this test was not held, so the held call 0 is the one for 苹果.
    held->release(0);
    awaitFuture(running);
    EXPECT_TRUE(search->results.get().isEmpty());
    EXPECT_FALSE(search->busy.get());
}

TEST_F(NoteSearchControllerTest, ClearingEmptiesQueryAndHitsAndSilencesARunningSearch)
{
    ASSERT_FALSE(searchFor(QStringLiteral("苹果")).isEmpty());
    held->holdNext = true;
    search->query.set(QStringLiteral("香蕉"));
    QFuture<void> running = search->runSearch();
    search->clearSearch();
    EXPECT_EQ(search->query.get(), QString());
    EXPECT_TRUE(search->results.get().isEmpty());
    EXPECT_FALSE(search->busy.get());
    // The result arrives after the clearing and must not bring the hits back.
    held->release(0);
    awaitFuture(running);
    EXPECT_TRUE(search->results.get().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// What reaches the store: the words, the scope and the home tag filter.

TEST_F(NoteSearchControllerTest, EveryWordMustMatchWhateverTheBlanksBetweenThem)
{
    // Blanks, a tab and the full-width blank U+3000 all separate words, and those at the ends add
    // no empty keyword.
    EXPECT_EQ(titlesOf(searchFor(QStringLiteral("  苹果 \t\u3000香蕉  "))), QStringList{QStringLiteral("苹果汁")});
    EXPECT_EQ(held->calls.last().keywords, (QStringList{QStringLiteral("苹果"), QStringLiteral("香蕉")}));
    EXPECT_EQ(search->query.get(), QStringLiteral("  苹果 \t\u3000香蕉  ")) << "the query stays as typed";
    // The hit's line is the content line holding both words.
    ASSERT_EQ(search->results.get().size(), 1);
    EXPECT_EQ(search->results.get()[0].lineIndex, 0);
    EXPECT_EQ(search->results.get()[0].context, QStringLiteral("苹果\n香蕉"));
}

TEST_F(NoteSearchControllerTest, ScopeLimitsToOneNotebookAndAllNotebooksWidensAgain)
{
    search->query.set(QStringLiteral("苹果"));
    search->setScope(work);
    // setScope() starts the search itself, so the end is seen through busy. This relies on busy
    // being on by the time setScope() returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search->busy.get(); }, 5000));
    EXPECT_EQ(titlesOf(search->results.get()), QStringList{QStringLiteral("苹果派")});
    EXPECT_EQ(held->calls.last().notebookId, std::optional<QString>(work));

    search->setScope(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search->busy.get(); }, 5000));
    EXPECT_EQ(search->results.get().size(), 2);
    EXPECT_EQ(held->calls.last().notebookId, std::nullopt);
}

TEST_F(NoteSearchControllerTest, ScopeOfADeletedNotebookFallsBackToAllNotebooks)
{
    const QString spare = addNotebook(QStringLiteral("临时"));
    // The notebook was written directly to the store, so the controller has to load it before it
    // can serve as the scope and be removed.
    awaitFuture(home->reloadLists());
    search->setScope(spare);
    // The removal updates the home lists, and the search drops its scope in response without being
    // told directly.
    ASSERT_TRUE(awaitFuture(home->notebookCommands().remove(spare)));
    EXPECT_EQ(search->scopeNotebookId.get(), std::nullopt);
}

TEST_F(NoteSearchControllerTest, TagFilterChangesRerunAnActiveSearchOnly)
{
    const QString sweet = tagId(QStringLiteral("甜点"));
    // Blank query: toggling the filter starts no search.
    const qsizetype before = held->calls.size();
    home->toggleTagFilter(sweet);
    EXPECT_EQ(held->calls.size(), before);
    home->clearTagFilter();

    ASSERT_EQ(searchFor(QStringLiteral("香蕉")).size(), 2);
    home->toggleTagFilter(sweet);
    // One call from searchFor and one from the rerun; the toggling with a blank query above added
    // none.
    ASSERT_EQ(held->calls.size(), before + 2);
    EXPECT_EQ(held->calls.last().tagIds, std::optional<QStringList>(QStringList{sweet}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->results.get().size() == 1; }, 5000));
    EXPECT_EQ(titlesOf(search->results.get()), QStringList{QStringLiteral("香蕉船")});

    home->clearTagFilter();
    // An empty filter reaches the store as no filter at all, not as an empty list of tags.
    EXPECT_EQ(held->calls.last().tagIds, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->results.get().size() == 2; }, 5000));
}

TEST_F(NoteSearchControllerTest, AStoreErrorEndsBusyAndKeepsTheHits)
{
    ASSERT_EQ(searchFor(QStringLiteral("苹果")).size(), 2);
    // A store that is never opened, so each search on it ends in an error.
    TestDataLocation closedLocation(tmp.path() + QStringLiteral("/closed"));
    DatabaseService closed(closedLocation);
    NoteSearchController failing(*home, [&closed](const QStringList &k, const std::optional<QString> &n,
                                                  const std::optional<QStringList> &t) { return closed.searchNotes(k, n, t); },
                                 [] { return nullptr; });
    QList<Toast> shown;
    failing.setToastSink([&](const QString &title, const QString &message) { shown.append({title, message}); });
    // Hits of an earlier search are put in place, so that keeping them can be told apart from
    // never having had any.
    failing.results.set(search->results.get());
    failing.query.set(QStringLiteral("香蕉"));
    awaitFuture(failing.runSearch());
    EXPECT_FALSE(failing.busy.get());
    EXPECT_EQ(failing.results.get().size(), 2);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], (Toast{QStringLiteral("存储错误"), QStringLiteral("数据库尚未打开")}));
}

// ---------------------------------------------------------------------------------------------
// Opening a hit.

TEST_F(NoteSearchControllerTest, OpeningAHitOpensTheEditorAtItsLineWithTheQueryAsTyped)
{
    // Opens another panel first, so that the switch back to the search panel is visible below.
    home->showTagPanel();
    const QList<SearchHit> hits = searchFor(QStringLiteral(" 黄油 "));
    ASSERT_EQ(hits.size(), 1);
    search->openSearchHit(hits[0]);

    EXPECT_TRUE(home->reopenSearch.get());
    EXPECT_EQ(home->rightPanel.get(), HomeRightPanel::search);
    ASSERT_EQ(navigator.pushes.size(), 1);
    EXPECT_EQ(navigator.pushes[0].first, QStringLiteral("/diary/edit"));
    const QVariantMap &map = navigator.pushes[0].second;
    EXPECT_EQ(map.value(QStringLiteral("id")).toString(), hits[0].note.id);
    // 黄油 stands in the second line of 苹果派, which is index 1.
    EXPECT_EQ(map.value(QStringLiteral("lineIndex")).toInt(), 1);
    EXPECT_EQ(map.value(QStringLiteral("query")).toString(), QStringLiteral(" 黄油 "));
    EXPECT_EQ(map.value(QStringLiteral("fromHomeSearch")), QVariant(true));
    // Reads the map back the way the route's receiver does, so both sides have to agree on keys
    // and types.
    const EditRouteArgs args = EditRouteArgs::fromMap(map);
    EXPECT_TRUE(args.fromHomeSearch);
    EXPECT_FALSE(args.isNew);
    EXPECT_EQ(args.lineIndex, std::optional<int>(1));
}

// ---------------------------------------------------------------------------------------------
// Registration through the registry.

TEST_F(NoteSearchControllerTest, RegisteredControllerSearchesTheStoreAndFollowsTheFilter)
{
    search.reset(); // one rerun hook at a time
    registerNoteSearchController(registry);
    auto &registered = registry.find<NoteSearchController>();
    registered.query.set(QStringLiteral("香蕉"));
    awaitFuture(registered.runSearch());
    EXPECT_EQ(registered.results.get().size(), 2);

    // The number rises by one as soon as the filter changes, which shows that the registered
    // controller hooked itself up to home.
    const quint64 serial = registered.requestSerial();
    home->toggleTagFilter(tagId(QStringLiteral("甜点")));
    EXPECT_EQ(registered.requestSerial(), serial + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return registered.results.get().size() == 1; }, 5000));
    // Destroying the controller must also detach its rerun hook, or the toggle below would call
    // into a destroyed object.
    registry.remove<NoteSearchController>();
    home->toggleTagFilter(tagId(QStringLiteral("甜点"))); // no hook left behind
}
