#pragma once

// The sync benchmarks' peer data: 2,000 notebooks, 2,000 tags, 20,000 notes of about 1.5 KB,
// 20,000 tag links and 4,000 later note edits, 50,000 versions (fixed seed). Include after the
// test peer's sources. Also what both benchmarks need around it: waiting for a future on the event
// loop, the shared peer on a thread of its own and a data directory for a client.

#include "store/DataLocation.h"

#include <QDir>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QString>
#include <QThread>

#include <random>

namespace SyncBenchData {

constexpr unsigned kSeed = 20240611;
constexpr int kNotebooks = 2000;
constexpr int kTags = 2000;
constexpr int kNotes = 20000;
constexpr int kLinks = 20000;
constexpr int kVersions = 50000;
constexpr int kPushedEdits = 10000;

inline QString hexId(int kind, int i)
{
    return QStringLiteral("%1").arg((qint64(kind) << 32) + i, 16, 16, QLatin1Char('0'));
}

inline QString paragraph(std::mt19937 &rng, int chars)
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

inline SyncJson noteRow(const QString &id, const QString &notebook, const QString &content, qint64 t)
{
    return {{"id", id.toStdString()},
            {"title", content.section(QLatin1Char('\n'), 0, 0).left(40).toStdString()},
            {"content", content.toStdString()},
            {"folder_id", notebook.toStdString()},
            {"created_at", t},
            {"updated_at", t}};
}

inline void fillPeer(SyncPeer &peer)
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

// The peer answers on a thread of its own, so that the UI thread's heartbeat measures the
// client alone. Its rows are filled before it serves; between runs it is idle.
inline SyncPeer &sharedPeer()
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

} // namespace SyncBenchData
