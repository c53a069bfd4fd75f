// The test sync peer as a program of its own, for trying the app against a real server by hand:
//
//     build/debug/tests/sync_peer_server [password] [seconds] [notes]
//
// It listens on a free port of 127.0.0.1, prints its address, and stops by itself after the given
// number of seconds (600 by default). With a number of notes it starts holding that many generated
// notes in 20 notebooks, with a tag each out of 50 (an empty password: none).
#include "support/SyncPeer.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

std::string hexId(int kind, int i)
{
    return QStringLiteral("%1").arg((qint64(kind) << 32) + i, 16, 16, QLatin1Char('0')).toStdString();
}

void fill(SyncPeer &peer, int notes)
{
    const qint64 t0 = 1'700'000'000'000;
    for (int i = 0; i < 20; ++i)
        peer.putRow(QStringLiteral("folders"), {{"id", hexId(1, i)},
                                                {"title", QStringLiteral("笔记本 %1").arg(i).toStdString()},
                                                {"created_at", t0},
                                                {"updated_at", t0}});
    for (int i = 0; i < 50; ++i)
        peer.putRow(QStringLiteral("tags"), {{"id", hexId(2, i)},
                                             {"name", QStringLiteral("标签%1").arg(i).toStdString()},
                                             {"created_at", t0},
                                             {"updated_at", t0}});
    for (int i = 0; i < notes; ++i) {
        QString content = QStringLiteral("第 %1 篇笔记\n\n").arg(i);
        for (int line = 0; line < 20; ++line)
            content += QStringLiteral("今天整理了同步的笔记，sync notes draft %1。\n").arg(line);
        peer.putRow(QStringLiteral("notes"), {{"id", hexId(3, i)},
                                              {"title", QStringLiteral("第 %1 篇笔记").arg(i).toStdString()},
                                              {"content", content.toStdString()},
                                              {"folder_id", hexId(1, i % 20)},
                                              {"created_at", t0 + i},
                                              {"updated_at", t0 + i}});
        peer.putRow(QStringLiteral("note_tags"), {{"note_id", hexId(3, i)}, {"tag_id", hexId(2, i % 50)}});
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    SyncPeer peer;
    if (args.size() > 1)
        peer.setPassword(args[1]);
    const int seconds = args.size() > 2 ? args[2].toInt() : 600;
    if (args.size() > 3)
        fill(peer, std::max(0, args[3].toInt()));
    if (!peer.start()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("%s\n", peer.baseUrl().toUtf8().constData());
    std::fflush(stdout);
    QTimer::singleShot(std::max(1, seconds) * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
