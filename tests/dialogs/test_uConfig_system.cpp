// The configuration window's system pages: the site-profile editor, its
// per-site files and the system save, the mapping tables.

#include "ConfigurationTest.h"

#include "dialogs/DataSetModel.h"
#include "dialogs/uConfig.h"
#include "platform/ClientDataSet.h"
#include "platform/IniFile.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "record/uVikNotice.h"
#include "search/uZ3950compo.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>

using namespace Qt::StringLiterals;
using namespace dialogtest;
using namespace configtest;
using testsupport::RecordingMessageSink;

TEST_F(SystemPages, TheSaveWritesEverySiteFileInAFormOthersReadAndKeepsTheOrderOfRules)
{
    // A site as the web-search pages store it: its format by name.
    {
        // FORMAT is given by its name "SRU" rather than a number, as the web-search pages store
        // it.
        TClientDataSet &table = config.CDSHalvik();
        ASSERT_TRUE(table.Locate(u"HOSTNAME"_s, u"LOC"_s));
        table.Edit();
        table.FieldByName(u"FORMAT"_s).SetAsString(u"SRU"_s);
        table.Post();
    }
    openSystemPages();
    chooseSite(u"LOC"_s);
    // isVisibleTo(&config) judges visibility relative to the dialog, so it works whether or not
    // the dialog is on screen. The SRU group must show only for the SRU site.
    EXPECT_TRUE(TestAccess::Ui(config).gSRU->isVisibleTo(&config));
    chooseSite(u"BN"_s);
    EXPECT_FALSE(TestAccess::Ui(config).gSRU->isVisibleTo(&config));
    chooseSite(u"DNB"_s);
    TestAccess::Ui(config).mFieldsToAdd->setPlainText(u"#SCRIPTFILE=T_second.xml\n"
                                                      "#SCRIPTFILE=C:\\scripts\\T_first.xml\n"
                                                      "\n"
                                                      "  \n"
                                                      "#SCRIPTFILE=T_second.xml\n"
                                                      "500 ## $a Zeta\n"
                                                      "500 ## $a alpha"_s);
    // "zz" before "AA" shows that repeats are dropped without sorting; the first occurrence keeps
    // its place.
    TestAccess::Ui(config).mWordsToChange->setPlainText(u"zz=b\nAA=c\nzz=b"_s);
    // The password matters twice: for the file permissions below and for the profile table check.
    TestAccess::Ui(config).eZ3950PWD->setText(u"s3cret"_s);
    TestAccess::Ui(config).PSystem->setCurrentWidget(TestAccess::Ui(config).TMarc21);
    saveScreenshot(&config, u"configuration-system-marc21"_s);
    // The Yes answer is queued so the save question raised on OK does not block the test.
    answerSaveQuestion(QMessageBox::Yes);
    TestAccess::Ui(config).BOK->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(main.reloads, 1);

    // One file per site, named cfg plus the HostName plus .xml. The loop checks that each is
    // well-formed, holds one row, and that its HostName gives back its own file name.
    const QStringList files = siteFiles();
    EXPECT_EQ(files, (QStringList{u"cfgBN.xml"_s, u"cfgDNB.xml"_s, u"cfgLOC.xml"_s}));
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const auto lint = testsupport::runProgram(u"xmllint"_s, {u"--noout"_s, folder() + name});
        EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
        const TClientDataSet site = loadProfileFile(folder() + name);
        EXPECT_EQ(site.RecordCount(), 1);
        EXPECT_EQ(u"cfg"_s + site.FieldText(u"HostName"_s) + u".xml"_s, name);
    }
    const TClientDataSet dnb = loadProfileFile(folder() + u"cfgDNB.xml"_s);
    // Order kept, the script named by its bare name, blank lines and repeats
    // gone.
    EXPECT_EQ(rtl::SplitListText(dnb.FieldText(u"FieldsToAdd"_s)),
              (QStringList{u"#SCRIPTFILE=T_second.xml"_s, u"#SCRIPTFILE=T_first.xml"_s,
                           u"500 ## $a Zeta"_s, u"500 ## $a alpha"_s}));
    EXPECT_EQ(rtl::SplitListText(dnb.FieldText(u"WordsToChange"_s)),
              (QStringList{u"zz=b"_s, u"AA=c"_s}));
    EXPECT_EQ(loadProfileFile(folder() + u"cfgLOC.xml"_s).FieldText(u"FORMAT"_s), u"SRU"_s);
    // A file with a password is its owner's only.
    namespace fs = std::filesystem;
    // DNB holds a password, so its file must be readable and writable by the owner only.
    EXPECT_EQ(fs::status((folder() + u"cfgDNB.xml"_s).toStdString()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    // The profile table and its XML twin hold the same rows.
    for (const QString &name : {u"halvik.cds"_s, u"halvik.xml"_s}) {
        SCOPED_TRACE(name.toStdString());
        TClientDataSet table = loadProfileFile(folder() + name);
        EXPECT_EQ(table.RecordCount(), 3);
        ASSERT_TRUE(table.Locate(u"HOSTNAME"_s, u"DNB"_s));
        EXPECT_EQ(table.FieldText(u"Z3950PWD"_s), u"s3cret"_s);
    }
    // The mapping tables' XML twins are expected to be written by the same save.
    for (const QString &twin : {u"intermarc.xml"_s, u"unimarc.xml"_s})
        EXPECT_TRUE(QFileInfo::exists(folder() + twin)) << twin.toStdString();
}

TEST_F(SystemPages, ASiteNameMustBeAFileNameOfOneWord)
{
    // Every non-empty case is a name that cannot serve as one word in a file name. The empty name
    // has its own message.
    const struct
    {
        QString name;
        QString message;
    } cases[] = {
        {u"NEW SITE"_s, u"Le nom doit être en un seul mot"_s},
        {u"new.site"_s, u"Le nom doit être en un seul mot"_s},
        {u"../etc"_s, u"Le nom doit être en un seul mot"_s},
        {u"a/b"_s, u"Le nom doit être en un seul mot"_s},
        {u"a\\b"_s, u"Le nom doit être en un seul mot"_s},
        {u"C:x"_s, u"Le nom doit être en un seul mot"_s},
        {u"a"_s + QChar(0x07) + u"b"_s, u"Le nom doit être en un seul mot"_s},
        {u""_s, u"Nom de site manquant"_s},
    };
    openSystemPages();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        RecordingMessageSink sink;
        TestAccess::Ui(config).bNavInsert->click();
        TestAccess::Ui(config).eHostName->setText(c.name);
        // A format is chosen so that the name is the only fault.
        TestAccess::Ui(config).rbFormat1->click();
        // setText does not emit editingFinished in Qt, so it is emitted by hand. A bad name is
        // then expected to be reported twice, once here and once at the post; the empty name only
        // once.
        Q_EMIT TestAccess::Ui(config).eHostName->editingFinished();
        TestAccess::Ui(config).bNavPost->click();
        const QStringList expected =
            c.name.isEmpty() ? QStringList{c.message} : QStringList{c.message, c.message};
        EXPECT_EQ(sink.messages(), expected);
        // No row is posted. Cancel then drops the inserted row so that the next case starts clean.
        EXPECT_EQ(config.CDSHalvik().RecordCount(), 3);
        TestAccess::Ui(config).bNavCancel->click();
    }

    // A new row without a format is refused; with one it is posted and
    // offered among the sites.
    RecordingMessageSink sink;
    TestAccess::Ui(config).bNavInsert->click();
    TestAccess::Ui(config).eHostName->setText(u"NEW"_s);
    // Without a format, PostProfileRow returns false and says so. After a format is chosen, the
    // row posts with FORMAT "2" and its name appears in cbSites.
    EXPECT_FALSE(config.PostProfileRow());
    EXPECT_EQ(sink.messages(), QStringList{u"Format manquant"_s});
    TestAccess::Ui(config).rbFormat2->click();
    EXPECT_TRUE(config.PostProfileRow());
    EXPECT_EQ(config.CDSHalvik().RecordCount(), 4);
    EXPECT_EQ(config.CDSHalvik().FieldText(u"FORMAT"_s), u"2"_s);
    EXPECT_EQ(TestAccess::Ui(config).cbSites->findItems(u"NEW"_s, Qt::MatchFixedString).size(), 1);
}

