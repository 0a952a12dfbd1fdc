// An OAI-PMH harvest through the real window's OAI page, from a repository
// of our own on 127.0.0.1, beside curl + xsltproc + yaz-marcdump on the
// same packets.
//
//   bench_oai [packets] [records]
//
// The repository serves `packets` packets (default 50) of `records` MARC
// records each (default 100), chained by resumption tokens. The program runs
// offscreen in a folder of its own; the page's style sheet takes the MARC
// records out of each packet. For the harvest at 1/5, 2/5 ... 5/5 of the
// packets it prints the time, the window thread's CPU time, the entries
// listed and the process's peak memory (which only grows: read it against
// the packets), then the reference tools' time on the same packets: curl
// fetching them, xsltproc applying the same sheet and yaz-marcdump reading
// the MARCXML to ISO 2709.

#include "SearchWindow.h"

#include "BenchFolders.h"

#include "mainwindow/OaiPage.h"
#include "mainwindow/uMain.h"
#include "platform/ProgramFolder.h"
#include "search/WebPageWorker.h"
#include "support/HttpTestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

const char kSheet[] =
    R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:marc="http://www.loc.gov/MARC21/slim">
  <xsl:template match="/">
    <marc:collection><xsl:copy-of select="//marc:record"/></marc:collection>
  </xsl:template></xsl:stylesheet>)";

// Packet n (0-based) of a list of `packets`; the last one ends the list.
QByteArray packet(int n, int packets, int records)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OAI-PMH "
                     "xmlns=\"http://www.openarchives.org/OAI/2.0/\"><ListRecords>";
    for (int i = 0; i < records; ++i) {
        const QByteArray id = QByteArray::number(n * records + i + 1);
        out += "<record><header><identifier>oai:bench:" + id +
               "</identifier></header><metadata><record "
               "xmlns=\"http://www.loc.gov/MARC21/slim\"><leader>00000nam a2200000 a "
               "4500</leader><controlfield tag=\"001\">B" +
               id +
               "</controlfield><controlfield tag=\"008\">991231s1999    sz            000 0 "
               "fre d</controlfield><datafield tag=\"100\" ind1=\"1\" ind2=\" \"><subfield "
               "code=\"a\">Corvaz, Nils</subfield></datafield><datafield tag=\"245\" ind1=\"1\" "
               "ind2=\"0\"><subfield code=\"a\">Le jardin des étoiles " +
               id +
               " :</subfield><subfield code=\"b\">roman</subfield></datafield><datafield "
               "tag=\"260\" ind1=\" \" ind2=\" \"><subfield code=\"a\">Genève :</subfield>"
               "<subfield code=\"b\">Éditions du Lac,</subfield><subfield "
               "code=\"c\">1999</subfield></datafield></record></metadata></record>";
    }
    out += n + 1 < packets ? "<resumptionToken>p" + QByteArray::number(n + 1) + "</resumptionToken>"
                           : QByteArray("<resumptionToken/>");
    return out + "</ListRecords></OAI-PMH>";
}

struct Harvest
{
    double ms = 0;
    double cpuMs = 0;
    int entries = 0;
};

Harvest harvest(const QString &base, int packets)
{
    using namespace searchtest;
    Ui::TSearchPage &page = Page();
    page.eOAIURL->setText(base + u"oai/"_s + QString::number(packets) + u'?');
    page.eresumptionToken->clear();
    page.cFusion->setChecked(false);
    Harvest h;
    QElapsedTimer t;
    t.start();
    const double cpu = threadCpuMs();
    page.BSearchOAI->click();
    waitUntil([&page] { return page.BSearchOAI->isEnabled(); }, 600000);
    h.cpuMs = threadCpuMs() - cpu;
    h.ms = double(t.nsecsElapsed()) / 1e6;
    h.entries = fMain->Z3950->RecordList.Count();
    return h;
}

