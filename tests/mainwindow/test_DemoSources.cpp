// The demonstration catalogue as scripts/run offers it beside DEMO's Z39.50
// profile: the SRU page searching it through the profile DEMO-SRU (with the
// index lists of its explain answer), and the OAI page harvesting its
// OAI-PMH source through DEMO-OAI and the shipped OAI style sheet. The
// profiles are the project's own (resources/demo), pointed at the servers as
// scripts/run points them.

#include "SearchWindow.h"

#include "mainwindow/OaiPage.h"
#include "mainwindow/SruPage.h"
#include "mainwindow/uResultPage.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "search/WebPageWorker.h"
#include "support/CatalogueServers.h"
#include "support/DemoOaiSource.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;
using namespace searchtest;

namespace {

// A demonstration profile of the project with its address's port replaced,
// as scripts/run does.
void layOutDemoProfile(const QString &name, const QString &pathAfterPort, int port)
{
    QString xml = QString::fromUtf8(
        readFile(guitest::sourcePath(u"resources/demo/cfg"_s + name + u".xml"_s)));
    xml.replace(QRegularExpression(u"http://127\\.0\\.0\\.1:\\d+/"_s +
                                   QRegularExpression::escape(pathAfterPort)),
                u"http://127.0.0.1:%1/"_s.arg(port) + pathAfterPort);
    writeFile(program::Folder() + u"/cfg"_s + name + u".xml"_s, xml.toUtf8());
}

QStringList listedIds()
{
    QStringList ids;
    for (int i = 0; i < fMain->Z3950->RecordList.Count(); ++i)
        ids << fMain->Z3950->RecordList.Objects(i)->BibID();
    ids.sort();
    return ids;
}

// The 001s of the demonstration records, read by yaz-marcdump.
QStringList demonstrationIds()
{
    const ProgramResult dump =
        runProgram(u"yaz-marcdump"_s,
                   {u"-o"_s, u"line"_s, guitest::sourcePath(u"resources/demo/records.mrc"_s)});
    QStringList ids;
    static const QRegularExpression id(u"^001 (\\S+)$"_s, QRegularExpression::MultilineOption);
    for (auto it = id.globalMatch(QString::fromUtf8(dump.out)); it.hasNext();)
        ids << it.next().captured(1);
    ids.sort();
    return ids;
}

} // namespace

class DemoSources : public ProgramSuite<DemoSources>
{
protected:
    static void SetUpTestSuite()
    {
        const QByteArray iso = readFile(guitest::sourcePath(u"resources/demo/records.mrc"_s));
        s_zebra = new ZebraServer;
        s_oai = new DemoOaiSource;
        if (iso.isEmpty() || !s_zebra->start(iso, u"utf-8"_s, &s_why) ||
            !s_oai->start(iso, &s_why)) {
            TearDownTestSuite();
            return;
        }
        guitest::layOutProgramFolder();
        layOutDemoProfile(u"DEMO-SRU"_s, u"Default?"_s, s_zebra->port());
        layOutDemoProfile(u"DEMO-OAI"_s, u"oai?"_s, s_oai->port());
        const ProgramResult explain = runProgram(
            u"yaz-url"_s, {s_zebra->baseUrl() + u"Default?version=1.1&operation=explain"_s});
        writeFile(program::Folder() + u"/demo-explain.xml"_s, explain.out);
        const QString settings =
            qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Brelum/halvik4.conf"_s;
        QDir().mkpath(QFileInfo(settings).path());
        writeFile(settings, "[General]\nSites=\"DEMO-SRU;DEMO-OAI\"\nLocalSite=DEMO-SRU\n");
        if (!StartProgram())
            TearDownTestSuite();
    }
    static void TearDownTestSuite()
    {
        StopProgram();
        delete std::exchange(s_zebra, nullptr);
        delete std::exchange(s_oai, nullptr);
    }

    void SetUp() override
    {
        ProgramSuite::SetUp();
        if (IsSkipped())
            return;
        fMain->ui.PControl->setCurrentWidget(fMain->SearchPage);
        s_program->TakeMessages();
    }

