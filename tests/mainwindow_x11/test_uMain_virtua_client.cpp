// The main window and the cataloguing client on a real X server: the record
// file handed over through the client's menu (read back by yaz-marcdump), a
// field typed into its editor by F6, and the import of the record the client
// saves. The stand-in client logs every key it receives.

#include "mainwindow/Halvik.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "support/ProgramForms.h"

#include "dialogs/uConfig.h"
#include "dialogs/uImportDlg.h"
#include "gui/LanguageDispatcher.h"
#include "handover/WindowDriver.h"
#include "handover/WineClientWindows.h"
#include "handover/x11/X11WindowDriver.h"
#include "mainwindow/Delivery.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "record/uVikNotice.h"
#include "search/uZ3950compo.h"
#include "support/HeldPauseDriver.h"
#include "support/StandInClient.h"
#include "support/TestSupport.h"
#include "support/WinePrefix.h"
#include "support/X11DriverTest.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScopeGuard>
#include <QShortcut>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::haveProgram;
using testsupport::RecordingMessageSink;
using testsupport::runProgram;
using testsupport::StandInClient;

namespace {

// The one message expected when another window takes the front while keys are being sent;
// AnotherWindowInFrontStopsTheKeys compares the recorded messages with it exactly.
const QString kNotInFront =
    u"The Virtua window is no longer in front: nothing more was sent to it"_s;

// An ISO 2709 record written by yaz-marcdump from MARCXML.
QByteArray isoRecord(const QString &controlNumber, const QString &title)
{
    // A MARCXML record with a leader, a 001 control number and a 245 title; arg fills %1 with the
    // number and %2 with the title.
    const QString xml =
        u"<record xmlns=\"http://www.loc.gov/MARC21/slim\">"
        "<leader>00000nam a2200000 a 4500</leader>"
        "<controlfield tag=\"001\">%1</controlfield>"
        "<datafield tag=\"245\" ind1=\"1\" ind2=\"0\">"
        "<subfield code=\"a\">%2</subfield></datafield></record>"_s.arg(controlNumber, title);
    // yaz-marcdump turns the MARCXML on stdin into ISO 2709 on stdout; a nonzero exit fails the
    // test, but the output is still returned, possibly empty.
    const auto yaz =
        runProgram(u"yaz-marcdump"_s, {u"-i"_s, u"marcxml"_s, u"-o"_s, u"marc"_s, u"/dev/stdin"_s},
                   xml.toUtf8());
    EXPECT_EQ(yaz.exitCode, 0) << yaz.err.toStdString();
    return yaz.out;
}

// Closes every message box that opens, keeping its text.
class MessageBoxes
{
public:
    // Every 20 ms the active modal widget is checked; a QMessageBox has its text kept and is
    // accepted, so a box opened inside a triggered action does not block the test. Other modal
    // dialogs are left open.
    MessageBoxes()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts.append(box->text());
                box->accept();
            }
        });
        m_timer.start(20);
    }
    // Texts in the order the boxes were closed; tests count them to see that exactly one box
    // appeared.
    QStringList texts;

private:
    // The timer belongs to the object, so polling stops when the MessageBoxes goes out of scope.
    QTimer m_timer;
};

} // namespace

// Builds the program's forms on the X server, leaves "OVRA" as the only authority site, and gives
// the notice the client's executable name, record file name, key codes and editor window title
// before showing the record page.
class VirtuaClient : public testsupport::X11DriverTest
{
protected:
    void SetUp() override
    {
        X11DriverTest::SetUp();
        // When the base setup skipped or failed, main stays null, so TearDown does not destroy
        // forms that were never created.
        if (IsSkipped() || HasFatalFailure())
            return;
        TLanguageDispatcher::Instance().LoadFromFile(QStringLiteral(HALVIK_SOURCE_DIR) +
                                                     u"/resources/halvik.sib"_s);
        CreateTestForms();
        main = fMain;
        z = main->Z3950.get();
        TestAccess::Ui(*fConfig).cAuthoritySite->clear();
        TestAccess::Ui(*fConfig).cAuthoritySite->addItem(u"OVRA"_s);
        // The configuration folder ends with a slash; a test points it at a folder that does not
        // exist to make the record file unwritable.
        z->CfgFilePath = program::Folder() + u'/';
        z->CopyDelay = 200;
        TVikNotice &notice = *z->Notice;
        notice.ExeName = u"VIRTUA"_s;
        notice.FileName = u"catalogueur.rec"_s;
        // These codes match the ones the client is started with, "main:FOE" for sending and
        // "editor:FS" for importing, so the client opens its dialog on them.
        notice.VirtuaKeyCodes = u"FOE"_s;
        notice.VirtuaKeyCodesImport = u"FS"_s;
        notice.VirtuaEditionWndName = u"Edit Local Record"_s;
        main->ui.PControl->setCurrentWidget(main->RecordPage);
    }
    void TearDown() override
    {
        if (main)
            DestroyTestForms();
        X11DriverTest::TearDown();
    }

