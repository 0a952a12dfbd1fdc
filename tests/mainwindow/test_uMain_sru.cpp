// The SRU page as a cataloguer uses it, against a Zebra catalogue of our
// records and yaz-ztest on 127.0.0.1: the index lists of an explain answer
// captured from Zebra, a search with the server's count and entries, a
// merged search's maximum as the server logs it, exact match, the last site
// at the next showing, and the refused launches.

#include "SearchWindow.h"

#include "mainwindow/SruPage.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "platform/ProgramFolder.h"
#include "search/WebPageWorker.h"
#include "search/uZ3950compo_sru.h"
#include "support/CatalogueServers.h"
#include "support/HostileInputs.h"
#include "support/HttpTestServer.h"

#include <QRegularExpression>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;
using namespace testsupport;
using namespace searchtest;

namespace {

// Seven records with "jardin" in the title, one without.
QByteArray records()
{
    QByteArray lines;
    // Each record is a leader line, then its fields in line form, and ends with a blank line. The
    // seven records have 001 J1 to J7 and titles "Le jardin 1" to "Le jardin 7", so a title search
    // for jardin gives the 7 hits the search test checks the server's count against.
    for (int i = 1; i <= 7; ++i)
        lines += "00000nam a2200000 a 4500\n001 J" + QByteArray::number(i) +
                 "\n100 1  $a Corvaz, Nils\n245 10 $a Le jardin " + QByteArray::number(i) + "\n\n";
    // The eighth record has no "jardin" in its title. It stays in the catalogue but outside the 7
    // hits, so the count cannot equal the catalogue's size by chance.
    lines += "00000nam a2200000 a 4500\n001 X1\n245 10 $a Les étoiles\n\n";
    return lines;
}

QString sruUrl(const CatalogueServer &server)
{
    // @QUERY@, @MAXREC@ and @STARTPOS@ stay as written in the profile's address. The tests compare
    // the page's address field with this exact string, so both must be built the same way.
    return server.baseUrl() +
           u"Default?version=1.1&operation=searchRetrieve&query=@QUERY@"
           u"&maximumRecords=@MAXREC@&startRecord=@STARTPOS@&recordSchema=marcxml"_s;
}

QString fetched(const QString &url)
{
    // Fetches an address through yaz-url and returns its standard output as UTF-8. The tests use
    // it as an oracle read apart from the program under test, for hit counts and for the explain
    // answer.
    return QString::fromUtf8(runProgram(u"yaz-url"_s, {url}).out);
}

int numberOfRecords(const QString &answer)
{
    // Static, so the pattern is compiled once. Only the first match counts: "<numberOfRecords>7<"
    // gives 7. No match gives -1, which the ASSERT_EQ against 7 and the ASSERT_GT against 0 then
    // reject.
    static const QRegularExpression count(u"numberOfRecords>(\\d+)<"_s);
    const auto m = count.match(answer);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

// One program, started for the whole suite, uses three SRU sites: Zebra holding the eight records,
// yaz-ztest, and a local HTTP server that never runs out of pages. SetUp puts the page back to the
// same state before each test, so the order of the tests does not matter.
class SruPage : public ProgramSuite<SruPage>
{
protected:
    static void SetUpTestSuite()
    {
        // yaz-url serves the oracle fetches and xsltproc the index lists. Without either program
        // the setup stops here, with s_why saying which is missing.
        if (!haveProgram(u"yaz-url"_s) || !haveProgram(u"xsltproc"_s)) {
            s_why = u"yaz-url or xsltproc is missing"_s;
            return;
        }
        // Converts the line-form records into the bytes Zebra is started with. An empty result
        // means the conversion failed, and its reason is in s_why.
        const QByteArray iso = makeMarcRecords(records(), u"utf8"_s, &s_why);
        if (iso.isEmpty())
            return;
        s_zebra = new ZebraServer;
        s_ztest = new YazZtestServer;
        // Four billion hits, one record a page.
        s_endless = new HttpTestServer([](const HttpRequest &r) {
            // The counter is atomic because the handler answers on another thread while the test
            // thread sleeps and polls it. Each request counts one page served.
            ++s_endlessServed;
            // Every reply claims 4000000000 hits and holds one record for the startRecord asked
            // for, so the program keeps asking for more pages.
            return HttpReply::text(hostile::sruOneRecordPage(
                u"4000000000"_s, r.query().queryItemValue(u"startRecord"_s, QUrl::FullyDecoded)));
        });
        // If any of the three servers fails to start, all of them are torn down, and the failing
        // start leaves its reason in s_why.
        if (!s_zebra->start(iso, u"utf-8"_s, &s_why) || !s_ztest->start(&s_why) ||
            !s_endless->start(&s_why)) {
            TearDownTestSuite();
            return;
        }
        // ZEBRA-SRU names dc.title as index 4, an explain file given by a Windows path with "id"
        // after it, and "True", which the index test sees as the full MARC box checked and
        // FullRecordID "id". The other two sites have neither an explain file nor "True".
        // ENDLESS-SRU asks for maximumRecords=1 on every request.
        LayOutProgramFolder(
            {{u"ZEBRA-SRU"_s,
              0,
              {},
              u"5"_s,
              sruUrl(*s_zebra),
              u"4=dc.title"_s,
              u"USMARC"_s,
              u"C:\\halvik\\zebra-explain.xml=id"_s,
              u"True"_s},
             {u"ZTEST-SRU"_s, 0, {}, u"5"_s, sruUrl(*s_ztest), {}, u"USMARC"_s, {}, u"0"_s},
             {u"ENDLESS-SRU"_s,
              0,
              {},
              u"5"_s,
              s_endless->baseUrl() + u"sru?version=1.1&operation=searchRetrieve&query=@QUERY@"
                                     u"&maximumRecords=1&startRecord=@STARTPOS@"_s,
              {},
              u"USMARC"_s,
              {},
              u"0"_s}});
        // The explain answer, captured once from Zebra, lies in the program
        // folder under the name the profile gives (its folder dropped).
        s_explain = fetched(s_zebra->baseUrl() + u"Default?version=1.1&operation=explain"_s);
        // The file is written before StartProgram, so it is already in the program folder when the
        // program runs.
        writeFile(program::Folder() + u"/zebra-explain.xml"_s, s_explain.toUtf8());
        // A program that fails to start also tears the servers down.
        if (!StartProgram())
            TearDownTestSuite();
    }
    static void TearDownTestSuite()
    {
        // TearDownTestSuite can run twice, once from a failed setup and once from the test
        // framework. std::exchange leaves each pointer null, so the second run deletes nothing.
        StopProgram();
        delete std::exchange(s_zebra, nullptr);
        delete std::exchange(s_ztest, nullptr);
        delete std::exchange(s_endless, nullptr);
    }

    void SetUp() override
    {
        ProgramSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Each test starts on the SRU tab with the three terms empty, the fusion and exact-match
        // boxes clear, a maximum of 20, and earlier messages already taken. Message checks
        // therefore see only the test's own messages.
        fMain->ui.PControl->setCurrentWidget(fMain->SearchPage);
        Page().PSearch->setCurrentWidget(Page().TabSRU);
        for (QLineEdit *e :
             {Page().eSRUSearchString1, Page().eSRUSearchString2, Page().eSRUSearchString3})
            e->clear();
        for (QCheckBox *c : {Page().cSRUFusion, Page().cExactMatch})
            c->setChecked(false);
        // setChecked does not emit clicked, so the flag that a click on the exact-match box sets
        // is cleared directly.
        fMain->SRU->ExactMatch = false;
        Page().eSRUMaxRec->setValue(20);
        s_program->TakeMessages();
    }

    static void chooseSite(const QString &site)
    {
        // CSRUSitesClick is called after the text is set. It loads the chosen site's address and
        // lists, which the tests then read from eSRUUrl and the index combos.
        Page().CSRUSites->setCurrentText(site);
        fMain->SRUPage->CSRUSitesClick(false);
    }

    // Presses "Lancer" and waits for the search's end.
    static bool launch()
    {
        // Returns false if the page's web worker is still running when waitUntil gives up.
        Page().BLaunchSRU->click();
        return waitUntil([] { return !fMain->WebPages()->Running(); });
    }

    static inline ZebraServer *s_zebra = nullptr;
    static inline YazZtestServer *s_ztest = nullptr;
    static inline HttpTestServer *s_endless = nullptr;
    static inline std::atomic<int> s_endlessServed = 0;
    // The explain answer as fetched, printed when the index check fails.
    static inline QString s_explain;
};

TEST_F(SruPage, TheIndexListsComeFromTheSitesExplainAnswer)
{
    chooseSite(u"ZEBRA-SRU"_s);
    EXPECT_EQ(Page().eSRUUrl->text(), sruUrl(*s_zebra));
    EXPECT_TRUE(Page().cFullFormat->isChecked());
    EXPECT_EQ(fMain->SRU->FullRecordID, u"id"_s);

    // The oracle: xsltproc reads the same answer.
    const QString sheet = program::Folder() + u"/indexes.xsl"_s;
    // The stylesheet prints one "title : id" line for each index in the explain answer. It uses
    // the index's id attribute, or else set.name from its map. Sorted, these lines are what each
    // of the three index lists must hold, in that order.
    writeFile(sheet, R"xsl(<xsl:stylesheet version="1.0"
        xmlns:xsl="http://www.w3.org/1999/XSL/Transform" xmlns:e="http://explain.z3950.org/dtd/2.0/">
      <xsl:output method="text"/>
      <xsl:template match="/">
        <xsl:for-each select="//e:indexInfo/e:index">
          <xsl:value-of select="e:title"/><xsl:text> : </xsl:text>
          <xsl:choose>
            <xsl:when test="@id"><xsl:value-of select="@id"/></xsl:when>
            <xsl:otherwise><xsl:value-of select="concat(e:map/e:name/@set, '.', e:map/e:name)"/></xsl:otherwise>
          </xsl:choose><xsl:text>&#10;</xsl:text>
        </xsl:for-each>
      </xsl:template></xsl:stylesheet>)xsl");
    const ProgramResult r =
        runProgram(u"xsltproc"_s, {sheet, program::Folder() + u"/zebra-explain.xml"_s});
    QStringList expected = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    expected.sort();
    // At least three indexes are required, so an almost empty explain answer cannot pass. The
    // answer is printed on failure.
    ASSERT_GE(expected.size(), 3) << s_explain.toStdString();
    // SRUIndex(n) for n from 1 to 3 are the three index combos, and each must hold the same list.
    for (int n = 1; n <= 3; ++n) {
        QStringList items;
        for (int i = 0; i < fMain->SearchPage->SRUIndex(n)->count(); ++i)
            items << fMain->SearchPage->SRUIndex(n)->itemText(i);
        EXPECT_EQ(items, expected) << n;
    }

    // A site without an explain file keeps the lists; without "True" the
    // full MARC box is cleared.
    chooseSite(u"ZTEST-SRU"_s);
    EXPECT_FALSE(Page().cFullFormat->isChecked());
    // cSRUIndex1 still holds as many items as the Zebra lists gave, since ZTEST-SRU has no explain
    // file.
    EXPECT_EQ(Page().cSRUIndex1->count(), expected.size());
}

TEST_F(SruPage, ASearchGivesTheServersCountAndItsEntries)
{
    chooseSite(u"ZEBRA-SRU"_s);
    Page().cSRUIndex1->setEditText(u"Title : dc.title"_s);
    Page().eSRUSearchString1->setText(u"jardin"_s);
    Page().eSRUMaxRec->setValue(5);
    saveScreenshot(fMain, u"sru-page-query"_s);
    ASSERT_TRUE(launch());
    EXPECT_TRUE(s_program->TakeMessages().isEmpty());

    // The oracle: the same title query asked of Zebra with maximumRecords=0 returns only the hit
    // count, here the 7 jardin titles.
    const int hits = numberOfRecords(fetched(s_zebra->baseUrl() +
                                             u"Default?version=1.1&operation=searchRetrieve&query="
                                             u"dc.title%3Djardin&maximumRecords=0"_s));
    ASSERT_EQ(hits, 7);
    // The label shows the server's 7 hits, while only 5 records, the typed maximum, are kept.
    EXPECT_EQ(Page().lRecNr->text(), u"Items: 7"_s);
    EXPECT_EQ(fMain->Z3950->RecordList.Count(), 5);
    EXPECT_TRUE(fMain->StatusPanel(3).startsWith(u"Packet "_s));
    EXPECT_TRUE(fMain->FromSRU);
    EXPECT_TRUE(Page().BLaunchSRU->isEnabled());
    EXPECT_FALSE(Page().BCancel->isEnabled());
    // A finished search turns the window to the results page.
    EXPECT_EQ(fMain->ui.PControl->currentWidget(), static_cast<QWidget *>(fMain->ResultPage));
    saveScreenshot(fMain, u"sru-page-results"_s);

    // yaz-ztest makes its count from the term.
    chooseSite(u"ZTEST-SRU"_s);
    Page().cSRUIndex1->setEditText(QString());
    Page().eSRUSearchString1->setText(u"computer"_s);
    ASSERT_TRUE(launch());
    const int count = numberOfRecords(fetched(s_ztest->baseUrl() +
                                              u"Default?version=1.1&operation=searchRetrieve&query="
                                              u"%22computer%22&maximumRecords=0"_s));
    ASSERT_GT(count, 0);
    EXPECT_EQ(Page().lRecNr->text(), u"Items: "_s + QString::number(count));
    // qMin is used because the maximum is still 5 from above: a count of 3 gives 3 records, a
    // count of 40 gives 5.
    EXPECT_EQ(fMain->Z3950->RecordList.Count(), qMin(count, 5));
}

// A server of four billion hits and one record a page, the window busy
// while hundreds of pages come: their reports do not bury the window, and
// Cancel ends the search with the records read.
TEST_F(SruPage, CancelEndsASearchOfEndlessPagesWithItsRecords)
{
    chooseSite(u"ENDLESS-SRU"_s);
    Page().eSRUSearchString1->setText(u"x"_s);
    // A maximum of 100000 keeps the search paging far beyond the 301 pages waited for, so only
    // Cancel can end it.
    Page().eSRUMaxRec->setValue(100000);
    s_endlessServed = 0;
    Page().BLaunchSRU->click();
    // The 301st request comes only once the 300th page was read: a page
    // under way when Cancel is pressed may be dropped, a page read may not.
    for (int waited = 0; s_endlessServed < 301 && waited < 60000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop waits up to 60 s in 5 ms steps. Fewer than 301 pages served means the program
    // stopped paging on its own.
    ASSERT_GE(s_endlessServed, 301);
    // The label must show the full 4000000000, which is beyond the range of a signed 32-bit int.
    ASSERT_TRUE(waitUntil([] { return Page().lRecNr->text() == u"Items: 4000000000"_s; }));
    ASSERT_TRUE(Page().BCancel->isEnabled());
    Page().BCancel->click();
    ASSERT_TRUE(waitUntil([] { return !fMain->WebPages()->Running(); }));
    EXPECT_TRUE(s_program->TakeMessages().isEmpty());
    // At least the 300 pages read must be kept. The server may have served at most one page more
    // than was kept: the one under way when Cancel came.
    EXPECT_GE(fMain->Z3950->RecordList.Count(), 300);
    EXPECT_LE(s_endlessServed, fMain->Z3950->RecordList.Count() + 1);
    EXPECT_TRUE(Page().BLaunchSRU->isEnabled());
}

TEST_F(SruPage, AMergedSearchAsksForTheTypedMaximumPlusTheListedEntries)
{
    chooseSite(u"ZEBRA-SRU"_s);
    Page().cSRUIndex1->setEditText(u"Title : dc.title"_s);
    Page().eSRUSearchString1->setText(u"jardin"_s);
    Page().eSRUMaxRec->setValue(3);
    ASSERT_TRUE(launch());
    ASSERT_EQ(fMain->Z3950->RecordList.Count(), 3);

    // With fusion checked, the request asks for the typed maximum plus the records already listed:
    // 2 + 3 = 5, which the Zebra log must show.
    Page().cSRUFusion->setChecked(true);
    Page().eSRUMaxRec->setValue(2);
    ASSERT_TRUE(launch());
    EXPECT_TRUE(QString::fromUtf8(s_zebra->log()).contains(u"maximumRecords=5"_s))
        << s_zebra->log().right(3000).toStdString();
    // The first three stay; the server's first five hold them again.
    EXPECT_EQ(fMain->Z3950->RecordList.Count(), 8);
}

TEST_F(SruPage, IlsInTheFirstIndexClearsExactMatch)
{
    chooseSite(u"ZEBRA-SRU"_s);
    Page().eSRUSearchString1->setText(u"le jardin"_s);
    // click, unlike setChecked, runs the box's handler. The handler quotes the term and sets
    // SRU->ExactMatch.
    Page().cExactMatch->click();
    EXPECT_EQ(Page().eSRUSearchString1->text(), u"\"le jardin\""_s);
    EXPECT_TRUE(fMain->SRU->ExactMatch);

    Page().cSRUIndex1->setEditText(u"ILS : title"_s);
    // With an index text starting "ILS", building the query clears both the box and the flag.
    fMain->SRUPage->BuildSRUQuery(false);
    EXPECT_FALSE(Page().cExactMatch->isChecked());
    EXPECT_FALSE(fMain->SRU->ExactMatch);

    // Without "ILS", a term with a blank goes between quotes; operators by
    // their names.
    Page().cSRUIndex1->setEditText(u"Title : dc.title"_s);
    Page().eSRUSearchString1->setText(u"le jardin"_s);
    Page().eSRUSearchString2->setText(u"Corvaz"_s);
    // Index 2 of the first operator combo must come out as the name NOT.
    fMain->SearchPage->SetSRUOperatorIndex(1, 2);
    fMain->SRU->ExactMatch = true;
    Page().eSRUMaxRec->setValue(7);
    fMain->SRUPage->BuildSRUQuery(true);
    EXPECT_EQ(fMain->SRU->SearchString1, u"\"le jardin\""_s);
    EXPECT_EQ(fMain->SRU->SearchString2, u"Corvaz"_s);
    EXPECT_EQ(fMain->SRU->Operator1, u"NOT"_s);
    EXPECT_TRUE(fMain->SRU->isHeading);
    // MaximumRecords is the typed 7 plus the records already listed, even though the fusion box is
    // not checked here.
    EXPECT_EQ(fMain->SRU->MaximumRecords, quint32(7 + fMain->Z3950->RecordList.Count()));
    // SetUp does not reset the operators, so the first one is put back to index 0 for later tests.
    fMain->SearchPage->SetSRUOperatorIndex(1, 0);
}

TEST_F(SruPage, TheLastSiteComesBackAtTheNextShowing)
{
    chooseSite(u"ZTEST-SRU"_s);
    Page().PSearch->setCurrentWidget(Page().TabZ3950);
    Page().CSRUSites->setCurrentText(u"ZEBRA-SRU"_s);
    // The site picked while the Z39.50 tab was showing is not kept. Showing the SRU tab again
    // brings back ZTEST-SRU, the last site loaded.
    Page().PSearch->setCurrentWidget(Page().TabSRU);
    EXPECT_EQ(Page().CSRUSites->currentText(), u"ZTEST-SRU"_s);
    // The record page's site combo follows the same site.
    EXPECT_EQ(PageWidget<QComboBox>(fMain->RecordPage, u"cSite"_s)->currentText(), u"ZTEST-SRU"_s);
    EXPECT_EQ(Page().eSRUUrl->text(), sruUrl(*s_ztest));
}

TEST_F(SruPage, ALaunchWithoutSiteOrWordIsRefused)
{
    // The results of an earlier search, which a refused one leaves as shown.
    chooseSite(u"ZEBRA-SRU"_s);
    Page().cSRUIndex1->setEditText(u"Title : dc.title"_s);
    Page().eSRUSearchString1->setText(u"jardin"_s);
    Page().eSRUMaxRec->setValue(3);
    ASSERT_TRUE(launch());
    ASSERT_EQ(fMain->Z3950->RecordList.Count(), 3);
    s_program->TakeMessages();
    // A snapshot of what the window shows: the records kept, the rows in the result tree, and
    // status panels 1 and 3. A refused launch must leave all four unchanged.
    const auto shown = [] {
        return QStringList{
            QString::number(fMain->Z3950->RecordList.Count()),
            QString::number(
                PageWidget<TResultTreeView>(fMain->ResultPage, u"TTW"_s)->model()->rowCount()),
            fMain->StatusPanel(1), fMain->StatusPanel(3)};
    };
    const QStringList before = shown();

    Page().eSRUSearchString1->clear();
    // With an empty term the launch gives one message ending "Mot/word/Wort ?", and no search
    // starts.
    Page().BLaunchSRU->click();
    QStringList messages = s_program->TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith(u"Mot/word/Wort ?"_s)) << messages[0].toStdString();
    EXPECT_FALSE(fMain->WebPages()->Running());
    EXPECT_EQ(shown(), before);

    const int site = Page().CSRUSites->currentIndex();
    // Index -1 leaves no site chosen. The refusal says "Site?" and turns the window to the record
    // page.
    Page().CSRUSites->setCurrentIndex(-1);
    Page().eSRUSearchString1->setText(u"jardin"_s);
    Page().BLaunchSRU->click();
    messages = s_program->TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], u"Site?"_s);
    EXPECT_EQ(fMain->ui.PControl->currentWidget(), static_cast<QWidget *>(fMain->RecordPage));
    EXPECT_FALSE(fMain->WebPages()->Running());
    EXPECT_EQ(shown(), before);
    // The site is put back for the tests that follow.
    Page().CSRUSites->setCurrentIndex(site);
}

TEST_F(SruPage, AnUnreachableSiteIsReportedWithItsMaskedAddress)
{
    chooseSite(u"ZEBRA-SRU"_s);
    // freeLoopbackPort gives a port where nothing listens, so the request fails.
    Page().eSRUUrl->setText(
        u"http://127.0.0.1:%1/Default?query=@QUERY@&key=@KEY@"_s.arg(freeLoopbackPort()));
    Page().eSRUSearchString1->setText(u"jardin"_s);
    // launch still returns true because the search ends. It ends with two messages, the last one
    // ending "Items : 0".
    ASSERT_TRUE(launch());
    const QStringList messages = s_program->TakeMessages();
    ASSERT_EQ(messages.size(), 2) << messages.join(u'|').toStdString();
    EXPECT_TRUE(messages.last().endsWith(u"Items : 0"_s));
    EXPECT_TRUE(fMain->StatusPanel(3).startsWith(u"URL Error: http://127.0.0.1:"_s));
    EXPECT_TRUE(Page().BLaunchSRU->isEnabled());
    // Choosing the site again reloads its address over the one typed.
    chooseSite(u"ZEBRA-SRU"_s);
}
