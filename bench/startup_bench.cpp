// The app as a person meets it on a large store: start-up to the painted home list, a two-tag
// filter, and keyword searches until all their hits are shown, each beside the sqlite3 shell
// running the same note query in the same repetition. The store is the one store_bench
// generates (2 KB notes, 3,000 tags, three links a note); run `store_bench --prepare` first.
//
//   startup_bench [benchmark flags]
//
// Environment: ZELVO_BENCH_DIR (default /tmp/zelvo-store-bench) holds the generated diary.db; it is
// copied once under ZELVO_BENCH_DIR/app-root, the storage root the app runs on. Each start-up
// builds the services, the root window and the home page as main does, on the offscreen
// platform. A 2 ms heartbeat timer on the UI thread records its longest stall.

#include "core/AppServices.h"
#include "BenchApp.h"
#include "WidgetBenchMain.h"
#include "core/CredentialStore.h"
#include "core/PlatformDirs.h"
#include "core/Observable.h"
#include "core/ServiceRegistry.h"
#include "core/ui/RootApp.h"
#include "screens/HomeController.h"
#include "screens/NoteSearchController.h"
#include "screens/ui/HomePage.h"
#include "screens/ui/NoteList.h"
#include "screens/ui/NoteListModel.h"
#include "screens/ui/NoteListView.h"
#include "screens/ui/SearchPanel.h"
#include "store/DatabaseService.h"
#include "store/NoteSearch.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Planted by store_bench's generator: in 0.1 % of the notes.
const QString kRareWord = QStringLiteral("quixotry");
// The generator's Latin lines are made of syllables with these vowels: nearly every note has one
// of them as its own word somewhere; "ba" is a syllable in about 99 % of the notes.
const QString kFrequentWord = QStringLiteral("ba");

QString benchDir()
{
    const char *v = std::getenv("ZELVO_BENCH_DIR");
    return QString::fromUtf8(v && *v ? v : "/tmp/zelvo-store-bench");
}

// kB of a /proc/self/status line ("VmRSS", "VmHWM").
double statusKb(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::atof(line.c_str() + prefix.size());
    }
    return 0;
}

// Starts counting the peak resident size afresh.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Records when a widget last finished a paint.
class PaintClock : public QObject
{
public:
    PaintClock(QWidget *widget, QElapsedTimer &clock, std::function<bool()> counts = {})
        : m_clock(clock), m_counts(std::move(counts))
    {
        widget->installEventFilter(this);
    }
    // Milliseconds on the clock at the first counted paint, or -1.
    double firstMs() const { return m_first; }
    void reset() { m_first = -1; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_first < 0 && (!m_counts || m_counts())) {
            // The paint has run once the queued call comes.
            QMetaObject::invokeMethod(
                this, [this] { m_first = m_first < 0 ? m_clock.nsecsElapsed() / 1e6 : m_first; }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QElapsedTimer &m_clock;
    std::function<bool()> m_counts;
    double m_first = -1;
};

// Runs the event loop until done, sleeping between events as the program's own loop does (a
// processEvents with a time limit polls, and would take a core from the threads measured).
void spinUntil(const std::function<bool()> &done)
{
    QTimer wake;
    wake.setInterval(1);
    wake.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void spinFor(int ms)
{
    QElapsedTimer t;
    t.start();
    spinUntil([&] { return t.elapsed() >= ms; });
}

// The note query of a search with its values written in, wrapped so that every row and its whole
// content are produced but one line is printed.
QString shellSearchSql(const QStringList &keywords)
{
    const SearchQuery q = buildSearchQuery(keywords, std::nullopt, std::nullopt);
    QString sql;
    qsizetype bind = 0;
    for (const QChar c : q.sql) {
        if (c == u'?' && bind < q.binds.size()) {
            QString v = q.binds[bind++];
            sql += u'\'' + v.replace(u'\'', QStringLiteral("''")) + u'\'';
        } else {
            sql += c;
        }
    }
    return QStringLiteral("PRAGMA temp_store = MEMORY;\nSELECT count(*), total(length(content)) FROM (") + sql
        + QStringLiteral(" LIMIT -1);\n");
}

// Wall time of one sqlite3 shell process running the script on the file (start to exit), and
// its first output column.
double shellMs(const QString &db, const QString &script, QString *firstColumn = nullptr)
{
    QProcess shell;
    QElapsedTimer clock;
    clock.start();
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), db});
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (firstColumn)
        *firstColumn = QString::fromUtf8(shell.readAllStandardOutput()).section(u'|', 0, 0).trimmed();
    return ms;
}

