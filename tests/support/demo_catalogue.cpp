// The demonstration catalogue of scripts/run: a Zebra server on a free
// loopback port serving the ISO 2709 records of the file given (UTF-8
// MARC 21). Once it answers, "port <n>" is written on stdout; it runs until
// SIGTERM, SIGINT or SIGHUP, or until the process that started it ends, and
// then stops the server and removes its files.
//
//     halvik_demo_catalogue resources/demo/records.mrc

#include "CatalogueServers.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>

#include <sys/prctl.h>

int main(int argc, char **argv)
{
    // Blocked before any thread starts, so that sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stopSignals, s);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A parent killed without a chance to stop us still stops the server.
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s records.mrc\n", argv[0]);
        return 2;
    }
    QFile records(QString::fromLocal8Bit(argv[1]));
    if (!records.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], records.errorString().toLocal8Bit().constData());
        return 1;
    }
    testsupport::ZebraServer server;
    QString why;
    if (!server.start(records.readAll(), QStringLiteral("utf-8"), &why)) {
        std::fprintf(stderr, "demonstration catalogue: %s\n", why.toLocal8Bit().constData());
        return 1;
    }
    std::printf("port %d\n", server.port());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
