// The OAI page as a cataloguer uses it, against a repository of our own on
// 127.0.0.1: the site's address split into its boxes, a harvest of three
// packets into the result list, failures that keep the records read, an
// error answer with its code, Stop during a slow packet, the style sheet
// kept in "oai.ini".

#include "SearchWindow.h"

#include "mainwindow/OaiPage.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "search/WebPageWorker.h"
#include "support/HttpTestServer.h"
#include "support/OaiRepository.h"

#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace testsupport;
using namespace searchtest;

namespace {

// The value is fully decoded, so a token is compared as the repository wrote it, for example
// a&b+c/d=.
QString tokenOf(const HttpRequest &r)
{
    return r.query().queryItemValue(u"resumptionToken"_s, QUrl::FullyDecoded);
}

// The repository's answer to a request; set by each test.
std::function<HttpReply(const HttpRequest &)> s_answer;

} // namespace

// One HTTP server and one program run for the whole suite. Every request goes through s_answer, so
// each test swaps the repository's behaviour without restarting either of them.
class OaiPage : public ProgramSuite<OaiPage>
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new HttpTestServer([](const HttpRequest &r) { return s_answer(r); });
        // When the server can't start it is deleted and left null, and the program folder is
        // neither laid out nor started.
        if (!s_server->start(&s_why)) {
            delete std::exchange(s_server, nullptr);
            return;
        }
        // OAI-SET's address holds a verb, a metadata prefix and a set after "?". OAI-BARE's
        // address has no "?".
        LayOutProgramFolder(
            {{u"OAI-SET"_s,
              0,
              {},
              u"4"_s,
              s_server->baseUrl() + u"oai?verb=ListRecords&metadataPrefix=marc21&set=music"_s},
             {u"OAI-BARE"_s, 0, {}, u"4"_s, s_server->baseUrl() + u"bare"_s}});
        // Each packet's MARC records into one collection.
        s_sheet = program::Folder() + u"/oai-marc.xsl"_s;
        // The sheet copies every marc:record in an answer into one marc:collection.
        writeFile(s_sheet,
                  R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                       xmlns:marc="http://www.loc.gov/MARC21/slim">
                       <xsl:template match="/">
                         <marc:collection><xsl:copy-of select="//marc:record"/></marc:collection>
                       </xsl:template></xsl:stylesheet>)");
        // oai.ini starts with only Verb=ListRecords under [SITE]. The style sheet test later reads
        // that key back beside the keys the page writes.
        writeFile(program::Folder() + u"/oai.ini"_s, "[SITE]\nVerb=ListRecords\n");
        // If the program fails to start, the server is torn down at once, so it doesn't outlive
        // the suite.
        if (!StartProgram())
            TearDownTestSuite();
    }
    static void TearDownTestSuite()
    {
        StopProgram();
        delete std::exchange(s_server, nullptr);
    }

    void SetUp() override
    {
        ProgramSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Each test starts on the OAI tab with cFusion off, no token, the suite's sheet and
        // OAI-SET chosen. The request log and messages are emptied so counts hold per test.
        fMain->ui.PControl->setCurrentWidget(fMain->SearchPage);
        Page().PSearch->setCurrentWidget(Page().TabOai);
        Page().cFusion->setChecked(false);
        Page().eresumptionToken->clear();
        Page().eStyleSheet->setText(s_sheet);
        chooseSite(u"OAI-SET"_s);
        s_server->clearRequests();
        s_program->TakeMessages();
    }

    static void chooseSite(const QString &site)
    {
        Page().cOaiSites->setCurrentText(site);
        // cOaiSitesClick is called after the text is set, as choosing a site does, so the boxes
        // are filled from that site's address.
        fMain->OAIPage->cOaiSitesClick();
    }

    // Presses "Lancer" and waits for the harvest's end.
    static bool harvest()
    {
        Page().BSearchOAI->click();
        // This returns false when BSearchOAI isn't enabled again before waitUntil gives up.
        return waitUntil([] { return Page().BSearchOAI->isEnabled(); });
    }

    static QStringList ids()
    {
        // The ids are sorted, so the comparison doesn't depend on the order of import.
        QStringList l;
        for (int i = 0; i < fMain->Z3950->RecordList.Count(); ++i)
            l << fMain->Z3950->RecordList.Objects(i)->BibID();
        l.sort();
        return l;
    }

    static inline HttpTestServer *s_server = nullptr;
    static inline QString s_sheet;
};