    static inline ZebraServer *s_zebra = nullptr;
    static inline DemoOaiSource *s_oai = nullptr;
};

// The SRU page finds the demonstration records through DEMO-SRU: its index
// list comes from the catalogue's explain answer, and a title word gives the
// records that Zebra counts for it.
TEST_F(DemoSources, TheSruPageFindsTheDemonstrationRecords)
{
    Page().PSearch->setCurrentWidget(Page().TabSRU);
    ASSERT_GE(Page().CSRUSites->findText(u"DEMO-SRU"_s), 0);
    Page().CSRUSites->setCurrentText(u"DEMO-SRU"_s);
    fMain->SRUPage->CSRUSitesClick(false);
    EXPECT_TRUE(Page().cFullFormat->isChecked());
    const int title = Page().cSRUIndex1->findText(u"Title : dc.title"_s);
    ASSERT_GE(title, 0);
    Page().cSRUIndex1->setCurrentIndex(title);
    Page().eSRUSearchString1->setText(u"jardin"_s);
    Page().eSRUMaxRec->setValue(50);
    Page().BLaunchSRU->click();
    ASSERT_TRUE(waitUntil([] { return !fMain->WebPages()->Running(); }));
    const QStringList messages = s_program->TakeMessages();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u" | "_s).toStdString();

    const ProgramResult count = runProgram(
        u"yaz-url"_s, {s_zebra->baseUrl() + u"Default?version=1.1&operation=searchRetrieve"
                                            u"&query=dc.title%3Djardin&maximumRecords=0"_s});
    const QRegularExpressionMatch hits =
        QRegularExpression(u"numberOfRecords>(\\d+)<"_s).match(QString::fromUtf8(count.out));
    ASSERT_TRUE(hits.hasMatch());
    ASSERT_GT(hits.captured(1).toInt(), 0);
    EXPECT_EQ(fMain->Z3950->RecordList.Count(), hits.captured(1).toInt());
    for (int i = 0; i < fMain->Z3950->RecordList.Count(); ++i) {
        const TRecord &entry = *fMain->Z3950->RecordList.Objects(i);
        EXPECT_TRUE(entry.BibID().startsWith(u"DEMO"_s)) << entry.BibID().toStdString();
        EXPECT_TRUE(entry.MARC().contains(u"jardin"_s, Qt::CaseInsensitive));
    }
    saveScreenshot(fMain, u"demo-sru-results"_s);
}

// The OAI page harvests the demonstration source through DEMO-OAI and the
// shipped style sheet: every record, in packets that the resumption token
// links, with nothing asked of the cataloguer.
TEST_F(DemoSources, TheOaiPageHarvestsTheDemonstrationSource)
{
    Page().PSearch->setCurrentWidget(Page().TabOai);
    ASSERT_GE(Page().cOaiSites->findText(u"DEMO-OAI"_s), 0);
    Page().cOaiSites->setCurrentText(u"DEMO-OAI"_s);
    fMain->OAIPage->cOaiSitesClick();
    EXPECT_EQ(Page().eOAIURL->text(), s_oai->baseUrl() + u'?');
    Page().eStyleSheet->setText(guitest::sourcePath(u"resources/config/"_s) +
                                TIniFile(guitest::sourcePath(u"resources/config/oai.ini"_s))
                                    .ReadString(u"SITE"_s, u"Stylesheet"_s));
    Page().BSearchOAI->click();
    ASSERT_TRUE(waitUntil([] { return Page().BSearchOAI->isEnabled(); }));
    const QStringList messages = s_program->TakeMessages();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u" | "_s).toStdString();
    const QStringList expected = demonstrationIds();
    ASSERT_EQ(expected.size(), 200);
    EXPECT_EQ(listedIds(), expected);
    EXPECT_EQ(fMain->ui.PControl->currentWidget(), static_cast<QWidget *>(fMain->ResultPage));
    saveScreenshot(fMain, u"demo-oai-results"_s);
}
