// The batch lookup: 1,000 ISBNs (default; first argument) searched one after
// the other on one Zebra catalogue of as many records, each hit fetched,
// decoded into an entry and given its result line, delivered to this
// thread's event loop as the window gets them. Beside it, zoomsh (YAZ's own
// client) running the same searches on one connection and showing each hit.
// Times are wall-clock, the best of `rounds` (second argument, default 3).

#include "search/BatchLookup.h"

#include "Zoomsh.h"

#include "search/ProfileTable.h"
#include "support/CatalogueServers.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Gives 978 followed by i padded with zeros to ten digits, so 42 gives 9780000000042: thirteen
// digits, and distinct for each i.
QString isbnOf(int i)
{
    return u"978%1"_s.arg(i, 10, 10, QChar(u'0'));
}

// Builds count records in line form, one per ISBN, with an empty line closing each. Only 001, the
// 020 ISBN and the title number differ, so each ISBN searched matches exactly one record.
QByteArray catalogue(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "00000nam a2200000 a 4500\n001 b" + QByteArray::number(i) + "\n020    $a " +
                 isbnOf(i).toLatin1() + "\n100 1  $a Auteur, Jean\n245 10 $a Titre " +
                 QByteArray::number(i) +
                 " / $c Jean Auteur\n260    $a Paris : $b Halvik, $c 2020\n\n";
    return lines;
}

struct Run
{
    // A negative value means not timed yet; main relies on this to take its first run as the best.
    double seconds = -1;
    int lines = 0;
    bool errors = false;
};

// Starts the lookup, then runs this thread's event loop until OnDone fires. The callbacks write
// into run and done by reference, so the wait must not end early. The time covers every result's
// delivery. Index "7" is the same use attribute zoomsh searches with, and SiteName must equal the
// HOSTNAME row of the table.
Run lookup(const QStringList &isbns, const TClientDataSet &table)
{
    TBatchLookup lookup;
    Run run;
    bool done = false;
    lookup.OnValue = [&](TBatchLookupValue &v) { run.lines += int(v.Lines.size()); };
    lookup.OnDone = [&](bool errors) {
        run.errors = errors;
        done = true;
    };
    TBatchLookupRequest request;
    request.Values = isbns;
    request.IndexValue = u"7"_s;
    request.SiteName = u"ZEBRA"_s;
    request.ProfileTable = table;
    QElapsedTimer t;
    t.start();
    lookup.Start(std::move(request));
    // Blocks until events arrive; if OnDone never comes, this loop does not end.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.seconds = double(t.nsecsElapsed()) / 1e9;
    return run;
}

// Each ISBN becomes a find on use attribute 7 followed by showing its first hit, all on one
// connection, so the work matches what lookup does.
double zoomsh(int port, const QStringList &isbns)
{
    QStringList commands{u"set preferredRecordSyntax usmarc"_s, u"set elementSetName F"_s,
                         u"open tcp:127.0.0.1:%1/Default"_s.arg(port)};
    for (const QString &isbn : isbns)
        commands << u"find @attr 1=7 \"%1\""_s.arg(isbn) << u"show 0 1"_s;
    commands << u"quit"_s;
    return bench::zoomshSeconds(commands);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    http::GlobalInit();
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;

    QString why;
    const QByteArray records = testsupport::makeMarcRecords(catalogue(count), u"utf8"_s, &why);
    testsupport::ZebraServer zebra;
    // makeMarcRecords gives empty bytes when it fails, with the reason in why; both failures end
    // the run here.
    if (records.isEmpty() || !zebra.start(records, u"utf-8"_s, &why)) {
        std::fprintf(stderr, "no catalogue: %s\n", qPrintable(why));
        return 1;
    }
    QStringList isbns;
    for (int i = 0; i < count; ++i)
        isbns.append(isbnOf(i));

    // A one-row profile table whose HOSTNAME is the site the request names, pointing at the local
    // Zebra port.
    TClientDataSet table;
    table.DeclareFields(ProfileTableFields());
    table.CreateDataSet();
    table.Append();
    table.FieldByName(u"HOSTNAME"_s).SetAsString(u"ZEBRA"_s);
    table.FieldByName(u"z3950host"_s).SetAsString(u"127.0.0.1"_s);
    table.FieldByName(u"z3950port"_s).SetAsString(QString::number(zebra.port()));
    table.FieldByName(u"z3950DB"_s).SetAsString(u"Default"_s);
    table.FieldByName(u"z3950syntax"_s).SetAsString(u"usmarc"_s);
    table.Post();

    Run best;
    double reference = -1;
    for (int r = 0; r < rounds; ++r) {
        const Run run = lookup(isbns, table);
        // The whole fastest Run is kept, so the lines and errors printed belong to that run.
        if (best.seconds < 0 || run.seconds < best.seconds)
            best = run;
        const double z = zoomsh(zebra.port(), isbns);
        // Only successful zoomsh runs count. If none succeeds, reference stays -1 and the ratio
        // prints 0.0.
        if (z >= 0 && (reference < 0 || z < reference))
            reference = z;
    }
    std::printf("batch lookup of %d ISBNs   %7.3f s  %5d lines%s   zoomsh %7.3f s   ratio %.2f\n",
                count, best.seconds, best.lines, best.errors ? "  (errors)" : "", reference,
                reference > 0 ? best.seconds / reference : 0.0);
    // Fails when the fastest run had errors or its line count differs from the ISBN count. For
    // example, 1,000 ISBNs must yield 1,000 lines, one per hit.
    return best.errors || best.lines != count ? 1 : 0;
}
