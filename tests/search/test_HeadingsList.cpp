// The headings list: identifiers of $0, the marks of non-filing characters,
// the rows of collect and replace mode for records of a result list, the
// display forms made by a style sheet (checked against xsltproc), the
// display forms added to the records, and the look-ups against a local
// server answering as GND and IdRef, on a thread of their own.

#include "platform/HttpClient.h"
#include "platform/RtlText.h"
#include "record/UCustomNotice.h"
#include "record/mirtXMLCursor.h"
#include "search/HeadingsList.h"
#include "search/uZ3950compo.h"
#include "support/AuthorityAnswers.h"
#include "support/HttpTestServer.h"
#include "support/ResultEntries.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

const QString kLeader = u"00000nam a2200000 a 4500"_s;

// The rows of a headings table, each "RecID|Tag|RejectedForm|AcceptedForm|
// DisplayForm|ToKeep|AuthID|BibID", in stored order.
QStringList rowsOf(TClientDataSet &table)
{
    QStringList rows;
    // Clearing the index makes rows come in stored order; the display-form test sets idx_RecID on
    // its table, and an indexed table would list rows by RecID instead.
    table.SetIndexName(QString());
    for (table.First(); !table.Eof(); table.Next()) {
        QStringList cells;
        // Cells are joined in this order, and an empty field gives an empty cell, so a row without
        // a display form reads "...|AcceptedForm||N|...".
        for (const QString &field : {u"RecID"_s, u"Tag"_s, u"RejectedForm"_s, u"AcceptedForm"_s,
                                     u"DisplayForm"_s, u"ToKeep"_s, u"AuthID"_s, u"BibID"_s})
            cells << table.FieldByName(field).AsString();
        rows << cells.join(u'|');
    }
    return rows;
}

QString marcOf(TZ3950 &z, int n)
{
    // This is the record's MARC text as it stands after a run, which in replace mode may have
    // rewritten it.
    return z.RecordList.Objects(n)->MARC();
}

// Each test gets a new table and result list, and look-ups are answered from the answers hash, so
// no server is involved and every identifier searched is counted.
class HeadingsRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The table's fields and indexes must be declared before CreateDataSet, and the table must
        // be created before a run appends rows.
        headings::DeclareTable(table);
        table.CreateDataSet();
    }

    // The record's first line, such as "001 b1", is also passed as the last argument of addRecord.
    void add(const QStringList &lines) { addRecord(z, lines, kLeader, lines.first()); }

    // A run whose look-ups answer from answers, counting them.
    headings::THeadingsRun run(bool collect)
    {
        headings::THeadingsRun r(table, z.RecordList);
        r.Collect = collect;
        r.Site = u"GND"_s;
        // An identifier missing from answers gives an empty QString, which the runs treat as no
        // authority found, as in the "555" case.
        r.Search = [this](const QString &identifier) {
            searched << identifier;
            return answers.value(identifier);
        };
        return r;
    }
    void runAll(bool collect, const QStringList &tags = {})
    {
        // Each call makes a new run, so what one call leaves for the next lives only in table and
        // searched.
        headings::THeadingsRun r = run(collect);
        r.SourceTags = tags;
        // Every record in the list is run again on each call, so a second runAll after add also
        // checks that rows already made are not added twice.
        for (int n = 0; n < z.RecordList.Count(); ++n)
            r.Record(n);
    }

    TClientDataSet table;
    TZ3950 z;
    // The first answer has two 400 lines, hence two rejected forms and two rows in collect mode;
    // the IdRef answer has no 4xx line and so gives none.
    QHash<QString, QString> answers{
        {u"4001234-5"_s,
         u"100 1  $a Dupont, Jean $d 1900-1980 $0 (DE-588)4001234-5\r\n400 1  $a Dupont, J.\r\n"
         u"400 1  $a Dupont, Jean Marie"_s},
        {u"02680058X"_s, u"100    $a Hugo, Victor (1802-1885) $0 (IDREF)02680058X"_s},
    };
    QStringList searched;
};

} // namespace

