// The home screen over a large store: 100,000 notes in 20 notebooks, 1,000 tags and 300,000
// note-tag links (three per note, skewed so that the two most used tags share about 2 % of the
// notes). Each case times one HomeController::loadNotes until the notes list has painted its
// first frame, and a 2 ms heartbeat timer on the UI thread reports the longest stall meanwhile.
//
//   home_bench [benchmark flags]
//
// Environment: ZELVO_BENCH_NOTES (default 100000). The store is generated from a fixed seed in a
// temporary directory at every run.

#include "BenchApp.h"
#include "WidgetBenchMain.h"
#include "core/AppServices.h"
#include "core/CredentialStore.h"
#include "core/PlatformDirs.h"
#include "core/ServiceRegistry.h"
#include "core/ui/RootApp.h"
#include "screens/HomeController.h"
#include "screens/ui/HomePage.h"
#include "screens/ui/NoteList.h"
#include "screens/ui/NoteListModel.h"
#include "screens/ui/NoteListView.h"
#include "store/DatabaseService.h"
#include "store/Pinyin.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

// Fills an SQLite store with generated rows, opens the real home page over it and measures how
// long a filtered note load takes to reach the screen. The generator, the fixture and the cases
// form a chain: the fixture first starts the services, then writes the rows through a connection
// of its own, then builds and shows the window. One fixture serves all cases, so the controller's
// filters and notes carry over from one case to the next, and each case sets them anew. Within an
// iteration, an event filter on the list viewport tells the timing loop when the loaded rows have
// been painted.
constexpr unsigned kSeed = 20240611;
constexpr int kNotebooks = 20;
constexpr int kTags = 1000;
constexpr int kLinksPerNote = 3;

const char16_t kHanzi[] = u"的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可"
                          u"她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老"
                          u"从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给";

using BenchApp::await;
using BenchApp::NoCredentials;
using BenchApp::TempDirs;

// Unset or empty gives 100000. Text that is no number parses as 0 and is raised to 1, so the store
// has at least one note.
int noteCount()
{
    const char *v = std::getenv("ZELVO_BENCH_NOTES");
    return v && *v ? std::max(1, std::atoi(v)) : 100000;
}

// Pads to 16 hex digits, so 0x100000 becomes "0000000000100000". Notebooks, tags and notes count
// up from different bases, which keeps their ids apart as long as the counts stay below the gaps
// between the bases.
QString hexId(quint64 n)
{
    return QStringLiteral("%1").arg(n, 16, 16, QLatin1Char('0'));
}

QString words(std::mt19937 &rng, int minLen, int maxLen)
{
    // The array ends with the literal's terminating null, which must not be drawn; hence one less
    // here, and one less again below because the distribution includes its upper bound.
    const int hanzi = static_cast<int>(std::size(kHanzi)) - 1;
    std::uniform_int_distribution<int> len(minLen, maxLen);
    std::uniform_int_distribution<int> pick(0, hanzi - 1);
    QString s;
    const int n = len(rng);
    for (int i = 0; i < n; ++i)
        s.append(QChar(kHanzi[pick(rng)]));
    return s;
}

