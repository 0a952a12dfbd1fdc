// The feeding of fields into the cataloguing client's editor as the client
// runs on Linux, under Wine: the Windows stand-in client, whose controls the
// feeding reads and writes through the helper. The 040 and site-code fields
// brought up to date and their lines left out, the cell memo's move awaited
// before a field's data goes, an 040 already up to date, and another window
// brought to the front halfway; and the merge window's fields typed into the
// client through the feeding, the merged record fetched from Zebra.

#include "dialogs/uFusion.h"
#include "dialogs/uVirtuaFeed.h"

#include "gui/LanguageDispatcher.h"
#include "handover/WineClientWindows.h"
#include "support/HeldPauseDriver.h"
#include "support/LookupCatalogue.h"
#include "support/Screenshots.h"
#include "support/StandInClient.h"
#include "support/StandInMainWindow.h"
#include "support/TestSupport.h"
#include "support/WinePrefix.h"
#include "support/X11DriverTest.h"

#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::RecordingMessageSink;
using testsupport::StandInClient;

namespace {

constexpr int kWineDelay = 100;

// A window of this program that counts the keys it receives.
class KeyCountingWindow : public QWidget
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
    void keyReleaseEvent(QKeyEvent *) override { ++keys; }
};

QStringList record(const QString &lines)
{
    return lines.split(u'|');
}

} // namespace

class VirtuaFeedWine : public testsupport::X11DriverTest
{
protected:
    void SetUp() override
    {
        X11DriverTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        HALVIK_REQUIRE_WINE();
        previous = SetClientWindows(&bridge);
        TLanguageDispatcher::Instance().SetActiveLanguage(TLanguageDispatcher::English);
        main.search.CopyDelay = kWineDelay;
        main.search.HostName = u"HOSTX"_s;
        main.search.SiteName = u"SITEA"_s;
        main.search.SiteCode = u"915"_s;
        w = std::make_unique<TFVirtuaFeed>(main);
        TestAccess::Ui(*w).eDelay->setValue(kWineDelay);
    }
    void TearDown() override
    {
        w.reset();
        SetClientWindows(previous);
        TLanguageDispatcher::Instance().SetActiveLanguage(TLanguageDispatcher::French);
        X11DriverTest::TearDown();
    }

    QStringList shown() const
    {
        return TestAccess::Ui(*w).DisplayMemo->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    }
    // The lines of the client's log about the add-field dialog's fields.
    static QStringList accepted(StandInClient &client)
    {
        return client.texts().filter(u"addfield accepted"_s);
    }

    WineClientWindows bridge{QStringLiteral(HALVIK_WINE_HELPER), u"TVirtuaMainForm"_s};
    ClientWindows *previous = nullptr;
    testsupport::StandInMainWindow main;
    std::unique_ptr<TFVirtuaFeed> w;
    RecordingMessageSink messages;
};

TEST_F(VirtuaFeedWine, WithASiteAndNo040UpToDateBothFieldsAreUpdatedAndTheirLinesNotTyped)
{
    StandInClient client(
        StandInClient::UnderWine{},
        {u"--record"_s, u"001 x|040    $a FR $b fre|245 10 $a Titre|915    $a ABC|930    $a Y"_s});
    ASSERT_TRUE(client.ready()) << client.texts().join(u'\n').toStdString();
    main.code040Exists = false;
    w->SiteField = true;
    TestAccess::Ui(*w).DataMemo->setPlainText(
        u"040    $a XX $b fre\n650  0 $a Aviateurs\n915    $a SITEA"_s);
    driver().setClipboardText(u"the cataloguer's text"_s);
    w->show();
    w->StartButtonClick();
    // The client logs each change of its record in its own time.
    const QStringList expected =
        record(u"001 x|040    $a FR $b fre$d HOSTX $d OVRA SITEA|245 10 $a Titre|"
               "650  0 $a Aviateurs|915    $a ABC SITEA|930    $a Y"_s);
    client.waitForRecord(expected);

    EXPECT_EQ(client.record(), expected) << client.texts().join(u'\n').toStdString();
    EXPECT_EQ(accepted(client), QStringList{u"addfield accepted 650| 0"_s});
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'\n').toStdString();
    const QStringList log = shown();
    EXPECT_FALSE(log.filter(u"Window HWND = $"_s).filter(u"  Pos="_s).isEmpty())
        << log.join(u'\n').toStdString();
    EXPECT_FALSE(log.filter(u"XWndMemo="_s).isEmpty());
    EXPECT_EQ(log.last(), u"Finished"_s);
    EXPECT_EQ(driver().clipboardText(), u"the cataloguer's text"_s);
    testsupport::saveScreenshot(w.get(), u"virtua-feed-wine"_s);
}

