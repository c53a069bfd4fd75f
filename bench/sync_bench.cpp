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
#include "SyncBenchData.h"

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

using namespace SyncBenchData;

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