// curl fetching the packets one by one, xsltproc applying the sheet to each,
// yaz-marcdump reading the MARCXML: the same road with the reference tools.
double referenceMs(const QString &base, int packets, const QString &folder, const QString &sheet)
{
    QString script = u"set -e\ncd '"_s + folder + u"'\n"_s;
    for (int n = 0; n < packets; ++n) {
        const QString token = n == 0 ? u"verb=ListRecords&metadataPrefix=marcxml"_s
                                     : u"verb=ListRecords&resumptionToken=p"_s + QString::number(n);
        script += u"curl -s -o p.xml '"_s + base + u"oai/"_s + QString::number(packets) + u"?"_s +
                  token + u"'\nxsltproc '"_s + sheet +
                  u"' p.xml > m.xml\nyaz-marcdump -i marcxml -o marc m.xml >> all.mrc\n"_s;
    }
    QElapsedTimer t;
    t.start();
    const ProgramResult r = runProgram(u"bash"_s, {u"-c"_s, script});
    return r.started && r.exitCode == 0 ? double(t.nsecsElapsed()) / 1e6 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    // Nothing of the user's is read or written.
    QTemporaryDir root;
    bench::UseOwnFolders(root, {u"ref"_s});
    QApplication app(argc, argv);
    const int packets = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int records = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;

    // "/oai/<packets>?..." serves a list of that many packets.
    HttpTestServer server([records](const HttpRequest &r) {
        const int packetsOfList = QString::fromLatin1(r.path()).section(u'/', 2, 2).toInt();
        const QString token = r.query().queryItemValue(u"resumptionToken"_s, QUrl::FullyDecoded);
        const int n = token.isEmpty() ? 0 : token.mid(1).toInt();
        return HttpReply::text(packet(n, packetsOfList, records));
    });
    QString why;
    if (!server.start(&why)) {
        std::fprintf(stderr, "bench_oai: %s\n", qPrintable(why));
        return 1;
    }
    searchtest::LayOutProgramFolder(
        {{u"BENCH-OAI"_s, 0, {}, u"4"_s, server.baseUrl() + u"oai/1?"_s}});
    const QString sheet = program::Folder() + u"/oai-marc.xsl"_s;
    writeFile(sheet, QByteArray(kSheet));
    searchtest::SearchProgram program;
    if (!program.started()) {
        std::fprintf(stderr, "bench_oai: the program did not start\n");
        return 1;
    }
    Ui::TSearchPage &page = searchtest::Page();
    fMain->ui.PControl->setCurrentWidget(fMain->SearchPage);
    page.PSearch->setCurrentWidget(page.TabOai);
    page.cOaiSites->setCurrentText(u"BENCH-OAI"_s);
    fMain->OAIPage->cOaiSitesClick();
    page.eListMetadataFormats->setCurrentText(u"marcxml"_s);
    page.eSet->clear();
    page.eStyleSheet->setText(sheet);

    std::printf("OAI harvest through the window, %d records a packet, 127.0.0.1:%d\n", records,
                server.port());
    std::printf("%8s %8s %10s %12s %14s %12s\n", "packets", "entries", "window ms", "(cpu ms)",
                "peak MB", "tools ms");
    for (int step = 1; step <= 5; ++step) {
        const int n = std::max(1, packets * step / 5);
        const Harvest h = harvest(server.baseUrl(), n);
        QFile::remove(root.path() + u"/ref/all.mrc"_s);
        const double tools = referenceMs(server.baseUrl(), n, root.path() + u"/ref"_s, sheet);
        std::printf("%8d %8d %10.0f %12.0f %14.1f %12.0f\n", n, h.entries, h.ms, h.cpuMs,
                    peakMegabytes(), tools);
        std::fflush(stdout);
    }
    const QStringList messages = program.TakeMessages();
    if (!messages.isEmpty())
        std::printf("messages: %s\n", qPrintable(messages.join(u" | "_s)));
    return 0;
}