TEST_F(VirtuaFeedWine, An040AlreadyNamingTheHostStaysAsItIsButItsLinesAreStillLeftOut)
{
    // A busy client moves its selection well after each key: the cell read
    // at once would still be the row before the 040, or its tag cell.
    StandInClient client(StandInClient::UnderWine{},
                         {u"--record"_s, u"001 x|040    $a FR $d HOSTX|915    $a ABC"_s,
                          u"--move-delay"_s, QString::number(3 * kWineDelay)});
    ASSERT_TRUE(client.ready());
    main.code040Exists = false;
    w->SiteField = true;
    TestAccess::Ui(*w).DataMemo->setPlainText(
        u"040    $a XX\n650  0 $a Aviateurs\n915    $a SITEA"_s);
    w->StartButtonClick();
    const QStringList expected =
        record(u"001 x|040    $a FR $d HOSTX|650  0 $a Aviateurs|915    $a ABC SITEA"_s);
    client.waitForRecord(expected);

    EXPECT_EQ(client.record(), expected) << client.texts().join(u'\n').toStdString();
    EXPECT_EQ(accepted(client), QStringList{u"addfield accepted 650| 0"_s});
}

TEST_F(VirtuaFeedWine, TheLookUpForTheSiteFieldStopsAtTheLastRow)
{
    // No site-code field: the DOWN key on the last row moves nothing, and
    // the look-up ends there instead of pressing on to its last row. The
    // client moves its selection a while after each key and after the click
    // on its first cell, which the feeding waits for before its first key.
    StandInClient client(StandInClient::UnderWine{},
                         {u"--record"_s, u"001 x|040    $a FR|245 10 $a Titre"_s, u"--move-delay"_s,
                          QString::number(kWineDelay)});
    ASSERT_TRUE(client.ready());
    main.code040Exists = false;
    w->SiteField = true;
    TestAccess::Ui(*w).DataMemo->setPlainText(u"650  0 $a Aviateurs\n915    $a SITEA"_s);
    w->StartButtonClick();
    const QStringList expected =
        record(u"001 x|040    $a FR$d HOSTX $d OVRA SITEA|245 10 $a Titre|650  0 $a Aviateurs"_s);
    client.waitForRecord(expected);

    EXPECT_EQ(client.record(), expected) << client.texts().join(u'\n').toStdString();
    // To the 040, the one that found the last row, and the one before the
    // fields go.
    EXPECT_EQ(client.texts().filter(u"editor key Down"_s).size(), 3)
        << client.texts().join(u'\n').toStdString();
    EXPECT_EQ(shown().last(), u"Finished"_s);
}

TEST_F(VirtuaFeedWine, AFieldsDataWaitsUntilTheCellMemoHasMovedToIt)
{
    // The client selects a new field's data cell well after its dialog
    // closed: a paste before that would land in the cell selected before.
    StandInClient client(StandInClient::UnderWine{},
                         {u"--record"_s, u"001 x|245 10 $a Titre"_s, u"--memo-delay"_s,
                          QString::number(6 * kWineDelay)});
    ASSERT_TRUE(client.ready());
    main.search.SiteName.clear();
    TestAccess::Ui(*w).DataMemo->setPlainText(u"650  0 $a Aviateurs\n700 1  $a Dupont"_s);
    w->StartButtonClick();
    const QStringList expected =
        record(u"001 x|245 10 $a Titre|650  0 $a Aviateurs|700 1  $a Dupont"_s);
    client.waitForRecord(expected);

    EXPECT_EQ(client.record(), expected) << client.texts().join(u'\n').toStdString() << "\n---\n"
                                         << shown().join(u'\n').toStdString();
    const QStringList texts = client.texts();
    EXPECT_LT(texts.indexOf(u"editor select 2 3"_s), texts.indexOf(u"editor paste $a Aviateurs"_s));
    EXPECT_TRUE(shown().contains(u"Waiting..."_s)) << shown().join(u'\n').toStdString();
    EXPECT_EQ(shown().last(), u"Finished"_s);
}

TEST_F(VirtuaFeedWine, With040UpToDateEveryLineIsTyped)
{
    StandInClient client(StandInClient::UnderWine{},
                         {u"--record"_s, u"001 x|040    $a FR|915    $a ABC"_s});
    ASSERT_TRUE(client.ready());
    main.code040Exists = true;
    w->SiteField = true;
    TestAccess::Ui(*w).DataMemo->setPlainText(u"040    $a XX\n915    $a SITEA"_s);
    w->StartButtonClick();
    const QStringList expected =
        record(u"001 x|040    $a FR|040    $a XX|915    $a ABC|915    $a SITEA"_s);
    client.waitForRecord(expected);

    EXPECT_EQ(accepted(client),
              (QStringList{u"addfield accepted 040|  "_s, u"addfield accepted 915|  "_s}));
    EXPECT_EQ(client.record(), expected) << client.texts().join(u'\n').toStdString();
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'\n').toStdString();
}