TEST_F(OaiPage, TheSitesAddressFillsTheBoxes)
{
    // The address is split at "?". The part up to it goes to eOAIURL, and the verb, prefix and set
    // go to their boxes; the record page's cSite follows the choice.
    EXPECT_EQ(Page().eOAIURL->text(), s_server->baseUrl() + u"oai?"_s);
    EXPECT_EQ(Page().eVerb->text(), u"ListRecords"_s);
    EXPECT_EQ(Page().eListMetadataFormats->currentText(), u"marc21"_s);
    EXPECT_EQ(Page().eSet->text(), u"music"_s);
    EXPECT_EQ(PageWidget<QComboBox>(fMain->RecordPage, u"cSite"_s)->currentText(), u"OAI-SET"_s);

    // An address without "?" is the whole base: the boxes keep their values.
    chooseSite(u"OAI-BARE"_s);
    EXPECT_EQ(Page().eOAIURL->text(), s_server->baseUrl() + u"bare?"_s);
    EXPECT_EQ(Page().eSet->text(), u"music"_s);
    // Boxes emptied by hand are filled again, the verb with ListRecords and the prefix with
    // marcxml. eSet was not emptied and keeps "music".
    Page().eVerb->clear();
    Page().eListMetadataFormats->setCurrentText(QString());
    chooseSite(u"OAI-BARE"_s);
    EXPECT_EQ(Page().eVerb->text(), u"ListRecords"_s);
    EXPECT_EQ(Page().eListMetadataFormats->currentText(), u"marcxml"_s);
}

TEST_F(OaiPage, ThreePacketsGiveAllRecords)
{
    // A request without a token gets r1 and r2 with the XML-escaped token a&amp;b+c/d=. That token
    // gets r3 and x_2, and any other token gets r4 with an empty token, which ends the harvest
    // after three requests.
    s_answer = [](const HttpRequest &r) {
        const QString token = tokenOf(r);
        if (token.isEmpty())
            return HttpReply::text(oaiPacket({u"r1"_s, u"r2"_s},
                                             u"<resumptionToken>a&amp;b+c/d=</resumptionToken>"_s));
        if (token == u"a&b+c/d="_s)
            return HttpReply::text(
                oaiPacket({u"r3"_s}, u"<resumptionToken>x_2</resumptionToken>"_s));
        return HttpReply::text(oaiPacket({u"r4"_s}, u"<resumptionToken/>"_s));
    };
    int ticks = 0;
    QTimer timer;
    // The ticks show that the event loop kept turning during the harvest.
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);
    ASSERT_TRUE(harvest());
    EXPECT_TRUE(s_program->TakeMessages().isEmpty());
    EXPECT_EQ(ids(), (QStringList{u"r1"_s, u"r2"_s, u"r3"_s, u"r4"_s}));
    EXPECT_EQ(s_server->requests().size(), 3);
    // The second request carries the token unescaped from the XML and intact through URL encoding.
    EXPECT_EQ(tokenOf(s_server->requests().value(1)), u"a&b+c/d="_s);
    EXPECT_TRUE(Page().eresumptionToken->text().isEmpty());
    EXPECT_EQ(fMain->ui.PControl->currentWidget(), static_cast<QWidget *>(fMain->ResultPage));
    EXPECT_TRUE(fMain->FromOAI);
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(Page().BStop->isEnabled());
    // The OAI tab is shown again for the screenshot.
    fMain->ui.PControl->setCurrentWidget(fMain->SearchPage);
    Page().PSearch->setCurrentWidget(Page().TabOai);
    saveScreenshot(fMain, u"oai-page-after-harvest"_s);
}

