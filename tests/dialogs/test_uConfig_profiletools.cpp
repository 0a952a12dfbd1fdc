// The administrator's tools on the profile pages: the service key field and
// its buttons, the profile copy and the label-change editor, driven through
// the configuration window.

#include "ConfigurationTest.h"

#include "dialogs/uCopyProfile.h"
#include "dialogs/uLabelsToChange.h"
#include "platform/Ansi.h"
#include "platform/ProfileKey.h"
#include "platform/RtlText.h"
#include "search/uZ3950compo_sru.h"
#include "support/TestSupport.h"

using namespace Qt::StringLiterals;
using namespace configtest;
using testsupport::RecordingMessageSink;

namespace {

// Under "LOC" this key enciphers to bytes below 0x20 (see the oracle check).
const QString kHardKey = u"Á-º-key"_s;
// The @KEY@ placeholder stays in the stored line. The delivery check at the end expects it to be
// replaced by the deciphered key, so the address becomes "...?apikey=" followed by kHardKey.
const QString kPost = u"PostURL=https://ils.example/bibs?apikey=@KEY@"_s;

// Builds on SystemPages with two helpers that read and write columns of the profile table
// (CDSHalvik), picking the row by its HOSTNAME.
class ProfileTools : public SystemPages
{
protected:
    // A multi-line column's lines.
    QStringList column(const QString &site, const QString &name)
    {
        // EXPECT_TRUE is used, not ASSERT_TRUE, because gtest's fatal assertions only compile in
        // functions returning void. A site that is not found records a failure and the function
        // still returns a value.
        TClientDataSet rows = config.CDSHalvik();
        EXPECT_TRUE(rows.Locate(u"HOSTNAME"_s, site));
        return rtl::SplitListText(rows.FieldByName(name).AsString());
    }

    // This helper returns void, so ASSERT_TRUE can stop it before Edit when the site is missing.
    // Every pair is set inside one Edit/Post.
    void setColumns(const QString &site, const QList<std::pair<QString, QString>> &values)
    {
        TClientDataSet &table = config.CDSHalvik();
        ASSERT_TRUE(table.Locate(u"HOSTNAME"_s, site));
        table.Edit();
        for (const auto &[name, value] : values)
            table.FieldByName(name).SetAsString(value);
        // Post commits all the listed columns at once, before the window is opened or a later step
        // reads them.
        table.Post();
    }
};

} // namespace

