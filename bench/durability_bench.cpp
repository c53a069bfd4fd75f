// What durable commits cost: note-save latency and a full sync of 50,000 versions with the store's
// commits synced before they are reported done (synchronous = FULL, the setting in use) against the
// former setting (synchronous = NORMAL, synced only at WAL checkpoints), in one run, interleaved.
//
//   durability_bench [rounds=5] [saves per round=200]
//
// The databases live in ZELVO_BENCH_DIR (default /tmp); each mode has its own.

#include "core/ConfigService.h"
#include "store/DataLocation.h"
#include "store/DatabaseService.h"
#include "sync/SyncService.h"

// The test peer is compiled into the benchmark.
#include "../tests/support/SyncPeer.h"
#include "../tests/support/SyncPeer.cpp"
#include "../tests/support/moc_SyncPeer.cpp"

#include "SyncBenchData.h"

#include <SQLiteCpp/Database.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

namespace {

using namespace SyncBenchData;

enum class Mode { normal, full };
const char *nameOf(Mode mode) { return mode == Mode::normal ? "NORMAL (before)" : "FULL (now)"; }

// An opened store; the former setting is put back on its connection for the baseline.
struct Store
{
    Store(const QString &dir, Mode mode) : location(dir)
    {
        db = std::make_unique<DatabaseService>(location);
        wait(db->init());
        if (mode == Mode::normal)
            wait(db->run([](SQLite::Database &d) { d.exec("PRAGMA synchronous = NORMAL"); }));
    }
    TempLocation location;
    std::unique_ptr<DatabaseService> db;
};

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size())))];
}

QString body(std::mt19937 &rng) { return paragraph(rng, 2000); }

// Note saves: each save is one update of a 2 KB note, awaited as the editor awaits it.
void benchNoteSaves(const QString &root, int rounds, int saves)
{
    std::mt19937 rng(kSeed);
    std::unique_ptr<Store> stores[2];
    QStringList ids[2];
    for (Mode mode : {Mode::normal, Mode::full}) {
        const int m = int(mode);
        const QString dir = root + QStringLiteral("/saves-%1").arg(m);
        QDir(dir).removeRecursively();
        stores[m] = std::make_unique<Store>(dir, mode);
        for (int i = 0; i < 1000; ++i) {
            Note note;
            note.title = QStringLiteral("笔记 %1").arg(i);
            note.content = body(rng);
            note.notebookId = QStringLiteral("0000000000000001");
            ids[m].append(wait(stores[m]->db->createNote(note)));
        }
    }
    QList<double> samples[2];
    QList<double> roundMedians[2];
    for (int round = 0; round < rounds; ++round) {
        // Interleaved, the order changing each round.
        for (int k = 0; k < 2; ++k) {
            const int m = (round + k) % 2;
            QList<double> these;
            for (int i = 0; i < saves; ++i) {
                Note note;
                note.id = ids[m][int(rng() % 1000)];
                note.title = QStringLiteral("笔记");
                note.content = body(rng);
                note.notebookId = QStringLiteral("0000000000000001");
                QElapsedTimer timer;
                timer.start();
                if (!wait(stores[m]->db->updateNote(note)))
                    qFatal("save failed");
                these.append(double(timer.nsecsElapsed()) / 1e6);
            }
            samples[m] += these;
            roundMedians[m].append(median(these));
        }
    }
    std::printf("note save (update of a 2 KB note, %d rounds x %d saves, awaited)\n", rounds, saves);
    std::printf("| setting | median ms | p95 ms | median of round medians ms |\n|---|---|---|---|\n");
    for (Mode mode : {Mode::normal, Mode::full}) {
        const int m = int(mode);
        std::printf("| %s | %.3f | %.3f | %.3f |\n", nameOf(mode), median(samples[m]), percentile(samples[m], 0.95),
                    median(roundMedians[m]));
    }
    std::printf("FULL / NORMAL median: %.2fx\n\n", median(samples[1]) / std::max(1e-9, median(samples[0])));
}

// A full sync of the 50,000 versions from an empty client.
double fullSyncMs(const QString &root, Mode mode)
{
    QTemporaryDir dir(root + QStringLiteral("/sync-XXXXXX"));
    Store store(dir.filePath(QStringLiteral("database")), mode);
    ConfigService config(dir.filePath(QStringLiteral("cfg")));
    config.load();
    SyncService service(*store.db, config);
    service.setServerUrl(sharedPeer().baseUrl());
    QElapsedTimer timer;
    timer.start();
    if (!wait(service.runSync(true)))
        qFatal("full sync failed");
    const double ms = double(timer.elapsed());
    const qint64 notes = wait(store.db->run([](SQLite::Database &db) {
        return qint64(db.execAndGet("SELECT COUNT(*) FROM notes").getInt64());
    }));
    if (notes != kNotes)
        qFatal("notes missing after the full sync");
    return ms;
}

void benchFullSync(const QString &root, int rounds)
{
    sharedPeer();
    QList<double> times[2];
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const Mode mode = Mode((round + k) % 2);
            times[int(mode)].append(fullSyncMs(root, mode));
        }
    }
    std::printf("full sync from an empty client (50,000 versions), %d rounds\n", rounds);
    std::printf("| setting | median ms | min ms | max ms |\n|---|---|---|---|\n");
    for (Mode mode : {Mode::normal, Mode::full}) {
        const QList<double> &t = times[int(mode)];
        std::printf("| %s | %.0f | %.0f | %.0f |\n", nameOf(mode), median(t), *std::min_element(t.begin(), t.end()),
                    *std::max_element(t.begin(), t.end()));
    }
    std::printf("FULL / NORMAL median: %.2fx\n", median(times[1]) / std::max(1e-9, median(times[0])));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int saves = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const QString root = qEnvironmentVariable("ZELVO_BENCH_DIR", QStringLiteral("/tmp")) + QStringLiteral("/zelvo-durability");
    QDir().mkpath(root);
    benchNoteSaves(root, rounds, saves);
    benchFullSync(root, std::max(3, rounds / 2 + 1));
    return 0;
}
