// Benchmarks of a sync run against the loopback test peer.
//
// The peer holds 2,000 notebooks, 2,000 tags, 20,000 notes of about 1.5 KB, 20,000 tag links
// and 4,000 later note edits: 50,000 versions (fixed seed).
//
//   sync_bench                    run the benchmarks: a full sync from an empty client, then a
//                                 push of 10,000 edited notes
//   sync_bench --serve FILE       fill the peer, run five full syncs, write the fetch windows and
//                                 the median time to FILE, print "READY <address>" and serve until
//                                 stdin closes (for bench/sync_compare.sh)

#include "core/ConfigService.h"
#include "store/DataLocation.h"
#include "store/DatabaseService.h"
#include "sync/SyncRowValues.h"
#include "sync/SyncService.h"

// The test peer is compiled into the benchmark.
#include "../tests/support/SyncPeer.h"
#include "../tests/support/SyncPeer.cpp"
#include "../tests/support/moc_SyncPeer.cpp"

#include "Heartbeat.h"

#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <unistd.h>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr unsigned kSeed = 20240611;
constexpr int kNotebooks = 2000;
constexpr int kTags = 2000;
constexpr int kNotes = 20000;
constexpr int kLinks = 20000;
constexpr int kVersions = 50000;
constexpr int kPushedEdits = 10000;

template <typename T>
T wait(QFuture<T> future)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        loop.exec();
    }
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

QString hexId(int kind, int i)
{
    return QStringLiteral("%1").arg((qint64(kind) << 32) + i, 16, 16, QLatin1Char('0'));
}