TEST_F(ProfileTools, UpdateKeyKeepsThePostAddressAndAHardKeySurvivesTheSave)
{
    // The cipher is computed by an independent routine over the ANSI bytes, with the site name as
    // key. The assertion below makes sure this key really yields bytes under 0x20, so the save and
    // xmllint steps cover that case.
    const QByteArray cipher =
        testsupport::vigenereByPython(ansi::encode(kHardKey), ansi::encode(u"LOC"_s));
    ASSERT_TRUE(std::any_of(cipher.begin(), cipher.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
    // FORMAT "5" together with a VARIA_3 of two CRLF-separated lines: the post address, then an
    // old key line.
    setColumns(u"LOC"_s, {{u"FORMAT"_s, u"5"_s}, {u"VARIA_3"_s, kPost + u"\r\napikey=old"_s}});
    openSystemPages();
    chooseSite(u"LOC"_s);
    // The row's key line, as stored.
    EXPECT_EQ(TestAccess::Ui(config).eApiKey->text(), u"old"_s);

    TestAccess::Ui(config).eApiKey->setText(u" "_s + kHardKey + u" "_s);
    TestAccess::Ui(config).bCrypt->click();
    const QString stored = TestAccess::Ui(config).eApiKey->text();
    EXPECT_EQ(stored, profilekey::Encipher(kHardKey, u"LOC"_s));
    // Deciphering must give back the bare key. It is enciphered again so that bUpdateKey writes
    // the enciphered form into the row.
    TestAccess::Ui(config).bDecrypt->click();
    EXPECT_EQ(TestAccess::Ui(config).eApiKey->text(), kHardKey);
    TestAccess::Ui(config).bCrypt->click();
    TestAccess::Ui(config).bUpdateKey->click();
    // The old "apikey=old" line is replaced by "ApiKey=" plus the cipher. The PostURL line keeps
    // its place first.
    EXPECT_EQ(column(u"LOC"_s, u"VARIA_3"_s), (QStringList{kPost, u"ApiKey="_s + stored}));
    saveScreenshot(&config, u"configuration-site-key"_s);

    // Another row and back: the field shows the row's own key.
    chooseSite(u"BN"_s);
    // BN has no key line, so the field is cleared and the update button disabled. Switching back
    // to LOC must show its own stored cipher, not the last text typed.
    EXPECT_TRUE(TestAccess::Ui(config).eApiKey->text().isEmpty());
    EXPECT_FALSE(TestAccess::Ui(config).bUpdateKey->isEnabled());
    chooseSite(u"LOC"_s);
    EXPECT_EQ(TestAccess::Ui(config).eApiKey->text(), stored);

    // Accepting saves and reloads once. The site file is then checked to be well-formed XML
    // despite the control bytes in the key, and re-read to compare VARIA_3.
    config.done(QDialog::Accepted);
    ASSERT_EQ(main.reloads, 1);
    const QString siteFile = folder() + u"cfgLOC.xml"_s;
    const auto lint = testsupport::runProgram(u"xmllint"_s, {u"--noout"_s, siteFile});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    TClientDataSet reread = loadProfileFile(siteFile);
    EXPECT_EQ(rtl::SplitListText(reread.FieldByName(u"VARIA_3"_s).AsString()),
              (QStringList{kPost, u"ApiKey="_s + stored}));

    // The delivery reads the key back from the saved profile table.
    TSRU sru;
    // TSRU reads the saved profile through main.search. The test expects the key deciphered back
    // to kHardKey and substituted into the post address.
    sru.Z3950 = &main.search;
    ASSERT_TRUE(sru.LoadURLs(u"LOC"_s, u"LOC"_s));
    EXPECT_EQ(sru.ApiKey, kHardKey);
    EXPECT_EQ(sru.ApiPOST, u"https://ils.example/bibs?apikey="_s + kHardKey);
}

TEST_F(ProfileTools, AProfileCopyTakesTheRulesButLeavesTheWordsToIgnore)
{
    // FieldsToDelete holds a per-site marker, so the copy can be seen to leave BN's own value in
    // place.
    setColumns(u"DNB"_s, {{u"FieldsToAdd"_s, u"#SCRIPTFILE=T_dnb.xml"_s},
                          {u"WordsToChange"_s, u"u.a.=et al."_s},
                          {u"LabelsToChange"_s, u"245 ##=246 ##*%@"_s},
                          {u"FieldsToDelete"_s, u"DNB's words"_s}});
    setColumns(u"BN"_s, {{u"FieldsToDelete"_s, u"BN's words"_s}});
    // This is saved before the WordsToChange change below. The copy is expected to take "and
    // others", so it must read the posted in-memory row, not the file.
    config.CDSHalvik().SaveToFile(main.search.HLVFileName);
    // Posted in the window since the last save: the copy takes it.
    setColumns(u"DNB"_s, {{u"WordsToChange"_s, u"u.a.=and others"_s}});
    main.recordSites = {u"BN"_s, u"DNB"_s, u"LOC"_s};
    openSystemPages();
    chooseSite(u"BN"_s);
    TestAccess::Ui(config).PSystem->setCurrentWidget(TestAccess::Ui(config).TMarc21);

    // The click below blocks in the copy window's modal loop, so pick must be called first. It
    // queues a zero-delay timer that runs inside that loop, selects the exact site in LBSites and
    // accepts.
    const auto pick = [](const QString &site) {
        QTimer::singleShot(0, [site] {
            auto *window = qobject_cast<TfCopyProfile *>(QApplication::activeModalWidget());
            // An ASSERT inside the lambda only returns from the lambda; the click still waits for
            // the window to close.
            ASSERT_NE(window, nullptr);
            const auto found = TestAccess::Ui(*window).LBSites->findItems(site, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            TestAccess::Ui(*window).LBSites->setCurrentItem(found.first());
            window->accept();
        });
    };
    RecordingMessageSink sink;
    pick(u"DNB"_s);
    TestAccess::Ui(config).bCopyProfile->click();
    EXPECT_EQ(column(u"BN"_s, u"FieldsToAdd"_s), QStringList{u"#SCRIPTFILE=T_dnb.xml"_s});
    EXPECT_EQ(column(u"BN"_s, u"WordsToChange"_s), QStringList{u"u.a.=and others"_s});
    EXPECT_EQ(column(u"BN"_s, u"LabelsToChange"_s), QStringList{u"245 ##=246 ##*%@"_s});
    EXPECT_EQ(column(u"BN"_s, u"FieldsToDelete"_s), QStringList{u"BN's words"_s});
    // The MARC 21 page's editor is expected to show the copied rule without switching rows.
    EXPECT_EQ(TestAccess::Ui(config).mLabelsToChange->toPlainText(), u"245 ##=246 ##*%@"_s);
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(u'|').toStdString();

    // Onto itself: refused.
    pick(u"BN"_s);
    TestAccess::Ui(config).bCopyProfile->click();
    EXPECT_EQ(sink.messages(), QStringList{u"Le site est identique. Recopie non effectuée"_s});
}

TEST_F(ProfileTools, TheLabelEditorWritesIntoTheRowShown)
{
    setColumns(u"LOC"_s, {{u"LabelsToChange"_s, u"100 ##=700 ##*%@"_s}});
    openSystemPages();
    chooseSite(u"LOC"_s);
    // Queued before the click that opens the modal editor. One rule is filled in: old tag 245 with
    // first indicator 1, new tag 246, pair a=b, deletion x, dollars gx.
    QTimer::singleShot(0, [] {
        auto *editor = qobject_cast<TfLabelsToChange *>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        // The editor opens with the row's existing rule.
        EXPECT_EQ(editor->Lines(), QStringList{u"100 ##=700 ##*%@"_s});
        TestAccess::Ui(*editor).eOldTag->setText(u"245"_s);
        TestAccess::Ui(*editor).eOldI1->setText(u"1"_s);
        TestAccess::Ui(*editor).eNewTag->setText(u"246"_s);
        TestAccess::Ui(*editor).mPairs->setPlainText(u"a=b"_s);
        TestAccess::Ui(*editor).mDelete->setPlainText(u"x"_s);
        TestAccess::Ui(*editor).eDollars->setText(u"gx"_s);
        TestAccess::Ui(*editor).bAdd->click();
        editor->accept();
    });
    TestAccess::Ui(config).bLabelsToChange->click();
    // The new rule is appended after the existing one. The empty second indicator becomes a space
    // ("245 1 "), and the new tag keeps "##". The pairs follow "*", the deletions "%" and the
    // dollars "@".
    EXPECT_EQ(column(u"LOC"_s, u"LabelsToChange"_s),
              (QStringList{u"100 ##=700 ##*%@"_s, u"245 1 =246 ##*a=b%x@gx"_s}));
}