// The app over the copied store, built as main builds it.
struct App
{
    ServiceRegistry registry;
    std::unique_ptr<RootApp> root;

    static QString storageRoot() { return benchDir() + QStringLiteral("/app-root"); }

    App()
    {
        AppServicePorts ports = desktopAppServicePorts();
        ports.dirs = std::make_shared<BenchApp::TempDirs>(storageRoot());
        ports.credentials = std::make_shared<BenchApp::NoCredentials>();
        ports.registerSyncService = {};
        initAppServices(registry, ports);
        InitialBinding binding;
        binding.registerHomeController = [](ServiceRegistry &r) {
            r.put<HomeController>(std::make_unique<HomeController>(r));
        };
        binding.registerSearchController = registerNoteSearchController;
        root = std::make_unique<RootApp>(registry, binding);
        HomePage::Parts parts;
        parts.searchPanel = searchPanelPart(registry);
        registerHomePage(*root, std::move(parts));
        root->resize(1280, 800);
    }
    ~App() { root.reset(); }

    HomeController &home() { return registry.find<HomeController>(); }
    HomePage *page() { return root->findChild<HomePage *>(); }
    NoteListView *list() { return page() ? page()->inspect().noteList()->listView() : nullptr; }
};

// Copies the generated store under the storage root once (the first open there makes what the
// app adds at open; that is timed separately as first_open_ms).
double prepareStore()
{
    const QString source = benchDir() + QStringLiteral("/diary.db");
    if (!QFileInfo::exists(source)) {
        std::fprintf(stderr, "no store at %s: run store_bench --prepare first\n", qPrintable(source));
        std::exit(1);
    }
    QString target;
    {
        App probe;
        target = probe.registry.find<DatabaseService>().databasePath();
    }
    const QString stamp = target + QStringLiteral(".source-size");
    const QByteArray size = QByteArray::number(QFileInfo(source).size());
    QFile stampFile(stamp);
    if (stampFile.open(QIODevice::ReadOnly) && stampFile.readAll() == size)
        return 0;
    stampFile.close();
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(target + QString::fromLatin1(suffix));
    if (!QFile::copy(source, target)) {
        std::fprintf(stderr, "cannot copy %s to %s\n", qPrintable(source), qPrintable(target));
        std::exit(1);
    }
    QElapsedTimer clock;
    clock.start();
    {
        App first;
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    if (stampFile.open(QIODevice::WriteOnly))
        stampFile.write(size);
    return ms;
}

double g_firstOpenMs = 0;

// From building the services to the notes list painted with rows (the time before main, the
// process's own start, is in bench/startup_compare.sh).
void BM_StartupToPaintedList(benchmark::State &state)
{
    double worstStall = 0, total = 0, peakKb = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        auto app = std::make_unique<App>();
        PaintClock window(app->root.get(), clock);
        app->root->start();
        app->root->show();
        std::unique_ptr<PaintClock> list;
        std::unique_ptr<BenchApp::Heartbeat> heartbeat;
        spinUntil([&] {
            if (!heartbeat && window.firstMs() >= 0) {
                heartbeat = std::make_unique<BenchApp::Heartbeat>();
                heartbeat->start();
            }
            if (!list && app->list()) {
                NoteListView *view = app->list();
                list = std::make_unique<PaintClock>(view->viewport(), clock,
                                                    [view] { return view->noteModel()->rowCount() > 0; });
            }
            return list && list->firstMs() >= 0 && window.firstMs() >= 0;
        });
        state.SetIterationTime(list->firstMs() / 1e3);
        total = list->firstMs() - window.firstMs();
        worstStall = std::max(worstStall, heartbeat ? heartbeat->longestMs() : 0);
        // Everything read, then the peak.
        QFuture<void> all = app->home().loadNotes();
        spinUntil([&] { return all.isFinished(); });
        QCoreApplication::processEvents();
        rows = app->list()->noteModel()->rowCount();
        peakKb = std::max(peakKb, statusKb("VmHWM"));
        app.reset();
    }
    state.counters["rows"] = double(rows);
    state.counters["max_stall_ms"] = worstStall;
    state.counters["window_to_list_ms"] = total;
    state.counters["peak_rss_mb"] = peakKb / 1024;
    state.counters["first_open_ms"] = g_firstOpenMs;
}