    Ui::TRecordPage &record() { return TestAccess::Ui(*main->RecordPage); }

    TfMain *main = nullptr;
    TZ3950 *z = nullptr;
    // Collects the messages the program reports; on success the tests expect it empty.
    RecordingMessageSink messages;
};

TEST_F(VirtuaClient, TheRecordFileGoesToTheClientWithTheLeaderOfTheCombos)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    for (const QString &exeName : {u"VIRTUA"_s, u"virtua"_s}) {
        SCOPED_TRACE(exeName.toStdString());
        StandInClient client({u"--dialog"_s, u"main:FOE:Edit Local Record"_s});
        ASSERT_TRUE(client.ready());
        z->Notice->ExeName = exeName;
        record().MemoX->setPlainText(u"LDR 00000nam a2200000 a 4500\n001 x1\n"
                                     "245 10 $a L'\u00E9t\u00E9 \u00E0 Gen\u00E8ve\n"
                                     "650  0 $a Paris"_s);
        // The combos override the memo's leader: its "nam" becomes "njs", status n kept, j from
        // the type and s from the level, which is what the check on the leader's positions 5 to 7
        // reads back.
        record().CType->setCurrentText(u"j enregistrement sonore musical"_s);
        record().CBibLevel->setCurrentText(u"s publication en s\u00E9rie "_s);
        const QString file = main->Delivery->VirtuaRecordFile();
        // The path as the client sees it; the client logs "dialog accepted" with it once it takes
        // the file.
        const QString clientName = wine::WindowsPath(file);
        main->ui.aVirtua->setEnabled(true);
        main->ui.aVirtua->trigger();
        client.textsUntil(0, u"dialog accepted "_s + clientName);
        EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'\n').toStdString();

        const auto yaz = runProgram(u"yaz-marcdump"_s, {u"-o"_s, u"line"_s, file});
        ASSERT_EQ(yaz.exitCode, 0) << yaz.err.toStdString();
        const QStringList lines = QString::fromUtf8(yaz.out).split(u'\n', Qt::SkipEmptyParts);
        // Four lines: the leader and the three fields, with no field added or lost.
        ASSERT_EQ(lines.size(), 4) << yaz.out.toStdString();
        EXPECT_EQ(lines[0].mid(5, 3), u"njs"_s);
        EXPECT_EQ(lines.mid(1),
                  (QStringList{u"001 x1"_s, u"245 10 $a L'\u00E9t\u00E9 \u00E0 Gen\u00E8ve"_s,
                               u"650  0 $a Paris"_s}));
        // Removing the file lets the next spelling of the executable start without it.
        QFile::remove(file);
    }
}

TEST_F(VirtuaClient, NoKeyGoesWhenTheFileCannotBeWrittenOrNoSiteIsSet)
{
    StandInClient client({u"--dialog"_s, u"main:FOE:Edit Local Record"_s});
    ASSERT_TRUE(client.ready());
    record().MemoX->setPlainText(u"001 x1\n245 10 $a Titre"_s);
    main->ui.aVirtua->setEnabled(true);

    // A folder that does not exist makes the record file unwritable: one message beginning
    // "Erreur: " and no key to the client.
    z->CfgFilePath = program::Folder() + u"/missing/folder/"_s;
    main->ui.aVirtua->trigger();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_TRUE(messages.messages().first().startsWith(u"Erreur: "_s))
        << messages.messages().first().toStdString();
    // The pause gives the client time to log any key that was sent before the empty check.
    client.settle(600);
    EXPECT_TRUE(client.keyTexts().isEmpty()) << client.keyTexts().join(u'\n').toStdString();

    z->CfgFilePath = program::Folder() + u'/';
    // With the folder restored, the only failure left is the empty authority site, reported in a
    // message box.
    TestAccess::Ui(*fConfig).cAuthoritySite->clear();
    MessageBoxes boxes;
    main->ui.aVirtua->trigger();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.first().contains(u"Veuillez renseigner le site cible"_s));
    client.settle(600);
    EXPECT_TRUE(client.keyTexts().isEmpty()) << client.keyTexts().join(u'\n').toStdString();
    // The file is absent, so the site is checked before the record file is written.
    EXPECT_FALSE(QFile::exists(main->Delivery->VirtuaRecordFile()));
}