TEST_F(SystemPages, DeletingASiteRemovesItsFileOrKeepsTheRowWhenTheFileStays)
{
    openSystemPages();
    // The site list is reset to exactly the three known sites, so the removals can be checked by
    // name.
    TestAccess::Ui(config).cbSites->clear();
    for (const QString &name : {u"BN"_s, u"DNB"_s, u"LOC"_s})
        TestAccess::Ui(config).cbSites->addItem(name);

    // A site never written to a file deletes.
    ASSERT_TRUE(QFile::remove(folder() + u"cfgBN.xml"_s));
    chooseSite(u"BN"_s);
    {
        RecordingMessageSink sink;
        TestAccess::Ui(config).bNavDelete->click();
        EXPECT_EQ(sink.messages(), QStringList{u"Enregistrement effacé"_s});
    }
    EXPECT_FALSE(TClientDataSet(config.CDSHalvik()).Locate(u"HOSTNAME"_s, u"BN"_s));
    EXPECT_TRUE(TestAccess::Ui(config).cbSites->findItems(u"BN"_s, Qt::MatchFixedString).isEmpty());
    EXPECT_EQ(main.recordSites, QStringList{u"DNB"_s});
    EXPECT_EQ(main.removedSearchSites, QStringList{u"BN"_s});

    // A folder where the site's file should be: the row stays.
    ASSERT_TRUE(QFile::remove(folder() + u"cfgLOC.xml"_s));
    ASSERT_TRUE(QDir(folder()).mkdir(u"cfgLOC.xml"_s));
    chooseSite(u"LOC"_s);
    {
        RecordingMessageSink sink;
        TestAccess::Ui(config).bNavDelete->click();
        EXPECT_EQ(sink.messages(), QStringList{u"Effacement impossible"_s});
    }
    EXPECT_TRUE(TClientDataSet(config.CDSHalvik()).Locate(u"HOSTNAME"_s, u"LOC"_s));
    EXPECT_EQ(TestAccess::Ui(config).cbSites->findItems(u"LOC"_s, Qt::MatchFixedString).size(), 1);

    // A written file goes with its row.
    chooseSite(u"DNB"_s);
    TestAccess::Ui(config).bNavDelete->click();
    // For a site whose file exists, the file is deleted together with its row.
    EXPECT_FALSE(QFileInfo::exists(folder() + u"cfgDNB.xml"_s));
}

