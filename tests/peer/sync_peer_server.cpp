// The test sync peer as a program of its own, for trying the app against a real server by hand:
//
//     build/debug/tests/sync_peer_server [password] [seconds]
//
// It listens on a free port of 127.0.0.1, prints its address, and stops by itself after the given
// number of seconds (600 by default).
#include "support/SyncPeer.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    SyncPeer peer;
    if (args.size() > 1)
        peer.setPassword(args[1]);
    const int seconds = args.size() > 2 ? args[2].toInt() : 600;
    if (!peer.start()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("%s\n", peer.baseUrl().toUtf8().constData());
    std::fflush(stdout);
    QTimer::singleShot(std::max(1, seconds) * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