TEST_F(VirtuaClient, FunctionKeysTypeTheirFieldIntoTheEditor)
{
    StandInClient client;
    ASSERT_TRUE(client.ready());
    z->Notice->F6 = u"650  0 $a Paris"_s;
    z->Notice->F7 = u"245    $a Titre"_s;
    // Finds the QShortcut whose object name is the key and emits activated directly, with no key
    // event.
    const auto press = [this](const QString &key) {
        auto *shortcut = main->findChild<QShortcut *>(key);
        ASSERT_NE(shortcut, nullptr) << key.toStdString();
        Q_EMIT shortcut->activated();
    };

    press(u"F6"_s);
    const QStringList keys = client.textsUntil(0, u"editor paste $a Paris"_s);
    // The modifiers' releases may reach the dialog already: they are left out.
    QStringList sent;
    for (const QString &line : client.keyTexts())
        if (!line.contains(u"Shift_L"_s) && !line.contains(u"Control_L"_s))
            sent.append(line);
    // The editor gets A to open the add-field dialog, which gets the tag 6, 5, 0, a Tab, the
    // indicators space and 0, and Return; the editor then gets v and the data. "650  0 $a Paris"
    // splits as tag 650, indicators " 0", data "$a Paris".
    EXPECT_EQ(sent,
              (QStringList{u"editor down A CS"_s, u"editor up A CS"_s, u"addfield down 6 -"_s,
                           u"addfield up 6 -"_s, u"addfield down 5 -"_s, u"addfield up 5 -"_s,
                           u"addfield down 0 -"_s, u"addfield up 0 -"_s, u"addfield down Tab -"_s,
                           u"addfield up Tab -"_s, u"addfield down space -"_s,
                           u"addfield up space -"_s, u"addfield down 0 -"_s, u"addfield up 0 -"_s,
                           u"addfield down Return -"_s, u"addfield up Return -"_s,
                           u"editor down v C"_s, u"editor up v C"_s, u"editor paste $a Paris"_s}));
    // The dialog accepts the tag and the indicators with a tab between them.
    EXPECT_TRUE(keys.contains(u"addfield accepted 650\t 0"_s)) << keys.join(u'\n').toStdString();

    // Blank indicators: no TAB.
    const qsizetype from = client.texts().size();
    press(u"F7"_s);
    const QStringList blank = client.textsUntil(from, u"editor paste $a Titre"_s);
    // "245    $a Titre" has two blank indicators, so the dialog gets only the tag 245.
    EXPECT_TRUE(blank.contains(u"addfield accepted 245"_s)) << blank.join(u'\n').toStdString();
    EXPECT_FALSE(blank.join(u'\n').contains(u"Tab"_s));
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'\n').toStdString();
}

// Under Wine the memo over the new field's cell takes the field's data in
// place of its selection: no Ctrl+V, and the client's record holds it.
TEST_F(VirtuaClient, UnderWineTheDataReplacesTheCellMemosSelection)
{
    HALVIK_REQUIRE_WINE();
    WineClientWindows bridge(QStringLiteral(HALVIK_WINE_HELPER), u"TVirtuaMainForm"_s);
    ClientWindows *previous = SetClientWindows(&bridge);
    // The previous client windows come back even when an ASSERT ends the test early, so later
    // tests do not use the bridge.
    const auto restore = qScopeGuard([previous] { SetClientWindows(previous); });
    StandInClient client(StandInClient::UnderWine{}, {u"--record"_s, u"001 x|245 10 $a Titre"_s});
    ASSERT_TRUE(client.ready()) << client.texts().join(u'\n').toStdString();

    EXPECT_TRUE(main->Delivery->DoCopy(u"650  0 $a Paris"_s, QString()));
    client.settle(300);
    // The new 650 is added after the client's 245 in its record.
    EXPECT_EQ(client.record(),
              (QStringList{u"001 x"_s, u"245 10 $a Titre"_s, u"650  0 $a Paris"_s}))
        << client.texts().join(u'\n').toStdString();
    // No paste in the log: the data reached the memo without Ctrl+V.
    EXPECT_TRUE(client.texts().filter(u"paste"_s).isEmpty())
        << client.texts().join(u'\n').toStdString();
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'\n').toStdString();
}

