// The Z39.50 authority check of one record with 20 name headings (default;
// first argument) against a Zebra authority catalogue: each heading scanned,
// its candidate confirmed by a search, as the record page runs it on its
// worker. Beside it, zoomsh (YAZ's own client) running the same scans and
// searches on one connection. Times are wall-clock, the best of `rounds`
// (second argument, default 3).

#include "search/AuthorityCheck.h"

#include "Zoomsh.h"

#include "support/AuthorityCatalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QString nameOf(int i)
{
    return u"Auteur%1, Jean"_s.arg(i, 3, 10, QChar(u'0'));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int headings = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    QByteArray authorities;
    QStringList record{u"001 bench"_s, u"245 10 $a Un livre"_s};
    for (int i = 0; i < headings; ++i) {
        authorities += "00000nz  a2200000n  4500\n001 a" + QByteArray::number(i) + "\n100 1  $a " +
                       nameOf(i).toUtf8() + "\n\n";
        record << u"700 1  $a "_s + nameOf(i) + u" $4 aut"_s;
    }
    QString why;
    const auto zebra = testsupport::startAuthorityCatalogue(&why, authorities);
    if (!zebra) {
        std::fprintf(stderr, "Zebra did not start: %s\n", qPrintable(why));
        return 1;
    }
    authority::TSettings settings;
    settings.Profiles =
        testsupport::lookupSiteTable({testsupport::LookupSite::z3950(u"AUTH"_s, zebra->port())});
    settings.AuthoritySite = u"AUTH"_s;

    double best = -1;
    int matched = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const authority::TCheckResult result = authority::CheckHeadings(record, settings);
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        best = best < 0 ? seconds : std::min(best, seconds);
        matched = int(std::count_if(result.Sections.begin(), result.Sections.end(),
                                    [](const authority::TSection &s) { return s.Matched; }));
    }

    QStringList commands{u"set preferredRecordSyntax usmarc"_s, u"set elementSetName F"_s,
                         u"set number 5"_s, u"open tcp:127.0.0.1:%1/Default"_s.arg(zebra->port())};
    for (int i = 0; i < headings; ++i)
        commands << u"scan @attr 1=1002 \"%1\""_s.arg(nameOf(i))
                 << u"find @attr 1=1003 @attr 6=3 \"%1\""_s.arg(nameOf(i)) << u"show 0 1"_s;
    commands << u"quit"_s;
    double reference = -1;
    for (int r = 0; r < rounds; ++r) {
        const double seconds = bench::zoomshSeconds(commands);
        reference = reference < 0 ? seconds : std::min(reference, seconds);
    }
    std::printf("authority check, %d headings (%d matched): %.3f s; zoomsh, the same scans and "
                "searches on one connection: %.3f s\n",
                headings, matched, best, reference);
    return 0;
}