TEST_F(OaiPage, EachAnswerAlsoGoesToTheXmlPane)
{
    s_answer = [](const HttpRequest &) {
        return HttpReply::text(oaiPacket({u"pane1"_s}, u"<resumptionToken/>"_s));
    };
    ASSERT_TRUE(harvest());
    // MXML is on the record page and receives each raw answer, verb and records included.
    const QString pane = PageWidget<QPlainTextEdit>(fMain->RecordPage, u"MXML"_s)->toPlainText();
    EXPECT_TRUE(pane.contains(u"ListRecords"_s)) << pane.left(200).toStdString();
    EXPECT_TRUE(pane.contains(u"pane1"_s));
}

TEST_F(OaiPage, AnEmptySetWithATokenSendsOnlyTheVerbAndTheToken)
{
    s_answer = [](const HttpRequest &) {
        return HttpReply::text(oaiPacket({u"t1"_s}, u"<resumptionToken></resumptionToken>"_s));
    };
    // With no set and a token given, the one request carries only verb and resumptionToken, in
    // that order. The metadata prefix and the set are left out.
    Page().eSet->clear();
    Page().eresumptionToken->setText(u"kept"_s);
    ASSERT_TRUE(harvest());
    ASSERT_EQ(s_server->requests().size(), 1);
    QStringList keys;
    for (const auto &item : s_server->requests()[0].query().queryItems())
        keys << item.first;
    EXPECT_EQ(keys, (QStringList{u"verb"_s, u"resumptionToken"_s}));
    EXPECT_EQ(ids(), QStringList{u"t1"_s});
}

TEST_F(OaiPage, AFailureEndsTheHarvestWithItsMessageAndKeepsTheRecordsRead)
{
    struct Case
    {
        const char *what;
        HttpReply second;
        QString message;
        QStringList ids;
    } cases[] = {
        {"status 500",
         HttpReply::error(500, "Internal Server Error"),
         u"HTTP error: "_s,
         {u"f1"_s}},
        {"not XML", HttpReply::text("<html>busy", "text/html"), u"not XML"_s, {u"f1"_s}},
        {"an error answer on the first packet", {}, u"badArgument"_s, {}},
        {"the same token again",
         HttpReply::text(oaiPacket({u"f2"_s}, u"<resumptionToken>t</resumptionToken>"_s)),
         u"gave the resumption token \"t\" a second time"_s,
         {u"f1"_s, u"f2"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // c is captured by reference. It lives for the whole iteration, and s_answer is replaced
        // before the next one.
        s_answer = [&c](const HttpRequest &r) {
            if (c.ids.isEmpty())
                return HttpReply::text("<?xml version=\"1.0\"?><OAI-PMH "
                                       "xmlns=\"http://www.openarchives.org/OAI/2.0/\">"
                                       "<error code=\"badArgument\">Unknown set</error></OAI-PMH>");
            if (tokenOf(r).isEmpty())
                return HttpReply::text(
                    oaiPacket({u"f1"_s}, u"<resumptionToken>t</resumptionToken>"_s));
            return c.second;
        };
        // The token box is cleared so each case starts from the first packet.
        Page().eresumptionToken->clear();
        ASSERT_TRUE(harvest());
        const QStringList messages = s_program->TakeMessages();
        ASSERT_EQ(messages.size(), 1) << messages.join(u'|').toStdString();
        EXPECT_TRUE(messages[0].contains(c.message)) << messages[0].toStdString();
        EXPECT_EQ(ids(), c.ids);
    }
}

TEST_F(OaiPage, StopDuringASlowPacketDropsItAndKeepsTheRecordsImported)
{
    // The answer blocks in stopPressed.wait() while the window keeps running, so it runs apart
    // from the test's thread. served is atomic for that reason.
    std::atomic<int> served = 0;
    Gate secondAsked;
    Gate stopPressed;
    s_answer = [&served, &secondAsked, &stopPressed](const HttpRequest &) {
        const int n = ++served;
        // The second packet stays under way until Stop was pressed.
        if (n == 2) {
            secondAsked.open();
            stopPressed.wait();
        }
        return HttpReply::text(
            oaiPacket({u"s"_s + QString::number(n)},
                      u"<resumptionToken>n"_s + QString::number(n) + u"</resumptionToken>"_s));
    };
    // The window's timer ticks while the repository holds the packet.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks, &secondAsked, &stopPressed] {
        // Ticks count only while the second packet is held and Stop not yet pressed, showing the
        // window keeps working while the request waits.
        ticks += secondAsked.isOpen() && !stopPressed.isOpen() ? 1 : 0;
    });
    timer.start(20);
    Page().BSearchOAI->click();
    // Stop is pressed once the first packet is in and the second is held;
    // the held packet comes only after it and is dropped.
    const bool held =
        waitUntil([&] { return ticks > 0 && !Page().eresumptionToken->text().isEmpty(); }, kHangMs);
    // Stop is clicked before the gate opens, so the held packet arrives only after Stop.
    Page().BStop->click();
    stopPressed.open();
    // held is asserted after stopPressed.open(). That way the blocked answer is always released,
    // even when the wait timed out.
    ASSERT_TRUE(held);
    ASSERT_TRUE(waitUntil([] { return Page().BSearchOAI->isEnabled(); }, kHangMs));
    EXPECT_TRUE(s_program->TakeMessages().isEmpty());
    EXPECT_EQ(ids(), (QStringList{u"s1"_s}));
    // Two requests means no packet was asked for after Stop.
    EXPECT_EQ(served.load(), 2);
    EXPECT_GT(ticks, 0);
    // The next harvest starts from the last token imported: the packet
    // dropped is asked for again.
    EXPECT_EQ(Page().eresumptionToken->text(), u"n1"_s);
}