// Writes the notebooks, tags, notes and links straight into diary.db in one transaction.
void generate(const QString &dbPath, QStringList &notebookIds, QStringList &tagIds)
{
    // Opened without the create flag, so the database file and its tables must already exist.
    SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READWRITE);
    // One generator feeds every draw in sequence, so adding, removing or moving a draw changes all
    // data after it. Notes come last: a smaller note count yields the first notes of the same
    // store.
    std::mt19937 rng(kSeed);
    SQLite::Transaction tx(db);
    SQLite::Statement folder(db, "INSERT INTO folders (id, title, title_pinyin, sync_state, version, created_at, updated_at)"
                                 " VALUES (?, ?, ?, 0, 0, 1000, 1000)");
    for (int i = 0; i < kNotebooks; ++i) {
        const QString id = hexId(0x100000 + i);
        const QString title = words(rng, 2, 5) + QString::number(i);
        folder.bind(1, id.toStdString());
        folder.bind(2, title.toStdString());
        folder.bind(3, pinyinSortKey(title).toStdString());
        folder.exec();
        // A statement has to be reset after exec before it can be bound and run again.
        folder.reset();
        notebookIds.append(id);
    }
    SQLite::Statement tag(db, "INSERT INTO tags (id, name, name_pinyin, sync_state, version, created_at, updated_at)"
                              " VALUES (?, ?, ?, 0, 0, 1000, 1000)");
    for (int i = 0; i < kTags; ++i) {
        const QString id = hexId(0x200000 + i);
        const QString name = words(rng, 2, 4) + QString::number(i);
        tag.bind(1, id.toStdString());
        tag.bind(2, name.toStdString());
        tag.bind(3, pinyinSortKey(name).toStdString());
        tag.exec();
        tag.reset();
        tagIds.append(id);
    }
    SQLite::Statement note(db, "INSERT INTO notes (id, title, title_pinyin, content, folder_id, sync_state, version,"
                               " created_at, updated_at) VALUES (?, ?, ?, ?, ?, 0, 0, ?, ?)");
    SQLite::Statement link(db, "INSERT OR IGNORE INTO note_tags (note_id, tag_id, sync_state, version) VALUES (?, ?, 0, 0)");
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<qint64> when(1'600'000'000'000LL, 1'700'000'000'000LL);
    const int notes = noteCount();
    for (int i = 0; i < notes; ++i) {
        const QString id = hexId(0x1000000 + i);
        const QString title = words(rng, 4, 30);
        const qint64 created = when(rng);
        note.bind(1, id.toStdString());
        note.bind(2, title.toStdString());
        note.bind(3, pinyinSortKey(title).toStdString());
        note.bind(4, QString(title + QStringLiteral("\n") + words(rng, 40, 200)).toStdString());
        // Deals the notes out in turn: note 41 goes to notebook 1, and 100,000 notes make 5,000
        // per notebook.
        note.bind(5, notebookIds[i % kNotebooks].toStdString());
        note.bind(6, static_cast<int64_t>(created));
        note.bind(7, static_cast<int64_t>(created + 1000));
        note.exec();
        note.reset();
        // Three distinct tags, skewed towards the first ones.
        QList<int> chosen;
        // Repeated tags are drawn again, which ends only while kLinksPerNote is no larger than
        // kTags.
        while (chosen.size() < kLinksPerNote) {
            // Cubing a uniform draw pushes it towards 0: 0.5 gives 0.125 and thus tag 125, so half
            // of the draws fall on the first 125 tags. The min keeps the index within the list.
            const int t = std::min(kTags - 1, static_cast<int>(kTags * std::pow(unit(rng), 3.0)));
            if (!chosen.contains(t))
                chosen.append(t);
        }
        for (int t : chosen) {
            link.bind(1, id.toStdString());
            link.bind(2, tagIds[t].toStdString());
            link.exec();
            link.reset();
        }
    }
    // Without this commit the transaction's destructor rolls everything back, as it also does when
    // a statement throws.
    tx.commit();
}

// The home page over the generated store, shown at 1280 x 800.
struct HomeBench
{
    // Members are destroyed in reverse order, so the window goes before the registry it was given,
    // and the directory is removed last.
    QTemporaryDir tmp;
    ServiceRegistry registry;
    std::unique_ptr<RootApp> root;
    QStringList notebookIds;
    QStringList tagIds;

    HomeBench()
    {
        AppServicePorts ports = desktopAppServicePorts();
        ports.dirs = std::make_shared<TempDirs>(tmp.path());
        ports.credentials = std::make_shared<NoCredentials>();
        ports.registerSyncService = {};
        initAppServices(registry, ports);
        // Needs the database service for its path, so it follows initAppServices. The rows bypass
        // that service; the reloadLists call at the end brings the controller's lists up to date
        // with them.
        generate(registry.find<DatabaseService>().databasePath(), notebookIds, tagIds);
        InitialBinding binding;
        binding.registerHomeController = [](ServiceRegistry &r) {
            r.put<HomeController>(std::make_unique<HomeController>(r));
        };
        root = std::make_unique<RootApp>(registry, binding);
        registerHomePage(*root);
        root->resize(1280, 800);
        root->start();
        root->show();
        await(controller().reloadLists());
    }

