// The demonstration catalogue of scripts/run: a Zebra server on a free
// loopback port serving the ISO 2709 records of the file given (UTF-8
// MARC 21) over Z39.50 and SRU, and an OAI-PMH source of the same records on
// a second port. Once both answer, "port <n>" and "oai <n>" are written on
// stdout; it runs until SIGTERM, SIGINT or SIGHUP, or until the process that
// started it ends, and then stops the servers and removes their files.
//
//     halvik_demo_catalogue resources/demo/records.mrc

#include "CatalogueServers.h"
#include "DemoOaiSource.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// A stop signal only writes here; main waits for it. The signals stay
// unblocked, so that the server, which inherits the mask, can be stopped.
int stopPipe[2] = {-1, -1};

void stopRequested(int)
{
    const char c = 's';
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &c, 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (::pipe(stopPipe) != 0)
        return 1;
    struct sigaction action = {};
    action.sa_handler = stopRequested;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &action, nullptr);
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
    const QByteArray iso2709 = records.readAll();
    testsupport::ZebraServer server;
    testsupport::DemoOaiSource oai;
    QString why;
    if (!server.start(iso2709, QStringLiteral("utf-8"), &why) || !oai.start(iso2709, &why)) {
        std::fprintf(stderr, "demonstration catalogue: %s\n", why.toLocal8Bit().constData());
        return 1;
    }
    std::printf("port %d\noai %d\n", server.port(), oai.port());
    std::fflush(stdout);

    char c = 0;
    while (::read(stopPipe[0], &c, 1) < 0 && errno == EINTR) {
    }
    server.stop();
    return 0;
}