TEST_F(SystemPages, AFileThatCannotBeWrittenIsSaidTheOthersAreWrittenAndNothingReloads)
{
    ASSERT_TRUE(QFile::remove(folder() + u"cfgBN.xml"_s));
    // A directory at BN's file path makes that one write fail while the other sites' files can
    // still be written.
    ASSERT_TRUE(QDir(folder()).mkdir(u"cfgBN.xml"_s));
    openSystemPages();
    chooseSite(u"DNB"_s);
    TestAccess::Ui(config).eDescription->setText(u"Deutsche Nationalbibliothek, neu"_s);

    // A message box turns the event loop: nothing queued may run before the
    // last file is written.
    bool queuedRanAfterTheSave = false;
    int queuedRuns = 0;
    // Each message queues a timer and then turns the event loop, as a message box would. Each run
    // overwrites the flag, so it records whether halvik.xml existed when the last message was
    // given.
    const MessageSinkFunction previous = SetMessageSink([&](const QString &) {
        QTimer::singleShot(0, [&] {
            ++queuedRuns;
            queuedRanAfterTheSave = QFileInfo::exists(folder() + u"halvik.xml"_s);
        });
        QApplication::processEvents();
    });
    answerSaveQuestion(QMessageBox::Yes);
    answerCloseUnsaved(QMessageBox::Yes);
    config.done(QDialog::Accepted);
    // The earlier sink is put back so later tests are not affected.
    SetMessageSink(previous);

    // No reload happens when a file failed. DNB's new description is still written, and BN's path
    // is left as a directory.
    EXPECT_EQ(main.reloads, 0);
    EXPECT_GE(queuedRuns, 1);
    EXPECT_TRUE(queuedRanAfterTheSave);
    EXPECT_EQ(loadProfileFile(folder() + u"cfgDNB.xml"_s).FieldText(u"Description"_s),
              u"Deutsche Nationalbibliothek, neu"_s);
    EXPECT_TRUE(QFileInfo(folder() + u"cfgBN.xml"_s).isDir());
}