    HomeController &controller() { return registry.find<HomeController>(); }
    NoteListView *view() { return root->findChild<HomePage *>()->inspect().noteList()->listView(); }
};

// Built on the first call and shared afterwards. It creates widgets, so that call needs an
// existing QApplication.
HomeBench &bench()
{
    static HomeBench instance;
    return instance;
}

// Watches the list viewport for its first paint after a model reset.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(NoteListView *view)
    {
        view->viewport()->installEventFilter(this);
        connect(view->noteModel(), &QAbstractItemModel::modelReset, this, [this] { m_armed = true; });
    }
    // To be called once the events of an earlier change have been handled; otherwise their paint
    // could count as the new one.
    void reset()
    {
        m_armed = false;
        m_painted = false;
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Paints before a model reset are ignored, since they still show the old rows.
        if (event->type() == QEvent::Paint && m_armed && !m_painted) {
            // Counted once the paint has run: the queued call comes after this event.
            QMetaObject::invokeMethod(this, [this] { m_painted = true; }, Qt::QueuedConnection);
            // Disarmed at once, so further paints before the queued call runs don't queue another.
            m_armed = false;
        }
        // False lets the viewport handle the event; true would swallow the paint.
        return false;
    }

private:
    bool m_armed = false;
    bool m_painted = false;
};

enum class Case { AllNotes, OneNotebook, TwoTags };

void runCase(benchmark::State &state, Case which)
{
    HomeBench &b = bench();
    HomeController &c = b.controller();
    c.selectedTagIds.set({});
    if (which == Case::OneNotebook)
        c.selectedNotebookId.set(b.notebookIds.first());
    else
        c.selectedNotebookId.set(std::nullopt);
    // The first two tags are the most used ones, because of the skew in generate.
    if (which == Case::TwoTags)
        c.selectedTagIds.set({b.tagIds[0], b.tagIds[1]});

    PaintWatch watch(b.view());
    double worstStall = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        // Start from an empty list each time, so that every load changes what is shown.
        c.notes.set({});
        // Delivers the clearing of the list and its repaint before the watch is reset, outside the
        // measured time.
        QCoreApplication::processEvents();
        watch.reset();

        QElapsedTimer clock;
        BenchApp::Heartbeat heartbeat;
        clock.start();
        heartbeat.start();
        QFuture<void> load = c.loadNotes();
        // Both conditions are needed, as the future and the paint may complete in either order.
        // The loop ends only after a model reset followed by a paint, so the load must change the
        // list.
        while (!(load.isFinished() && watch.painted()))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        // The maximum over all iterations, whereas rows keeps the count of the last one.
        worstStall = std::max(worstStall, heartbeat.stop());
        rows = b.view()->noteModel()->rowCount();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["max_stall_ms"] = worstStall;
}

void BM_HomeLoadAllNotes(benchmark::State &state) { runCase(state, Case::AllNotes); }
void BM_HomeLoadOneNotebook(benchmark::State &state) { runCase(state, Case::OneNotebook); }
void BM_HomeLoadTwoTagFilter(benchmark::State &state) { runCase(state, Case::TwoTags); }

// UseManualTime makes the benchmark count the time from SetIterationTime, which leaves out the
// clearing of the list.
BENCHMARK(BM_HomeLoadAllNotes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_HomeLoadOneNotebook)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_HomeLoadTwoTagFilter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    // Hands over the function itself, so the store isn't generated before runWidgetBenchmarks is
    // entered.
    return runWidgetBenchmarks(argc, argv, bench);
}