TEST_F(OaiPage, AMissingStyleSheetIsReportedBeforeAnyRequestAndKeepsTheResults)
{
    s_answer = [](const HttpRequest &) {
        return HttpReply::text(oaiPacket({u"k1"_s, u"k2"_s}, u"<resumptionToken/>"_s));
    };
    // A first harvest fills the list and the tree. The log and messages are then emptied, so only
    // the second click is measured.
    ASSERT_TRUE(harvest());
    ASSERT_EQ(ids(), (QStringList{u"k1"_s, u"k2"_s}));
    const int nodes = PageWidget<TResultTreeView>(fMain->ResultPage, u"TTW"_s)->model()->rowCount();
    ASSERT_GT(nodes, 0);
    s_server->clearRequests();
    s_program->TakeMessages();

    fMain->ui.PControl->setCurrentWidget(fMain->SearchPage);
    // none.xsl doesn't exist. The click returns with one message, no request sent and the button
    // enabled, so the sheet is checked before any request and without starting a harvest.
    Page().eStyleSheet->setText(program::Folder() + u"/none.xsl"_s);
    Page().BSearchOAI->click();
    const QStringList messages = s_program->TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(u"Wrong or missing stylesheet"_s));
    EXPECT_TRUE(s_server->requests().isEmpty());
    EXPECT_TRUE(Page().BSearchOAI->isEnabled());
    // Nothing was cleared: the list and the tree stay.
    EXPECT_EQ(ids(), (QStringList{u"k1"_s, u"k2"_s}));
    EXPECT_EQ(PageWidget<TResultTreeView>(fMain->ResultPage, u"TTW"_s)->model()->rowCount(), nodes);
}

TEST_F(OaiPage, TheChosenStyleSheetIsKeptInTheIniFile)
{
    Page().eSet->setText(u"maps"_s);
    // File dialogs select the suite's sheet and are accepted through a queued call, so accept runs
    // once the dialog's own loop is going. Any other dialog is accepted at once.
    s_program->modal().setHandler([](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files) {
            dialog->accept();
            return;
        }
        files->selectFile(s_sheet);
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    });
    Page().TntButton1->click();
    // After the choice, eStyleSheet and oai.ini's [SITE] hold the sheet and the set "maps", and
    // the Verb written at suite start is kept.
    EXPECT_EQ(Page().eStyleSheet->text(), s_sheet);
    const TIniFile ini(program::Folder() + u"/oai.ini"_s);
    EXPECT_EQ(ini.ReadString(u"SITE"_s, u"Stylesheet"_s), s_sheet);
    EXPECT_EQ(ini.ReadString(u"SITE"_s, u"Set"_s), u"maps"_s);
    EXPECT_EQ(ini.ReadString(u"SITE"_s, u"Verb"_s), u"ListRecords"_s);
}
