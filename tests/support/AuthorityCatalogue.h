#pragma once

// A small authority catalogue served by Zebra with indexes of its own, as an
// authority server answers the authority check: names (1002) are scanned as
// whole headings with their case; authors (1003) and titles (4) are searched
// as whole subfields, case kept, or without regard to case with "@attr 6=3";
// 1021 is the kind of heading ("s" for a series). Its records, in
// yaz-marcdump's line form:
// - "dupont": 100 "Dupont, Jean" (and a see reference 400 "Dupont, J.");
// - "cahiers": the series 130 "Cahiers de la recherche";
// - "quoted": 100 `Martin, "Pol"`;
// - "durand-1", "durand-2": both 100 "Durand, Marie", the second with a
//   "$6 880-05" that tells it apart once applied.

#include "support/LookupCatalogue.h"

#include <gtest/gtest.h>

#include <utility>

namespace testsupport {

inline QByteArray authorityCatalogueLines()
{
    return QByteArrayLiteral("00000nz  a2200000n  4500\n"
                             "001 dupont\n"
                             "100 1  $a Dupont, Jean\n"
                             "400 1  $a Dupont, J.\n"
                             "\n"
                             "00000nz  a2200000n  4500\n"
                             "001 cahiers\n"
                             "130  0 $a Cahiers de la recherche\n"
                             "942    $a s\n"
                             "\n"
                             "00000nz  a2200000n  4500\n"
                             "001 quoted\n"
                             "100 1  $a Martin, \"Pol\"\n"
                             "\n"
                             "00000nz  a2200000n  4500\n"
                             "001 durand-1\n"
                             "100 1  $a Durand, Marie\n"
                             "\n"
                             "00000nz  a2200000n  4500\n"
                             "001 durand-2\n"
                             "100 1  $a Durand, Marie $6 880-05\n"
                             "\n");
}

inline QByteArray authorityCatalogueAbs()
{
    return QByteArrayLiteral("name catalogue\n"
                             "reference USmarc\n"
                             "attset catalogue.att\n"
                             "tagset usmarc.tag\n"
                             "marc catalogue.mar\n"
                             "esetname F @\n"
                             "elm 001 id Local-number:w\n"
                             "elm 0?? control -\n"
                             "elm 100 name -\n"
                             "elm 100/? name -\n"
                             "elm 100/?/a name Name:w,Author:w,Author:p\n"
                             "elm 130 title -\n"
                             "elm 130/? title -\n"
                             "elm 130/?/a title Title:w,Title:p\n"
                             "elm 942 kind -\n"
                             "elm 942/? kind -\n"
                             "elm 942/?/a kind Heading-kind:w\n"
                             "elm 1?? other -\n"
                             "elm 1?\?/? other -\n"
                             "elm 1?\?/?/? other -\n"
                             "elm 4?? other -\n"
                             "elm 4?\?/? other -\n"
                             "elm 4?\?/?/? other -\n"
                             "elm 9?? other -\n"
                             "elm 9?\?/? other -\n"
                             "elm 9?\?/?/? other -\n");
}

// Zebra serving the authority catalogue (or other authority records in
// line form, indexed alike); null, with the reason, when it could not start.
inline std::unique_ptr<ZebraServer> startAuthorityCatalogue(QString *why,
                                                            const QByteArray &lines = {})
{
    const QByteArray records = makeMarcRecords(lines.isEmpty() ? authorityCatalogueLines() : lines,
                                               QStringLiteral("utf8"), why);
    if (records.isEmpty())
        return {};
    auto server = std::make_unique<ZebraServer>();
    // "w": a whole subfield as it is (scans show headings with their case);
    // "p": a whole subfield without regard to case.
    server->useIndexing(authorityCatalogueAbs(),
                        QByteArrayLiteral("name catalogue\nreference Bib-1\ninclude bib1.att\n"
                                          "att 1021 Heading-kind\n"),
                        QByteArrayLiteral("index w\ncompleteness 1\ncharmap @\n"
                                          "index p\ncompleteness 1\ncharmap string.chr\n"
                                          "sort s\ncompleteness 1\ncharmap string.chr\n"));
    if (!server->start(records, QStringLiteral("utf-8"), why))
        return {};
    return server;
}

// A suite over the authority catalogue, started once for all its tests
// (each fails, with the reason, when it could not start). A SetUp of its
// own calls this one, then returns when HasFatalFailure().
template <typename Base = ::testing::Test>
class AuthorityCatalogueSuite : public Base
{
protected:
    static void SetUpTestSuite() { s_zebra = startAuthorityCatalogue(&s_why).release(); }
    static void TearDownTestSuite() { delete std::exchange(s_zebra, nullptr); }

    void SetUp() override
    {
        if (!s_zebra)
            GTEST_FAIL() << s_why.toStdString();
        Base::SetUp();
    }

    // The look-up sites: "AUTH", this catalogue by Z39.50, then `others`,
    // then "IDREF", a web service on a port where nothing answers.
    static TClientDataSet authoritySites(const QList<LookupSite> &others = {})
    {
        return lookupSiteTable(
            QList<LookupSite>{LookupSite::z3950(QStringLiteral("AUTH"), s_zebra->port())} + others +
            QList<LookupSite>{LookupSite::sru(
                QStringLiteral("IDREF"), QStringLiteral("http://127.0.0.1:1/sru"), QString())});
    }

    static inline ZebraServer *s_zebra = nullptr;
    static inline QString s_why;
};

} // namespace testsupport