App &shared()
{
    static App *app = [] {
        auto *a = new App;
        a->root->start();
        a->root->show();
        QFuture<void> lists = a->home().reloadLists();
        spinUntil([&] { return lists.isFinished(); });
        return a;
    }();
    return *app;
}

// The two tags that share the most notes (ties: the smaller ids).
QStringList sharedTagPair(DatabaseService &db)
{
    QFuture<QStringList> pair = db.run([](SQLite::Database &sql) {
        SQLite::Statement q(sql, "SELECT a.tag_id, b.tag_id FROM note_tags a JOIN note_tags b ON a.note_id = b.note_id"
                                 " AND a.tag_id < b.tag_id GROUP BY a.tag_id, b.tag_id"
                                 " ORDER BY COUNT(*) DESC, a.tag_id, b.tag_id LIMIT 1");
        QStringList ids;
        if (q.executeStep())
            ids << QString::fromStdString(q.getColumn(0).getString()) << QString::fromStdString(q.getColumn(1).getString());
        return ids;
    });
    spinUntil([&] { return pair.isFinished(); });
    return pair.result();
}

// A filter by two tags that some notes carry both of, until the list is painted; then the sqlite3
// shell running the list's statement on the same file (shell_ms, its process start to exit).
void BM_TwoTagFilter(benchmark::State &state)
{
    App &app = shared();
    HomeController &home = app.home();
    const QStringList pair = sharedTagPair(app.registry.find<DatabaseService>());
    if (pair.size() != 2) {
        state.SkipWithError("no two tags share a note");
        return;
    }
    // The list's statement for the two tags in the shell, rows printed to nowhere.
    const QString dbPath = app.registry.find<DatabaseService>().databasePath();
    const QString hasTag = QStringLiteral(" AND n.id IN (SELECT dt.note_id FROM note_tags dt WHERE dt.tag_id = '%1')");
    const QString script = QStringLiteral("PRAGMA temp_store = MEMORY;\nSELECT n.id, n.title, n.folder_id, n.created_at,"
                                          " n.updated_at, (SELECT group_concat(dt.tag_id, char(31)) FROM note_tags dt"
                                          " WHERE dt.note_id = n.id) FROM notes n WHERE 1=1")
        + hasTag.arg(pair[0]) + hasTag.arg(pair[1])
        + QStringLiteral(" ORDER BY updated_at DESC, created_at DESC, id DESC;\n");
    double worstStall = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        home.selectedTagIds.set({});
        QFuture<void> cleared = home.loadNotes();
        spinUntil([&] { return cleared.isFinished(); });
        QElapsedTimer clock;
        clock.start();
        BenchApp::Heartbeat heartbeat;
        heartbeat.start();
        NoteListView *view = app.list();
        PaintClock painted(view->viewport(), clock, [view] { return view->noteModel()->rowCount() > 0; });
        home.selectedTagIds.set(pair);
        QFuture<void> load = home.loadNotes();
        spinUntil([&] { return load.isFinished() && painted.firstMs() >= 0; });
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        worstStall = std::max(worstStall, heartbeat.longestMs());
        rows = view->noteModel()->rowCount();
        state.counters["shell_ms"] = shellMs(dbPath, script);
    }
    home.selectedTagIds.set({});
    QFuture<void> cleared = home.loadNotes();
    spinUntil([&] { return cleared.isFinished(); });
    state.counters["rows"] = double(rows);
    state.counters["max_stall_ms"] = worstStall;
}