TEST_F(SystemPages, AProfileTableThatIsNoDatapacketIsSaidAndLeftAsItIs)
{
    // These bytes are no profile table. The table and the search's file name are both pointed at
    // them.
    const QByteArray bytes = "PK\x03\x04 not a table\r\n\0\x01"_ba;
    testsupport::writeFile(folder() + u"broken.cds"_s, bytes);
    TClientDataSet &table = config.CDSHalvik();
    table.Close();
    table.SetFileName(folder() + u"broken.cds"_s);
    main.search.HLVFileName = folder() + u"broken.cds"_s;

    RecordingMessageSink sink;
    openSystemPages();
    // Opening the pages is expected to give one message, and it must name the file.
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages().at(0).contains(u"broken.cds"_s))
        << sink.messages().at(0).toStdString();
    // At close a second message follows, no reload happens, and the file keeps its bytes
    // unchanged.
    answerCloseUnsaved(QMessageBox::Yes);
    config.done(QDialog::Accepted);
    EXPECT_EQ(main.reloads, 0);
    EXPECT_EQ(sink.messages().size(), 2);
    EXPECT_EQ(testsupport::readFile(folder() + u"broken.cds"_s), bytes);
}

TEST_F(SystemPages, MappingRowsAreCompletedFilteredAndSaved)
{
    openSystemPages();
    TestAccess::Ui(config).PSystem->setCurrentWidget(TestAccess::Ui(config).TGeneral);
    TestAccess::Ui(config).PGeneral->setCurrentWidget(TestAccess::Ui(config).TIntermarc);
    QAbstractItemModel *model = TestAccess::Ui(config).GIntermarc->model();
    const int before = model->rowCount();
    // The insert adds one row and makes it current, so the row index below points at the new row.
    TestAccess::Ui(config).bIntermarcInsert->click();
    ASSERT_EQ(model->rowCount(), before + 1);
    const int row = TestAccess::Ui(config).GIntermarc->currentIndex().row();
    // The columns by their captions in French.
    const auto column = [model](const QString &name) {
        const QString caption = name == u"OldZone"_s   ? u"Ancienne zone"_s
                                : name == u"NewZone"_s ? u"Nouvelle zone"_s
                                                       : name;
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == caption)
                return c;
        return -1;
    };
    ASSERT_TRUE(model->setData(model->index(row, column(u"OldZone"_s)), u"999"_s));
    ASSERT_TRUE(model->setData(model->index(row, column(u"NewZone"_s)), u"998"_s));
    ASSERT_TRUE(model->setData(model->index(row, column(u"I1"_s)), u"1"_s));
    saveScreenshot(&config, u"configuration-system-intermarc"_s);

    // Filtered by the source field, then by the MARC 21 one.
    TestAccess::Ui(config).eIntermarcFilter->setText(u"99"_s);
    EXPECT_EQ(model->rowCount(), 1);
    TestAccess::Ui(config).rbIntermarcMarc21->setChecked(true);
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, column(u"NewZone"_s)).data().toString(), u"998"_s);
    TestAccess::Ui(config).eIntermarcFilter->setText(u"999"_s);
    EXPECT_EQ(model->rowCount(), 0);
    TestAccess::Ui(config).bIntermarcShowAll->click();
    EXPECT_EQ(model->rowCount(), before + 1);

    // The saved row is expected to be completed: I2 defaults to a space and Token to 0.
    config.done(QDialog::Accepted);
    EXPECT_EQ(main.reloads, 1);
    TClientDataSet saved;
    saved.LoadFromFile(folder() + u"intermarc.cds"_s);
    ASSERT_TRUE(saved.Locate(u"OldZone"_s, u"999"_s));
    EXPECT_EQ(saved.FieldText(u"I1"_s), u"1"_s);
    EXPECT_EQ(saved.FieldText(u"I2"_s), u" "_s);
    EXPECT_EQ(saved.FieldByName(u"Token"_s).AsInteger(), 0);
}