QString paragraph(std::mt19937 &rng, int chars)
{
    static const QString words[] = {QStringLiteral("同步"), QStringLiteral("笔记"), QStringLiteral("今天"),
                                    QStringLiteral("会议"), QStringLiteral("计划"), QStringLiteral("notes"),
                                    QStringLiteral("sync"), QStringLiteral("draft"), QStringLiteral("版本"),
                                    QStringLiteral("整理")};
    QString out;
    while (out.size() < chars) {
        out += words[rng() % 10];
        out += (rng() % 12 == 0) ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    return out;
}

SyncJson noteRow(const QString &id, const QString &notebook, const QString &content, qint64 t)
{
    return {{"id", id.toStdString()},
            {"title", content.section(QLatin1Char('\n'), 0, 0).left(40).toStdString()},
            {"content", content.toStdString()},
            {"folder_id", notebook.toStdString()},
            {"created_at", t},
            {"updated_at", t}};
}

void fillPeer(SyncPeer &peer)
{
    std::mt19937 rng(kSeed);
    const qint64 t0 = 1'700'000'000'000;
    for (int i = 0; i < kNotebooks; ++i)
        peer.putRow(QStringLiteral("folders"), {{"id", hexId(1, i).toStdString()},
                                                {"title", QStringLiteral("笔记本 %1").arg(i).toStdString()},
                                                {"parent_id", nullptr},
                                                {"created_at", t0},
                                                {"updated_at", t0}});
    for (int i = 0; i < kTags; ++i)
        peer.putRow(QStringLiteral("tags"), {{"id", hexId(2, i).toStdString()},
                                             {"name", QStringLiteral("标签%1").arg(i).toStdString()},
                                             {"created_at", t0},
                                             {"updated_at", t0}});
    for (int i = 0; i < kNotes; ++i)
        peer.putRow(QStringLiteral("notes"),
                    noteRow(hexId(3, i), hexId(1, i % kNotebooks), paragraph(rng, 1000 + int(rng() % 1000)), t0 + i));
    for (int i = 0; i < kLinks; ++i)
        peer.putRow(QStringLiteral("note_tags"), {{"note_id", hexId(3, i).toStdString()},
                                                  {"tag_id", hexId(2, int(rng() % kTags)).toStdString()}});
    for (int i = 0; peer.version() < kVersions; ++i) {
        const int n = int(rng() % kNotes);
        peer.putRow(QStringLiteral("notes"),
                    noteRow(hexId(3, n), hexId(1, n % kNotebooks), paragraph(rng, 1500), t0 + kNotes + i));
    }
}

// The peer answers on a thread of its own, so that the UI thread's heartbeat measures the
// client alone. Its rows are filled before it serves; between runs it is idle.
SyncPeer &sharedPeer()
{
    static SyncPeer *peer = [] {
        auto *p = new SyncPeer;
        fillPeer(*p);
        auto *thread = new QThread;
        p->moveToThread(thread);
        thread->start();
        bool started = false;
        QMetaObject::invokeMethod(p, [p, &started] { started = p->start(); }, Qt::BlockingQueuedConnection);
        if (!started)
            qFatal("peer did not start");
        return p;
    }();
    return *peer;
}

class TempLocation : public DataLocation
{
public:
    explicit TempLocation(QString dir) : m_dir(std::move(dir)) {}
    QString dataDirectory() const override { return m_dir; }
    bool isDataDirectoryWritable() override { return QDir().mkpath(m_dir); }

private:
    QString m_dir;
};

// An empty client pointed at the peer.
struct Client
{
    explicit Client(const QString &url) : location(dir.filePath(QStringLiteral("database")))
    {
        db = std::make_unique<DatabaseService>(location);
        wait(db->init());
        config = std::make_unique<ConfigService>(dir.filePath(QStringLiteral("cfg")));
        config->load();
        service = std::make_unique<SyncService>(*db, *config);
        service->setServerUrl(url);
    }
    ~Client()
    {
        service.reset();
        config.reset();
        db.reset();
    }

    bool sync(bool full) { return wait(service->runSync(full)); }

    QTemporaryDir dir;
    TempLocation location;
    std::unique_ptr<DatabaseService> db;
    std::unique_ptr<ConfigService> config;
    std::unique_ptr<SyncService> service;
};

qint64 noteCount(Client &c)
{
    return wait(c.db->run([](SQLite::Database &db) {
        return qint64(db.execAndGet("SELECT COUNT(*) FROM notes").getInt64());
    }));
}

void BM_FullSyncFromEmptyClient(benchmark::State &state)
{
    SyncPeer &peer = sharedPeer();
    qint64 fetches = 0;
    double longestStall = 0;
    BenchApp::Heartbeat heartbeat;
    for (auto _ : state) {
        state.PauseTiming();
        auto client = std::make_unique<Client>(peer.baseUrl());
        peer.clearRequests();
        heartbeat.start();
        state.ResumeTiming();
        if (!client->sync(true))
            state.SkipWithError("full sync failed");
        state.PauseTiming();
        longestStall = std::max(longestStall, heartbeat.stop());
        fetches = peer.requests(SyncPeer::Endpoint::Fetch).size();
        if (noteCount(*client) != kNotes)
            state.SkipWithError("notes missing after the full sync");
        client.reset();
        state.ResumeTiming();
    }
    state.counters["fetch_requests"] = double(fetches);
    state.counters["ui_stall_ms"] = longestStall;
    state.counters["versions"] = benchmark::Counter(double(kVersions), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Push10000EditedNotes(benchmark::State &state)
{
    SyncPeer &peer = sharedPeer();
    for (auto _ : state) {
        state.PauseTiming();
        auto client = std::make_unique<Client>(peer.baseUrl());
        client->sync(true);
        wait(client->db->run([](SQLite::Database &db) {
            SQLite::Statement q(db, "UPDATE notes SET content = content || ' 改', updated_at = updated_at + 1, "
                                    "sync_state = 2 WHERE id IN (SELECT id FROM notes ORDER BY id LIMIT ?)");
            q.bind(1, kPushedEdits);
            q.exec();
        }));
        peer.clearRequests();
        state.ResumeTiming();
        if (!client->sync(false))
            state.SkipWithError("push run failed");
        state.PauseTiming();
        if (peer.requests(SyncPeer::Endpoint::Push).size() != kPushedEdits / 200)
            state.SkipWithError("unexpected number of push batches");
        client.reset();
        state.ResumeTiming();
    }
    state.counters["changes"] = benchmark::Counter(double(kPushedEdits), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_FullSyncFromEmptyClient)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Push10000EditedNotes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Five full syncs, then the windows they fetched and the median time in FILE; serves until stdin
// closes.
int serve(const QString &file)
{
    SyncPeer &peer = sharedPeer();
    // The median of five, as the comparison takes curl's median of five.
    std::vector<qint64> times;
    for (int round = 0; round < 5; ++round) {
        Client client(peer.baseUrl());
        peer.clearRequests();
        QElapsedTimer timer;
        timer.start();
        if (!client.sync(true)) {
            std::fprintf(stderr, "full sync failed\n");
            return 1;
        }
        times.push_back(timer.elapsed());
    }
    std::sort(times.begin(), times.end());
    const qint64 ms = times[times.size() / 2];
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    out.write("client_ms " + QByteArray::number(ms) + '\n');
    for (const SyncPeer::Request &r : peer.requests(SyncPeer::Endpoint::Fetch))
        out.write("fetch " + r.body + '\n');
    out.close();
    std::printf("READY %s\n", qPrintable(peer.baseUrl()));
    std::fflush(stdout);
    QSocketNotifier stdinClosed(0, QSocketNotifier::Read);
    QObject::connect(&stdinClosed, &QSocketNotifier::activated, qApp, [&stdinClosed]() {
        char buffer[256];
        if (::read(0, buffer, sizeof buffer) <= 0) {
            stdinClosed.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg || type == QtCriticalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietMessages);
    if (argc == 3 && QByteArray(argv[1]) == "--serve")
        return serve(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