TEST_F(VirtuaClient, AnotherWindowInFrontStopsTheKeys)
{
    StandInClient client;
    ASSERT_TRUE(client.ready());
    QWidget other;
    other.setWindowTitle(u"other"_s);
    other.resize(200, 100);
    other.show();
    // The user brings another window to the front as the indicators go.
    client.onLine([this, &other](const QString &line) {
        // When the client logs the Tab going down, the test brings the other window to the front.
        if (line == u"addfield down Tab -"_s)
            driver().activateWindow(other.winId());
    });
    // The pause after the Tab lasts until the client has logged it and the
    // other window is in front.
    {
        // The pause after the Tab lasts until the client has logged it and one of this process's
        // own windows, the other widget, is active; leaving the block removes the held driver.
        testsupport::HeldPauseDriver held(driver(), {vk::Tab}, [this, &client](int) {
            return client.texts().contains(u"addfield down Tab -"_s) &&
                   driver().isOwnWindow(driver().activeWindow());
        });
        // DoCopy reports failure once the client's window is no longer in front.
        EXPECT_FALSE(main->Delivery->DoCopy(u"650  0 $a Paris"_s, QString()));
    }
    client.settle(600);
    const QString log = client.texts().join(u'\n');
    EXPECT_TRUE(log.contains(u"addfield down Tab -"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"Return"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"paste"_s)) << log.toStdString();
    // Neither Return nor the paste reached the client, and the only message is the one about the
    // window in front.
    EXPECT_EQ(messages.messages(), QStringList{kNotInFront});
}

TEST_F(VirtuaClient, TheImportTakesTheRecordTheClientSavesLater)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    const QString saved = QDir::current().absoluteFilePath(u"client-record.mrc"_s);
    StandInClient client({u"--dialog"_s, u"editor:FS:Save As"_s, u"--save"_s, u"1000:"_s + saved});
    ASSERT_TRUE(client.ready());
    testsupport::writeFile(saved, isoRecord(u"new-1"_s, u"Saved by the client"_s));
    // What an earlier import left.
    const QString file = main->Delivery->VirtuaRecordFile();
    // The record file already holds "stale-1", so the imported "new-1" shows that the import read
    // what the client saved, not what was there.
    testsupport::writeFile(file, isoRecord(u"stale-1"_s, u"Old record"_s));

    // The import reads the file with the profile of the site "OVRA".
    z->Notice->CfgTable()->SetXMLData(
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"HOSTNAME\" fieldtype=\"string.uni\" WIDTH=\"40\"/>"
        "<FIELD attrname=\"FORMAT\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/>"
        "</METADATA><ROWDATA><ROW HOSTNAME=\"OVRA\" FORMAT=\"1\"/></ROWDATA></DATAPACKET>"_s);
    MessageBoxes boxes;
    main->ui.Importerunenoticevirtua1->trigger();
    // The saved file is read once it is indexed.
    EXPECT_TRUE(testsupport::waitUntil([this] { return !main->fImportDLG->Running(); }));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'\n').toStdString();
    EXPECT_TRUE(client.texts().contains(u"dialog accepted "_s + wine::WindowsPath(file)))
        << client.texts().join(u'\n').toStdString();
    EXPECT_TRUE(client.texts().contains(u"saved "_s + file));
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'\n').toStdString();
    ASSERT_EQ(z->RecordList.Count(), 1);
    EXPECT_EQ(z->RecordList.Objects(0)->BibID(), u"new-1"_s);
}

TEST_F(VirtuaClient, AClientThatNeverSavesTimesOutAndLeavesTheList)
{
    StandInClient client({u"--dialog"_s, u"editor:FS:Save As"_s});
    ASSERT_TRUE(client.ready());
    // A short save timeout keeps the wait brief for a client that accepts the dialog but never
    // saves.
    main->Delivery->VirtuaSaveTimeoutMs = 1500;
    // Counted first, so the test can show that the failed import added no record.
    const int before = z->RecordList.Count();
    main->ui.Importerunenoticevirtua1->trigger();
    EXPECT_TRUE(client.texts().contains(u"dialog accepted "_s +
                                        wine::WindowsPath(main->Delivery->VirtuaRecordFile())));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_TRUE(messages.messages().first().contains(main->Delivery->VirtuaRecordFile()));
    EXPECT_EQ(z->RecordList.Count(), before);
}