TEST_F(SystemPages, AcceptedFieldsAndEndCharactersAreSaved)
{
    // The file uses CRLF; the editor shows the lines joined by "\n", and the save button stays
    // disabled until the text changes.
    testsupport::writeFile(folder() + u"FieldsToAccept.txt"_s, "001\r\n245\r\n");
    main.search.Notice->EndCharsToDelete = u".,"_s;
    main.search.Notice->ZonesToDeleteEndChar = {u"7ae"_s, u"500"_s};
    openSystemPages();
    TestAccess::Ui(config).PSystem->setCurrentWidget(TestAccess::Ui(config).TGeneral);
    TestAccess::Ui(config).PGeneral->setCurrentWidget(TestAccess::Ui(config).TAccepted);
    EXPECT_EQ(TestAccess::Ui(config).mFieldsToAccept->toPlainText(), u"001\n245"_s);
    EXPECT_FALSE(TestAccess::Ui(config).bSaveAccepted->isEnabled());
    // The blank line is dropped and "  650 " is trimmed. The file is written back as
    // "001\r\n245\r\n650\r\n" and the record object is updated. The button is disabled again after
    // saving.
    TestAccess::Ui(config).mFieldsToAccept->setPlainText(u"001\n245\n\n  650 \n"_s);
    ASSERT_TRUE(TestAccess::Ui(config).bSaveAccepted->isEnabled());
    TestAccess::Ui(config).bSaveAccepted->click();
    EXPECT_EQ(testsupport::readFile(folder() + u"FieldsToAccept.txt"_s), "001\r\n245\r\n650\r\n");
    EXPECT_EQ(main.search.Notice->FieldsToAccept, (QStringList{u"001"_s, u"245"_s, u"650"_s}));
    EXPECT_FALSE(TestAccess::Ui(config).bSaveAccepted->isEnabled());

    TestAccess::Ui(config).PGeneral->setCurrentWidget(TestAccess::Ui(config).TPunctuation);
    // The zones are shown one per line.
    EXPECT_EQ(TestAccess::Ui(config).mEndCharFields->toPlainText(), u"7ae\n500"_s);
    TestAccess::Ui(config).mEndCharFields->setPlainText(u"7ae\n505 0\n1a*"_s);
    saveScreenshot(&config, u"configuration-system-punctuation"_s);
    config.done(QDialog::Accepted);
    // The file holds the end characters, "@", then the zones joined by "|". So ".," with 7ae, "505
    // 0" and 1a* gives ".,@7ae|505 0|1a*".
    EXPECT_EQ(testsupport::readFile(folder() + u"ZonesToDeleteEndChars.txt"_s), ".,@7ae|505 0|1a*");
    EXPECT_EQ(main.search.Notice->ZonesToDeleteEndChar,
              (QStringList{u"7ae"_s, u"505 0"_s, u"1a*"_s}));
}

