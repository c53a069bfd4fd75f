// Attachment file transfers of a sync run against the test peer in a process of its own, side by
// side with curl on the same files and the same peer.
//
//   attachment_bench [--big N MIB] [--small N KIB] [--reps R]
//       default: 8 files of 128 MiB, then 10,000 files of 10 KiB, 5 timed runs each
//   attachment_bench --peer       serves the peer on 127.0.0.1 (keep-alive), prints "READY <url>"
//
// Per case, the medians of R runs:
//   upload    runSync with every row waiting for its upload   vs  the digests of the files, then
//             one curl process posting the same multipart forms one after another (keep-alive,
//             --next); the digests are timed too, as the client computes them in its run
//   download  runSync with every row waiting for its download vs  the same curl process writing
//             each body to a file (-o), then sha256sum over the files and an fsync of each file
//             and of the folder (sync(1)), as the client makes its files durable
// For the client it also prints the growth of its peak resident memory during a run and the
// longest stall of a 2 ms heartbeat timer on the UI thread.

#include "BenchApp.h"
#include "core/ConfigService.h"
#include "core/StorageService.h"
#include "store/DatabaseService.h"
#include "sync/FileSha256.h"
#include "sync/SyncAttachmentTransfer.h"
#include "sync/SyncService.h"

// The test peer is compiled into the benchmark.
#include "../tests/support/SyncPeer.h"
#include "../tests/support/SyncPeer.cpp"
#include "../tests/support/moc_SyncPeer.cpp"

#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

template <typename T>
T wait(QFuture<T> future)
{
    return BenchApp::await(std::move(future));
}

qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Peak resident memory starts again from the current one.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QByteArray randomBytes(quint64 seed, qint64 size)
{
    QByteArray out(size, Qt::Uninitialized);
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    char *p = out.data();
    for (qint64 i = 0; i + 8 <= size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        memcpy(p + i, &x, 8);
    }
    for (qint64 i = size & ~qint64(7); i < size; ++i)
        p[i] = char(i);
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double shell(const QString &command)
{
    QElapsedTimer t;
    t.start();
    const int rc = std::system(command.toLocal8Bit().constData());
    if (rc != 0)
        std::fprintf(stderr, "command failed (%d): %s\n", rc, qPrintable(command.left(200)));
    return t.nsecsElapsed() / 1e6;
}

// One device: its storage root, store and sync service with the attachment phase.
struct Device
{
    explicit Device(const QString &url)
    {
        config = std::make_unique<ConfigService>(dir.filePath(QStringLiteral("root")));
        config->load();
        StorageService::Ports ports;
        storage = std::make_unique<StorageService>(*config, ports);
        storage->init();
        db = std::make_unique<DatabaseService>(*storage);
        wait(db->init());
        sync = std::make_unique<SyncService>(*db, *config, storage.get());
        sync->setAttachmentPhase(std::make_shared<SyncAttachmentTransfer>(*sync, *storage));
        sync->setServerUrl(url);
    }
    ~Device()
    {
        sync.reset();
        db.reset();
        storage.reset();
        config.reset();
    }

    void setState(int state)
    {
        wait(db->run([state](SQLite::Database &d) {
            SQLite::Statement q(d, "UPDATE resources SET sync_state = ?");
            q.bind(1, state);
            q.exec();
        }));
    }

    QList<ResourceTransferRow> rows()
    {
        return wait(db->run([](SQLite::Database &d) {
            QList<ResourceTransferRow> out;
            SQLite::Statement q(d, "SELECT id, file_path FROM resources ORDER BY rowid");
            while (q.executeStep())
                out.append({QString::fromStdString(q.getColumn(0).getString()),
                            QString::fromStdString(q.getColumn(1).getString())});
            return out;
        }));
    }

    QTemporaryDir dir;
    std::unique_ptr<ConfigService> config;
    std::unique_ptr<StorageService> storage;
    std::unique_ptr<DatabaseService> db;
    std::unique_ptr<SyncService> sync;
};

struct RunFigures
{
    double ms = 0;
    qint64 peakGrowthKb = 0;
    double longestStallMs = 0;
    bool ok = false;
};

RunFigures timedRun(Device &device)
{
    RunFigures f;
    resetPeak();
    const qint64 before = statusKb("VmRSS:");
    BenchApp::Heartbeat heartbeat;
    heartbeat.start();
    QElapsedTimer t;
    t.start();
    f.ok = wait(device.sync->runSync());
    f.ms = t.nsecsElapsed() / 1e6;
    f.longestStallMs = double(heartbeat.stop());
    f.peakGrowthKb = statusKb("VmHWM:") - before;
    return f;
}

struct CaseResult
{
    QString name;
    double client = 0, curl = 0;
    qint64 peakKb = 0;
    double stall = 0;
};

CaseResult measure(const QString &name, Device &device, int state, int reps, const std::function<double()> &baseline)
{
    CaseResult r;
    r.name = name;
    std::vector<double> ours, theirs;
    for (int i = 0; i < reps; ++i) {
        device.setState(state);
        const RunFigures f = timedRun(device);
        if (!f.ok)
            std::fprintf(stderr, "%s: run failed\n%s\n", qPrintable(name),
                         qPrintable(device.sync->log().lines().join(u'\n').right(2000)));
        ours.push_back(f.ms);
        r.peakKb = std::max(r.peakKb, f.peakGrowthKb);
        r.stall = std::max(r.stall, f.longestStallMs);
        theirs.push_back(baseline());
    }
    r.client = median(ours);
    r.curl = median(theirs);
    return r;
}

QString quoted(const QString &s)
{
    QString out = s;
    out.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + out + u'"';
}

QList<CaseResult> runCase(const QString &url, const QString &label, int count, qint64 size, int reps)
{
    Device a(url);
    Device b(url);
    // Files as the editor stores them: content-named under today's directory, rows in state 10.
    for (int i = 0; i < count; ++i) {
        const QByteArray bytes = randomBytes(quint64(size) * 1000003u + i, size);
        const QString link = a.storage->storeAttachmentBytes(bytes, QStringLiteral("bin"), QDateTime::currentDateTime());
        wait(a.db->upsertResource(link, size, QStringLiteral("f%1.bin").arg(i)));
    }
    // The first runs put the rows and files on the peer and fetch them on b (not timed).
    if (!wait(a.sync->runSync()) || !wait(b.sync->runSync()))
        std::fprintf(stderr, "warm-up sync failed\n");
    const QList<ResourceTransferRow> rows = a.rows();
    QTemporaryDir work;

    // curl's uploads: the digests, then the same multipart forms, under a lock (taking the lock is
    // not timed).
    const QString upConfig = work.filePath(QStringLiteral("up.cfg"));
    auto curlUpload = [&]() {
        const QString token = wait(a.sync->client().acquirePushLock());
        QElapsedTimer digests;
        digests.start();
        {
            QFile cfg(upConfig);
            cfg.open(QIODevice::WriteOnly | QIODevice::Truncate);
            QTextStream out(&cfg);
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const QString file = *a.storage->attachmentFileForLink(rows[i].filePath);
                if (i > 0)
                    out << "next\n";
                out << "url = " << quoted(url + QStringLiteral("/api/sync/resource/upload/") + rows[i].id) << "\n";
                out << "header = " << quoted(QStringLiteral("X-Push-Lock-Token: ") + token) << "\n";
                // No 100-continue round trip (the client sends the body at once too).
                out << "header = \"Expect:\"\n";
                out << "form = " << quoted(QStringLiteral("sha256=") + fileSha256Hex(file)) << "\n";
                out << "form = " << quoted(QStringLiteral("file=@") + file + QStringLiteral(";type=application/octet-stream")) << "\n";
                out << "output = \"/dev/null\"\nsilent\n";
            }
        }
        const double digestMs = digests.nsecsElapsed() / 1e6;
        const double ms = digestMs + shell(QStringLiteral("curl -K '%1'").arg(upConfig));
        wait(a.sync->client().releasePushLock(token));
        return ms;
    };
    // curl's downloads into files, then their digests, then each file and the folder synced.
    const QString downDir = work.filePath(QStringLiteral("down"));
    QDir().mkpath(downDir);
    const QString downConfig = work.filePath(QStringLiteral("down.cfg"));
    {
        QFile cfg(downConfig);
        cfg.open(QIODevice::WriteOnly);
        QTextStream out(&cfg);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            out << "url = " << quoted(url + QStringLiteral("/api/sync/resource/download/") + rows[i].id) << "\n";
            out << "output = " << quoted(downDir + QStringLiteral("/f%1").arg(i)) << "\n";
        }
        out << "silent\n";
    }
    auto curlDownload = [&]() {
        return shell(QStringLiteral("curl -K '%1' && cd '%2' && find . -type f -print0 | xargs -0 sha256sum >/dev/null"
                                    " && find . -type f -print0 | xargs -0 sync && sync .")
                         .arg(downConfig, downDir));
    };

    QList<CaseResult> out;
    out.append(measure(label + QStringLiteral(" upload"), a, 11, reps, curlUpload));
    out.append(measure(label + QStringLiteral(" download"), b, 12, reps, curlDownload));
    return out;
}