// A search from the panel until all its hits are shown (the figure), then the sqlite3 shell
// running the same note query on the same file (shell_ms). Counters: the first hits painted, the
// longest UI stall, the growth of the peak resident size, the resident size a second after the
// search above what it was before, and when the controller had every hit (delivered_ms).
void searchCase(benchmark::State &state, const QString &word)
{
    App &app = shared();
    app.home().showSearchPanel();
    QCoreApplication::processEvents();
    auto *panel = app.root->findChild<SearchPanel *>();
    auto &search = app.registry.find<NoteSearchController>();
    const QString dbPath = app.registry.find<DatabaseService>().databasePath();
    const QString script = shellSearchSql({word});
    QListView *view = panel->resultsView();
    double worstStall = 0, firstMs = 0, growthKb = 0, stallEnded = 0, startCallMs = 0, firstResultsAt = 0;
    double heldKb = 0, shell = 0;
    qsizetype hits = 0;
    QString shellHits;
    for (auto _ : state) {
        search.clearSearch();
        spinFor(1000);
        const double before = statusKb("VmRSS");
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        BenchApp::Heartbeat heartbeat;
        heartbeat.start();
        PaintClock painted(view->viewport(), clock, [view] { return view->isVisible() && view->model()->rowCount() > 0; });
        search.query.set(word);
        double firstResultsMs = -1;
        QMetaObject::Connection firstResults = QObject::connect(&search.results, &ObservableSignal::changed, [&] {
            if (firstResultsMs < 0)
                firstResultsMs = clock.nsecsElapsed() / 1e6;
        });
        QFuture<void> running = search.runSearch();
        const double started = clock.nsecsElapsed() / 1e6;
        spinUntil([&] { return running.isFinished() && painted.firstMs() >= 0; });
        const double deliveredMs = clock.nsecsElapsed() / 1e6;
        // All hits shown: the list holds every hit the controller has, and has painted since.
        spinUntil([&] { return view->model()->rowCount() == search.results.get().size(); });
        PaintClock lastPaint(view->viewport(), clock);
        view->viewport()->update();
        spinUntil([&] { return lastPaint.firstMs() >= 0; });
        state.SetIterationTime(lastPaint.firstMs() / 1e3);
        firstMs = painted.firstMs();
        if (heartbeat.longestMs() > worstStall) {
            worstStall = heartbeat.longestMs();
            stallEnded = heartbeat.longestEndedMs();
        }
        growthKb = std::max(growthKb, statusKb("VmHWM") - before);
        hits = search.results.get().size();
        QObject::disconnect(firstResults);
        startCallMs = std::max(startCallMs, started);
        firstResultsAt = firstResultsMs;
        spinFor(1000);
        heldKb = statusKb("VmRSS") - before;
        shell = shellMs(dbPath, script, &shellHits);
        state.counters["shell_ms"] = shell;
        state.counters["rss_held_mb"] = heldKb / 1024;
        state.counters["first_hits_ms"] = firstMs;
        state.counters["delivered_ms"] = deliveredMs;
    }
    search.clearSearch();
    state.counters["hits"] = double(hits);
    state.counters["shell_hits"] = shellHits.toDouble();
    state.counters["max_stall_ms"] = worstStall;
    state.counters["peak_growth_mb"] = growthKb / 1024;
    state.counters["stall_ended_ms"] = stallEnded;
    state.counters["run_call_ms"] = startCallMs;
    state.counters["first_results_ms"] = firstResultsAt;
}

void BM_SearchRareWord(benchmark::State &state) { searchCase(state, kRareWord); }
void BM_SearchFrequentWord(benchmark::State &state) { searchCase(state, kFrequentWord); }

double maxOf(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// One iteration per repetition: the median over the repetitions is the figure, the max for stalls.
BENCHMARK(BM_StartupToPaintedList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true)->ComputeStatistics("max", maxOf);
BENCHMARK(BM_TwoTagFilter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true)->ComputeStatistics("max", maxOf);
BENCHMARK(BM_SearchRareWord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true)->ComputeStatistics("max", maxOf);
BENCHMARK(BM_SearchFrequentWord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true)->ComputeStatistics("max", maxOf);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv, [] { g_firstOpenMs = prepareStore(); }, BenchEnd::exitAtOnce);
}