// End characters whose file cannot be written stay out of the record object.
TEST_F(SystemPages, EndCharactersGoToTheRecordObjectOnceTheirFileHoldsThem)
{
    main.search.Notice->EndCharsToDelete = u".,"_s;
    main.search.Notice->ZonesToDeleteEndChar = {u"7ae"_s};
    const QString file = folder() + u"ZonesToDeleteEndChars.txt"_s;
    // mkpath makes a directory at the file's path, so writing the end characters fails.
    ASSERT_TRUE(QDir().mkpath(file));
    openSystemPages();
    TestAccess::Ui(config).eEndChars->setText(u";"_s);
    TestAccess::Ui(config).mEndCharFields->setPlainText(u"500"_s);
    RecordingMessageSink sink;
    int asked = 0;
    // asked counts the close-unsaved questions. Here one question is expected, and the record
    // object keeps its old values.
    answerCloseUnsaved(QMessageBox::Yes, &asked);
    config.done(QDialog::Accepted);
    ASSERT_EQ(asked, 1);
    EXPECT_EQ(main.search.Notice->EndCharsToDelete, u".,"_s);
    EXPECT_EQ(main.search.Notice->ZonesToDeleteEndChar, QStringList{u"7ae"_s});

    // Once the directory is gone, the write succeeds without asking (asked stays 1), and only then
    // are the new values applied to the record object.
    ASSERT_TRUE(QDir(file).removeRecursively());
    openSystemPages();
    TestAccess::Ui(config).eEndChars->setText(u";"_s);
    TestAccess::Ui(config).mEndCharFields->setPlainText(u"500"_s);
    config.done(QDialog::Accepted);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(main.search.Notice->EndCharsToDelete, u";"_s);
    EXPECT_EQ(main.search.Notice->ZonesToDeleteEndChar, QStringList{u"500"_s});
}

TEST_F(SystemPages, EveryPageUnlocked)
{
    openSystemPages();
    const struct
    {
        // inner names the General sub-page to select when page is TGeneral. The loop checks that
        // each page is enabled and takes a screenshot of it.
        QWidget *page;
        QWidget *inner;
        QString name;
    } pages[] = {
        {TestAccess::Ui(config).TFiles, nullptr, u"files"_s},
        {TestAccess::Ui(config).TSite, nullptr, u"site"_s},
        {TestAccess::Ui(config).TMarc21, nullptr, u"marc21"_s},
        {TestAccess::Ui(config).TLabels, nullptr, u"labels"_s},
        {TestAccess::Ui(config).TGeneral, TestAccess::Ui(config).TAccepted, u"accepted"_s},
        {TestAccess::Ui(config).TGeneral, TestAccess::Ui(config).TPunctuation, u"punctuation"_s},
        {TestAccess::Ui(config).TGeneral, TestAccess::Ui(config).TUnimarc, u"unimarc"_s},
        {TestAccess::Ui(config).TGeneral, TestAccess::Ui(config).TIntermarc, u"intermarc"_s},
        {TestAccess::Ui(config).TGeneral, TestAccess::Ui(config).TJson, u"json"_s},
    };
    for (const auto &p : pages) {
        TestAccess::Ui(config).PSystem->setCurrentWidget(p.page);
        if (p.inner)
            TestAccess::Ui(config).PGeneral->setCurrentWidget(p.inner);
        EXPECT_TRUE(p.page->isEnabled());
        saveScreenshot(&config, u"configuration-system-page-"_s + p.name);
    }
    // The site's password shows once the lock is open.
    EXPECT_EQ(TestAccess::Ui(config).eZ3950PWD->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(TestAccess::Ui(config).NavProfiles->isEnabled());
}

TEST_F(SystemPages, ClosingWithARowBeingEditedAsksAndNoWithholdsTheRow)
{
    openSystemPages();
    chooseSite(u"DNB"_s);
    const QString description = config.CDSHalvik().FieldText(u"Description"_s);
    TestAccess::Ui(config).eDescription->setText(u"not to be kept"_s);
    // Answering No withholds the edited row. The window still closes and reloads, the description
    // stays as before, and the saved table keeps three rows.
    answerSaveQuestion(QMessageBox::No);
    config.done(QDialog::Accepted);
    EXPECT_EQ(main.reloads, 1);
    TClientDataSet table = config.CDSHalvik();
    ASSERT_TRUE(table.Locate(u"HOSTNAME"_s, u"DNB"_s));
    EXPECT_EQ(table.FieldText(u"Description"_s), description);
    EXPECT_EQ(loadProfileFile(folder() + u"halvik.cds"_s).RecordCount(), 3);
}