int servePeer()
{
    SyncPeer peer;
    peer.setKeepAlive(true);
    peer.setKeepHistory(false);
    peer.setLockTtlMs(3600000);
    if (!peer.start())
        return 1;
    std::printf("READY %s\n", qPrintable(peer.baseUrl()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--peer")))
        return servePeer();

    int bigCount = 8, bigMib = 128, smallCount = 10000, smallKib = 10, reps = 5;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--big") && i + 2 < args.size()) {
            bigCount = args[i + 1].toInt();
            bigMib = args[i + 2].toInt();
            i += 2;
        } else if (args[i] == QLatin1String("--small") && i + 2 < args.size()) {
            smallCount = args[i + 1].toInt();
            smallKib = args[i + 2].toInt();
            i += 2;
        } else if (args[i] == QLatin1String("--reps") && i + 1 < args.size()) {
            reps = args[++i].toInt();
        }
    }

    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peer")});
    QString url;
    while (url.isEmpty() && peer.waitForReadyRead(30000)) {
        const QByteArray line = peer.readLine().trimmed();
        if (line.startsWith("READY "))
            url = QString::fromLatin1(line.mid(6));
    }
    if (url.isEmpty()) {
        std::fprintf(stderr, "peer did not start\n");
        return 1;
    }

    QList<CaseResult> results;
    if (bigCount > 0)
        results += runCase(url, QStringLiteral("%1 x %2 MiB").arg(bigCount).arg(bigMib), bigCount,
                           qint64(bigMib) << 20, reps);
    if (smallCount > 0)
        results += runCase(url, QStringLiteral("%1 x %2 KiB").arg(smallCount).arg(smallKib), smallCount,
                           qint64(smallKib) << 10, reps);

    std::printf("%-26s %12s %12s %8s %14s %12s\n", "case", "client ms", "curl ms", "ratio", "peak growth", "stall ms");
    for (const CaseResult &r : results)
        std::printf("%-26s %12.0f %12.0f %8.2f %11.1f MiB %12.1f\n", qPrintable(r.name), r.client, r.curl,
                    r.curl > 0 ? r.client / r.curl : 0, r.peakKb / 1024.0, r.stall);
    peer.terminate();
    peer.waitForFinished(5000);
    return 0;
}