// The "(DE-588)" prefix holds digits and a hyphen but is never taken, so "(DE-588)" alone gives an
// empty identifier, while "12 34" gives "1234" with the blank dropped.
TEST(HeadingsText, IdentifiersKeepDigitsXAndHyphens)
{
    const struct
    {
        QString line, identifier;
    } cases[] = {
        {u"700 1  $a Dupont, Jean $0 (DE-588)4001234-5 $4 aut"_s, u"4001234-5"_s},
        {u"700 1  $a Hugo, Victor $0 (IDREF)02680058X"_s, u"02680058X"_s},
        {u"700 1  $a Sans $0 12 34"_s, u"1234"_s},
        {u"700 1  $a Adresse $0 https://d-nb.info/gnd/4001234-5"_s, u"4001234-5"_s},
        {u"700 1  $a Vide $0 (DE-588)"_s, QString()},
        {u"700 1  $a Sans identifiant"_s, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(headings::IdentifierOf(c.line), c.identifier) << c.line.toStdString();
}

TEST(HeadingsText, SourceTagsArePrefixesOfLinesWithAnIdentifier)
{
    // "7@ @651 31@" is split at "@", with the blank and empty parts dropped and the blank inside
    // "651 31" kept.
    EXPECT_EQ(headings::SourceTags(u"7@ @651 31@"_s), (QStringList{u"7"_s, u"651 31"_s}));
    const QString name = u"100 1  $a X $0 (DE-588)1"_s;
    // An empty tag list accepts any line with a $0 identifier; a line without one is not a source
    // line, whatever the list.
    EXPECT_TRUE(headings::IsSourceLine(name, {}));
    EXPECT_FALSE(headings::IsSourceLine(name, {u"7"_s}));
    EXPECT_TRUE(headings::IsSourceLine(u"651 31 $a Y $0 (DE-588)2"_s, {u"651 31"_s}));
    // The prefix covers the indicators too, so "651 30" does not match "651 31".
    EXPECT_FALSE(headings::IsSourceLine(u"651 30 $a Y $0 (DE-588)2"_s, {u"651 31"_s}));
    EXPECT_FALSE(headings::IsSourceLine(u"700 1  $a Z"_s, {}));
}

// In the third case U+0153 follows a U+02DC mark and is dropped; in the fourth there is no such
// mark, and every œ stays, at a word's start too.
TEST(HeadingsText, NonFilingMarksGoButARealOeStays)
{
    const struct
    {
        QString text, expected;
    } cases[] = {
        {u"$a \u0098Le \u009Ccœur"_s, u"$a Le cœur"_s},
        {u"$a |Les |misérables"_s, u"$a Les misérables"_s},
        // The same marks read as Windows-1252 text.
        {u"$a \u02DCDas \u0153Herz"_s, u"$a Das Herz"_s},
        {u"$a cœur et œuvre"_s, u"$a cœur et œuvre"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(headings::WithoutNonFilingMarks(c.text), c.expected) << c.text.toStdString();
}

// Both records point at one authority, and only b1 gets rows: one per rejected 400 form of the
// answer, each with RecID 0, the identifier as AuthID, an empty display form and ToKeep N.
TEST_F(HeadingsRun, CollectMakesRowsForTheFirstRecordOfAnAuthorityOnly)
{
    add({u"001 b1"_s, u"100 1  $a Dupont, Jean $0 (DE-588)4001234-5"_s, u"245 10 $a Un"_s});
    add({u"001 b2"_s, u"245 10 $a Deux"_s, u"700 1  $a Dupont, J. $0 (DE-588)4001234-5 $4 aut"_s});
    runAll(true);
    const QString accepted = u"$a Dupont, Jean $d 1900-1980 $0 (DE-588)4001234-5"_s;
    // The accepted column holds the answer's whole 100 line, its $0 included.
    EXPECT_EQ(rowsOf(table),
              (QStringList{u"0|400|$a Dupont, J.|"_s + accepted + u"||N|4001234-5|b1"_s,
                           u"0|400|$a Dupont, Jean Marie|"_s + accepted + u"||N|4001234-5|b1"_s}));
    // The second record's authority was in the table already: not searched again.
    EXPECT_EQ(searched, QStringList{u"4001234-5"_s});
    // An answer without rejected forms gives no row.
    add({u"001 b3"_s, u"700 1  $a Hugo $0 (IDREF)02680058X"_s});
    // The second run goes over b1, b2 and b3; the count staying at 2 shows b3's answer added
    // nothing and b1's rows were not repeated.
    runAll(true);
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_TRUE(searched.contains(u"02680058X"_s));
}

TEST_F(HeadingsRun, SourceTagsLimitTheLinesSearched)
{
    add({u"001 b1"_s, u"100 1  $a Dupont, Jean $0 (DE-588)4001234-5"_s});
    // Only lines starting with "7" are sources, so the 100 line is neither searched nor given
    // rows.
    runAll(true, {u"7"_s});
    EXPECT_TRUE(searched.isEmpty());
    EXPECT_TRUE(table.IsEmpty());
}

// In replace mode the accepted form's $a and $d take the place of the heading's $a, while $4, $e,
// $x, $v and $0 stay in their places; b4 shows $d going in right after $a.
TEST_F(HeadingsRun, ReplaceChangesEveryRecordOfTheAuthorityAndKeepsItsOwnSubfields)
{
    add({u"001 b1"_s, u"700 1  $a Dupont, J. $0 (DE-588)4001234-5 $4 aut"_s});
    add({u"001 b2"_s, u"700 1  $a Dupont, J. $4 ill $0 (DE-588)4001234-5"_s});
    add({u"001 b3"_s, u"100 1  $a Dupont, Jean $d 1900-1980 $0 (DE-588)4001234-5"_s});
    // A subject keeps its relator term and subdivisions.
    add({u"001 b4"_s, u"600 14 $a Dupont, J. $e auteur $x Correspondance $v Catalogues $0 "
                      u"(DE-588)4001234-5"_s});
    runAll(false);
    EXPECT_EQ(marcOf(z, 0), u"001 b1\r\n700 1  $a Dupont, Jean $d 1900-1980 $0 "
                            u"(DE-588)4001234-5 $4 aut\r\n"_s);
    EXPECT_EQ(marcOf(z, 1), u"001 b2\r\n700 1  $a Dupont, Jean $d 1900-1980 $4 ill $0 "
                            u"(DE-588)4001234-5\r\n"_s);
    // The heading that is the accepted form already stays as it is.
    EXPECT_EQ(marcOf(z, 2),
              u"001 b3\r\n100 1  $a Dupont, Jean $d 1900-1980 $0 (DE-588)4001234-5\r\n"_s);
    EXPECT_EQ(marcOf(z, 3), u"001 b4\r\n600 14 $a Dupont, Jean $d 1900-1980 $e auteur $x "
                            u"Correspondance $v Catalogues $0 (DE-588)4001234-5\r\n"_s);
    // Rows are expected for b1, marked DIFFERENT HEADING with ToKeep Y, and for b3, whose heading
    // already equals the accepted form, with display form and ToKeep empty; b2 and b4 get none.
    EXPECT_EQ(rowsOf(table),
              (QStringList{u"0|700|$a Dupont, J.|$a Dupont, Jean $d 1900-1980|DIFFERENT "
                           u"HEADING|Y|4001234-5|b1"_s,
                           u"2|100|$a Dupont, Jean $d 1900-1980|$a Dupont, Jean $d "
                           u"1900-1980|||4001234-5|b3"_s}));
    // One search serves all four records.
    EXPECT_EQ(searched, QStringList{u"4001234-5"_s});
}

TEST_F(HeadingsRun, ReplaceWithoutAnAcceptedFormLeavesTheRecord)
{
    // "555" is not in answers, so the search returns empty and neither the record nor the table
    // changes.
    add({u"001 b1"_s, u"700 1  $a Inconnu $0 (DE-588)555"_s});
    runAll(false);
    EXPECT_EQ(marcOf(z, 0), u"001 b1\r\n700 1  $a Inconnu $0 (DE-588)555\r\n"_s);
    EXPECT_TRUE(table.IsEmpty());
}

TEST_F(HeadingsRun, MovedAuthorityGivesItsNewIdentifierAsAWholeSubfield)
{
    // The old authority answers with a note naming the new one.
    answers.insert(u"111"_s, u"682    $i Umgelenkt $0 (DE-588)4001234-5 $a neu"_s);
    // The old identifier "111" answers with a 682 whose $0 names 4001234-5, and that authority's
    // answer gives the accepted form.
    add({u"001 b1"_s, u"700 1  $a Dupont, J. $0 (DE-588)111"_s,
         u"700 1  $a Autre $0 (DE-588)1112"_s});
    runAll(false);
    // value() gives an empty string for a missing line, so a lost line fails the comparison
    // instead of reading out of range.
    const QStringList lines = rtl::SplitListText(marcOf(z, 0));
    EXPECT_EQ(lines.value(1), u"700 1  $a Dupont, Jean $d 1900-1980 $0 (DE-588)4001234-5"_s);
    // An identifier that merely begins with the old one is not touched.
    EXPECT_EQ(lines.value(2), u"700 1  $a Autre $0 (DE-588)1112"_s);
    // The row takes the new identifier as AuthID and notes both changes.
    EXPECT_EQ(rowsOf(table).value(0), u"0|700|$a Dupont, J.|$a Dupont, Jean $d 1900-1980|"
                                      u"DIFFERENT HEADING / DIFFERENT AUTHID|Y|4001234-5|b1"_s);
}

// The first row has both forms and gets a display form; the second has no rejected form and gets
// none, so ApplyStylesheet is expected to return 1.
TEST(HeadingsDisplay, StyleSheetOutputGivesTheDisplayFormAsXsltprocDoes)
{
    TClientDataSet table;
    headings::DeclareTable(table);
    table.CreateDataSet();
    table.Append();
    table.FieldByName(u"Tag"_s).SetAsString(u"400"_s);
    table.FieldByName(u"AcceptedForm"_s).SetAsString(u"$a Dupont, Jean $d 1900-1980"_s);
    table.FieldByName(u"RejectedForm"_s).SetAsString(u"$a Dupont, J."_s);
    table.Post();
    table.Append();
    table.FieldByName(u"Tag"_s).SetAsString(u"410"_s);
    table.FieldByName(u"AcceptedForm"_s).SetAsString(u"$a Société X"_s);
    table.Post();
    // The same sheet file is given to xsltproc below.
    const QString sheet = QStringLiteral(HALVIK_TEST_DATA) + u"/headings/display.xsl"_s;
    TXSLProc processor;
    processor.Load(sheet);
    EXPECT_EQ(headings::ApplyStylesheet(table, processor), 1);
    table.First();
    EXPECT_EQ(table.FieldByName(u"DisplayForm"_s).AsString(),
              u"$a Dupont, J. $x Dupont, Jean 1900-1980"_s);
    // Without a rejected form the sheet gives one line: no display form.
    table.Next();
    EXPECT_EQ(table.FieldByName(u"DisplayForm"_s).AsString(), QString());

    // xsltproc on the same MARCXML gives the lines the display form came from.
    QTemporaryDir dir;
    const QString xml = dir.filePath(u"pair.xml"_s);
    {
        TXMLCursor cursor;
        cursor.LoadXML(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<collection/>"_s);
        TCustomNotice notice;
        // DisplayMarc is given the first row's tag and forms, so both paths start from the same
        // MARC.
        notice.MarcToXML(
            headings::DisplayMarc(u"400"_s, u"$a Dupont, Jean $d 1900-1980"_s, u"$a Dupont, J."_s),
            QString(), cursor, false);
        // The QFile is closed when the block ends, which flushes the XML before xsltproc reads it.
        QFile file(xml);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cursor.XML().toUtf8());
    }
    QProcess xsltproc;
    xsltproc.start(u"xsltproc"_s, {sheet, xml});
    // A missing xsltproc, or one running past the hang limit, fails the test here.
    ASSERT_TRUE(xsltproc.waitForFinished(testsupport::kHangMs));
    // DisplayFormOf turns the sheet's raw output into the form ApplyStylesheet stored.
    EXPECT_EQ(headings::DisplayFormOf(QString::fromUtf8(xsltproc.readAllStandardOutput())),
              u"$a Dupont, J. $x Dupont, Jean 1900-1980"_s);
}

TEST_F(HeadingsRun, DisplayFormsJoinTheirRecordsByRecIdElseByBibId)
{
    add({u"001 b1"_s, u"100 1  $a Dupont, Jean $0 (DE-588)4001234-5"_s});
    add({u"001 b2"_s, u"245 10 $a Deux"_s});
    // Each row gets tag 400; RecID is the record's place in the list and BibID its identifier.
    const auto row = [this](int recId, const QString &bibId, const QString &display,
                            const QString &toKeep) {
        table.Append();
        table.FieldByName(u"RecID"_s).SetAsInteger(recId);
        table.FieldByName(u"BibID"_s).SetAsString(bibId);
        table.FieldByName(u"Tag"_s).SetAsString(u"400"_s);
        table.FieldByName(u"DisplayForm"_s).SetAsString(display);
        table.FieldByName(u"ToKeep"_s).SetAsString(toKeep);
        table.Post();
    };
    row(0, u"b1"_s, u"$a Dupont, J. $x Dupont, Jean"_s, u"Y"_s);
    row(0, u"b1"_s, u"$a Jean Dupont $x Dupont, Jean"_s, u"N"_s);
    // The list changed since: b2 is found by its BibID.
    row(0, u"b2"_s, u"$a Deux $x Zwei"_s, u"Y"_s);
    // RecID 1 is b2, but BibID b9 matches no record, so this row lands in NotFound with its tag,
    // form, BibID and RecID.
    row(1, u"b9"_s, u"$a Perdu"_s, u"Y"_s);
    // Rows are read in RecID order.
    table.SetIndexName(u"idx_RecID"_s);
    // Marked rows only, as "Yes" to the question asks.
    table.SetFilter(
        [](const TClientDataSet &t) { return t.FieldByName(u"ToKeep"_s).AsString() == u"Y"_s; });
    // With the N row filtered out, b1 gets a single 400 line, appended at the record's end with
    // blank indicators.
    const headings::TAddZones added = headings::AddZonesToRecords(table, z.RecordList);
    EXPECT_EQ(marcOf(z, 0), u"001 b1\r\n100 1  $a Dupont, Jean $0 (DE-588)4001234-5\r\n"
                            u"400    $a Dupont, J. $x Dupont, Jean\r\n"_s);
    EXPECT_EQ(marcOf(z, 1), u"001 b2\r\n245 10 $a Deux\r\n400    $a Deux $x Zwei\r\n"_s);
    EXPECT_EQ(added.NotFound,
              QStringList{u"Not found or Wrong BibID : 400\t$a Perdu\tb9\tRec. no: 1"_s});
    EXPECT_FALSE(added.Beyond);

    // A row beyond the list stops the run.
    table.SetFilter({});
    // The filter was cleared before this row; RecID 5 lies beyond a list of two records, so Beyond
    // is set.
    row(5, u"b1"_s, u"$a Loin"_s, u"Y"_s);
    EXPECT_TRUE(headings::AddZonesToRecords(table, z.RecordList).Beyond);
}

namespace {

// A local HTTP server answers in place of the services: a path with "solr" gets the IdRef answer,
// a target with "broken" gets text that is not XML, and any other request gets one GND record in
// an SRU answer.
class HeadingsLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GlobalInit runs before the server starts and before any look-up.
        http::GlobalInit();
        server.setHandler([this](const HttpRequest &request) {
            // A service that answers only once the caller's event loop has
            // run meanwhile (or at the hang deadline, which fails the test).
            if (holdUntilTicked)
                ticked.wait();
            if (request.path().contains("solr"))
                return HttpReply::text(idrefAnswer("02680058X", "Hugo, Victor (1802-1885)"));
            if (request.target.contains("broken"))
                return HttpReply::text("not xml", "text/plain");
            return HttpReply::text(
                sruAnswer({gndRecord("4001234-5", "100", "Dupont, Jean",
                                     "<subfield code=\"d\">1900-1980</subfield>", "Dupont, J.")}));
        });
        QString why;
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
        // The site profiles point at the local server, so look-ups reach it and not the real
        // services.
        settings.Profiles = authoritySiteTable(server);
        ASSERT_TRUE(installIdRefStylesheet());
    }

    // The test writes this flag and the handler reads it, hence atomic.
    std::atomic<bool> holdUntilTicked = false;
    // The gate is opened by the zero-delay timer once the test thread's event loop runs.
    testsupport::Gate ticked;
    HttpTestServer server;
    authority::TSettings settings;
};

} // namespace

TEST_F(HeadingsLookup, GndAndIdRefAnswersComeFromAWorkerAndFillTheTable)
{
    TZ3950 z;
    addRecord(z, {u"001 b1"_s, u"700 1  $a Dupont, J. $0 (DE-588)4001234-5 $4 aut"_s}, kLeader,
              u"b1"_s);
    TClientDataSet table;
    headings::DeclareTable(table);
    table.CreateDataSet();
    // The flag is set before the look-up, so the first request waits on the gate; the timer fires
    // only if this thread keeps processing events while the look-up runs.
    holdUntilTicked = true;
    QTimer::singleShot(0, [this] { ticked.open(); });
    {
        // The look-up lives only in this block, so it is gone before the requests are checked.
        headings::TLookup lookup(settings, u"GND"_s, u"dnb.nid"_s);
        ASSERT_TRUE(lookup.SiteLoaded());
        headings::THeadingsRun run(table, z.RecordList);
        run.Site = u"GND"_s;
        run.Search = [&](const QString &identifier) { return lookup.Search(identifier); };
        run.Record(0);
    }
    // There must be exactly one request, and its decoded target carries the identifier.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(
        QByteArray::fromPercentEncoding(server.requests().first().target).contains("4001234-5"));
    EXPECT_EQ(rowsOf(table), QStringList{u"0|400|$a Dupont, J.|$a Dupont, Jean $d 1900-1980 $0 "
                                         u"(DE-588)4001234-5||N|4001234-5|b1"_s});
    // The look-up ran elsewhere while this thread's events went on.
    EXPECT_TRUE(ticked.isOpen());
    // Requests from here on are answered at once.
    holdUntilTicked = false;

    // IdRef, in replace mode: its "X" identifier reaches the service whole.
    TZ3950 z2;
    addRecord(z2, {u"001 b2"_s, u"700 1  $a Hugo, V. $0 (IDREF)02680058X"_s}, kLeader, u"b2"_s);
    // The requests are cleared so the count below is of the IdRef request alone.
    server.clearRequests();
    {
        headings::TLookup lookup(settings, u"IDREF"_s, u"ppn_z"_s);
        headings::THeadingsRun run(table, z2.RecordList);
        run.Collect = false;
        run.Site = u"IDREF"_s;
        run.Search = [&](const QString &identifier) { return lookup.Search(identifier); };
        EXPECT_TRUE(run.Record(0));
    }
    ASSERT_EQ(server.requests().size(), 1);
    // The identifier, X included, goes in quotes after the ppn_z index.
    EXPECT_TRUE(QByteArray::fromPercentEncoding(server.requests().first().target)
                    .contains("ppn_z:\"02680058X\""));
    // The heading takes IdRef's $a, and the record's $0 is kept.
    EXPECT_EQ(marcOf(z2, 0),
              u"001 b2\r\n700 1  $a Hugo, Victor (1802-1885) $0 (IDREF)02680058X\r\n"_s);
}

TEST_F(HeadingsLookup, SiteWithoutAWebProfileIsNotLoaded)
{
    // NOWHERE has no profile in the table, so SiteLoaded is false, Search returns empty and no
    // request reaches the server.
    headings::TLookup lookup(settings, u"NOWHERE"_s, u"x"_s);
    EXPECT_FALSE(lookup.SiteLoaded());
    EXPECT_EQ(lookup.Search(u"1"_s), QString());
    EXPECT_TRUE(server.requests().isEmpty());
}