TEST_F(VirtuaFeedWine, AnotherWindowBroughtToTheFrontStopsTheFeedingWithNoKeySentToIt)
{
    StandInClient client(StandInClient::UnderWine{}, {u"--record"_s, u"001 x"_s});
    ASSERT_TRUE(client.ready());
    main.search.SiteName.clear();
    // Opened only then: the desktop may give the front of a closed dialog
    // of the client to a window that was there before.
    std::unique_ptr<KeyCountingWindow> other;
    client.onLine([this, &other](const QString &line) {
        if (line != u"editor paste $a Premier"_s)
            return;
        other = std::make_unique<KeyCountingWindow>();
        other->setWindowTitle(u"other"_s);
        other->resize(200, 100);
        other->show();
        driver().activateWindow(other->winId());
    });
    // The pause after each paste lasts until the client has logged it and,
    // once that is the switching paste, until the other window is in front.
    driver().setClipboardText(u"kept"_s);
    TestAccess::Ui(*w).DataMemo->setPlainText(u"245 10 $a Premier\n500    $a Second"_s);
    {
        testsupport::HeldPauseDriver held(
            driver(), testsupport::HeldPauseDriver::kPaste, [this, &client, &other](int pastes) {
                return client.pastes() >= pastes &&
                       (!client.texts().contains(u"editor paste $a Premier"_s) ||
                        (other && driver().isOwnWindow(driver().activeWindow())));
            });
        w->StartButtonClick();
    }
    client.settle(3 * kWineDelay);

    const QStringList texts = client.texts();
    const qsizetype switchedAt = texts.indexOf(u"editor paste $a Premier"_s);
    ASSERT_GE(switchedAt, 0) << texts.join(u'\n').toStdString();
    for (const QString &line : texts.mid(switchedAt + 1))
        EXPECT_FALSE(line.contains(u" key "_s) || line.contains(u" paste"_s)) << line.toStdString();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->keys, 0);
    EXPECT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(shown().last(), u"Stopped: the Virtua window is no longer in front"_s);
    EXPECT_EQ(driver().clipboardText(), u"kept"_s);
}

TEST_F(VirtuaFeedWine, TheMergeWindowsFieldsReachTheClientThroughTheFeeding)
{
    // The catalogue's record, as the client has it open: its 040 does not
    // name the host, and it holds the site's own field.
    const QByteArray catalogue = QByteArrayLiteral("00000cam a2200000 a 4500\n"
                                                   "001 000012\n"
                                                   "040    $a FR $b fre\n"
                                                   "245 13 $a Le petit prince\n"
                                                   "915    $a ABC\n"
                                                   "\n");
    QString why;
    const QByteArray records = testsupport::makeMarcRecords(catalogue, u"utf8"_s, &why);
    ASSERT_FALSE(records.isEmpty()) << why.toStdString();
    testsupport::ZebraServer zebra;
    ASSERT_TRUE(zebra.start(records, u"utf-8"_s, &why)) << why.toStdString();
    *main.search.Notice->CfgTable() =
        testsupport::lookupSiteTable({testsupport::LookupSite::z3950(u"ZEBRA"_s, zebra.port())});
    main.search.BibIDIndex = u"12101"_s;
    main.siteNames = {u"ZEBRA"_s};
    main.recordText = u"LDR 00000nam a2200000 a 4500\n"
                      "001 src-1\n"
                      "040    $a XX $b fre\n"
                      "245 13 $a Le petit prince\n"
                      "650  0 $a Aviateurs\n"
                      "700 1  $a Dupont, Jean\n"
                      "915    $a SITEA"_s;

    StandInClient client(StandInClient::UnderWine{},
                         {u"--record"_s, u"001 000012|040    $a FR $b fre|"
                                         "245 13 $a Le petit prince|915    $a ABC"_s});
    ASSERT_TRUE(client.ready());
    TfFusion merge(main);
    TestAccess::Ui(merge).cSite->setCurrentText(u"ZEBRA"_s);
    TestAccess::Ui(merge).eBibID->setText(u"vtls000012"_s);
    merge.SetZone(TfFusion::Zone001Bib);
    merge.bSearchClick();
    ASSERT_TRUE(TestAccess::Ui(merge).bFusion->isEnabled())
        << main.messages.join(u'\n').toStdString();
    EXPECT_TRUE(merge.SiteField());
    EXPECT_FALSE(main.code040Exists);
    TestAccess::Ui(merge).cInfos->setChecked(false);
    merge.bFusionClick();
    const QStringList expected =
        record(u"001 000012|040    $a FR $b fre$d HOSTX $d OVRA SITEA|"
               "245 13 $a Le petit prince|650  0 $a Aviateurs|700 1  $a Dupont, Jean|"
               "915    $a ABC SITEA"_s);
    client.waitForRecord(expected);

    EXPECT_EQ(client.record(), expected) << client.texts().join(u'\n').toStdString();
    EXPECT_EQ(accepted(client),
              (QStringList{u"addfield accepted 650| 0"_s, u"addfield accepted 700|1 "_s}));
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'\n').toStdString();
}
