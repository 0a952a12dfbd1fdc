// The first-use window: the site list read as UTF-8 into a tree of groups and
// sites, a site chosen (a group is not), closing refused without a site, and
// the choices read back from the settings file.

#include "DialogTest.h"

#include "dialogs/uCheckVirtuaWndName.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "record/uVikNotice.h"
#include "search/uZ3950compo.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSettings>

using namespace Qt::StringLiterals;
using namespace dialogtest;
using testsupport::RecordingMessageSink;

namespace {

// Three tab-separated lines, each a group, a site's name and its code, given as raw UTF-8 bytes so
// that the window's own decoding is what is checked. The first two lines share a group, so the
// tree should show two groups, the first with two sites and the second with one.
const QByteArray kSites = "Gen\xC3\xA8ve\tBiblioth\xC3\xA8que de Gen\xC3\xA8ve\tBGE\n"
                          "Gen\xC3\xA8ve\tUniversit\xC3\xA9 de Gen\xC3\xA8ve\tUNIGE\n"
                          "Vaud\tBCU Lausanne\tBCUL\n";

// Each test starts with no user settings folder and no site list, so the window sees only what the
// test writes.
class FirstUse : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Wiping this folder drops the user's settings and any older key that an earlier test
        // wrote there with QSettings, so no test sees another's values.
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Brelum"_s).removeRecursively();
        // The site list is read from the program folder. Removing it here is what gives the last
        // test its missing-file case.
        QFile::remove(QDir(program::Folder()).filePath(u"library_symbols.txt"_s));
    }
    void writeSites(const QByteArray &bytes)
    {
        testsupport::writeFile(QDir(program::Folder()).filePath(u"library_symbols.txt"_s), bytes);
    }
    // The value of the user's settings file, read as its own format reads it.
    QString setting(const QString &name)
    {
        TRegistry reg;
        EXPECT_TRUE(reg.OpenKey(QString::fromUtf16(TZ3950::UserSettingsKey), false));
        return reg.ReadString(name);
    }
};

} // namespace

// One window, taken from a group click, through a refused close and a site click, to an accepted
// close whose values are read back from the settings.
TEST_F(FirstUse, TheSiteListBecomesATreeAndASiteIsChosen)
{
    writeSites(kSites);
    TfCheckVirtuaWndName window(main);
    window.show();
    QTreeWidget *tree = TestAccess::Ui(window).TW;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), u"Gen\u00E8ve"_s);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    // A site's item reads as its code, a space, then its name.
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), u"BGE Biblioth\u00E8que de Gen\u00E8ve"_s);
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), u"BCUL BCU Lausanne"_s);

    // A group sets nothing.
    tree->setCurrentItem(tree->topLevelItem(1));
    // setCurrentItem does not emit a click, so the click handler is called by hand after each
    // selection.
    window.TWClick();
    EXPECT_TRUE(TestAccess::Ui(window).lSitecode->text().isEmpty());
    EXPECT_TRUE(main.search.SiteCode.isEmpty());

    // Without a site the window stays.
    window.accept();
    // With no site chosen, accept keeps the window open and leaves exactly one message with the
    // test's main window. The message is in French because the fixture made French the active
    // language.
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(main.messages.size(), 1);
    EXPECT_TRUE(main.messages.first().contains(u"Vous devez"_s));

    // The second site of the first group, which is the third line of the list.
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    window.TWClick();
    EXPECT_EQ(main.search.SiteCode, u"UNIGE"_s);
    EXPECT_EQ(main.search.SiteName, u"Universit\u00E9 de Gen\u00E8ve"_s);
    saveScreenshot(&window, u"first-use"_s);

    TestAccess::Ui(window).eVericat->setText(u"/opt/vericat/"_s);
    window.accept();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(setting(u"SiteCode"_s), u"UNIGE"_s);
    EXPECT_EQ(setting(u"SiteName"_s), u"Universit\u00E9 de Gen\u00E8ve"_s);
    EXPECT_EQ(setting(u"VericatDirectory"_s), u"/opt/vericat/"_s);
    // CheckNewCfgFiles is never touched by the test, yet accepting stores it as "1".
    EXPECT_EQ(setting(u"CheckNewCfgFiles"_s), u"1"_s);
}

TEST_F(FirstUse, UntickingNotUsedEnablesTheFoldersAndTheOldKeyFillsThem)
{
    {
        // The block closes the QSettings object, so the old key is written out before the window
        // reads it.
        QSettings old(QSettings::NativeFormat, QSettings::UserScope, u"Brelum"_s, u"halvik3"_s);
        old.setValue(u"VirtuaDirectory"_s, u"/old/vtls"_s);
        old.setValue(u"VericatFilesDirectory"_s, u"/old/vtls/catalog/validate/"_s);
    }
    writeSites(kSites);
    TfCheckVirtuaWndName window(main);
    window.show();
    EXPECT_EQ(TestAccess::Ui(window).eDir->text(), u"/old/vtls"_s);
    EXPECT_EQ(TestAccess::Ui(window).eDirVericat->text(), u"/old/vtls/catalog/validate/"_s);
    TestAccess::Ui(window).cNotVirtua->setChecked(true);
    EXPECT_FALSE(TestAccess::Ui(window).gVirtua->isEnabled());
    TestAccess::Ui(window).cNotVirtua->setChecked(false);
    EXPECT_TRUE(TestAccess::Ui(window).gVirtua->isEnabled());
}

TEST_F(FirstUse, WithoutTheOldKeyTheFoldersStartFromTheCurrentSettings)
{
    writeSites(kSites);
    TZ3950 &z = main.search;
    z.Notice->VirtuaDirectory = u"/opt/vtls"_s;
    z.VericatFilesDirectory = u"/opt/vtls/catalog/validate/"_s;
    z.VericatDirectory = u"/opt/vericat/"_s;
    TfCheckVirtuaWndName window(main);
    window.show();
    EXPECT_EQ(TestAccess::Ui(window).eDir->text(), u"/opt/vtls"_s);
    EXPECT_EQ(TestAccess::Ui(window).eDirVericat->text(), u"/opt/vtls/catalog/validate/"_s);
    EXPECT_EQ(TestAccess::Ui(window).eVericat->text(), u"/opt/vericat/"_s);

    // What the main window preset before showing it stays.
    TfCheckVirtuaWndName preset(main);
    TestAccess::Ui(preset).eDir->setText(u"/srv/client"_s);
    TestAccess::Ui(preset).eDirVericat->setText(u"/srv/client/catalog/validate/"_s);
    preset.show();
    EXPECT_EQ(TestAccess::Ui(preset).eDir->text(), u"/srv/client"_s);
    EXPECT_EQ(TestAccess::Ui(preset).eDirVericat->text(), u"/srv/client/catalog/validate/"_s);
}

TEST_F(FirstUse, WithoutASiteListTheWindowSaysSoAndStillCloses)
{
    // The sink is made before the window because the missing-file message is shown while the
    // window opens.
    RecordingMessageSink messages;
    TfCheckVirtuaWndName window(main);
    window.show();
    EXPECT_EQ(messages.messages(),
              QStringList{u"File library_symbols.txt missing. Please contact OVRA+"_s});
    // Without a site list, the refusal to close without a site does not apply.
    window.accept();
    EXPECT_FALSE(window.isVisible());
}
