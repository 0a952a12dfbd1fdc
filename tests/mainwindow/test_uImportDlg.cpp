// The import dialog with the main window: ISO 2709 files in UTF-8, MARC-8 and
// Windows-1252 made by yaz-marcdump, read into the result tree and into the
// editor view, against yaz-marcdump's own reading; limits, wrong formats,
// several XML files, "Annuler", bad input that must leave the results alone,
// and the program started with a file.

#include "MainWindowTest.h"

#include "dialogs/uImportDlg.h"
#include "dialogs/uMarcDisplay.h"
#include "mainwindow/CurrentRecord.h"
#include "mainwindow/FileImport.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uSearchPage.h"
#include "search/ResultImport.h"
#include "support/Screenshots.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace guitest;
using testsupport::haveProgram;
using testsupport::ProgramResult;
using testsupport::readFile;
using testsupport::RecordingMessageSink;
using testsupport::runProgram;
using testsupport::writeFile;

namespace {

// Runs yaz-marcdump on the given bytes, which reach it through /dev/stdin as the last argument,
// and returns its standard output. A non-zero exit fails the current test with yaz's error text,
// but the output is still returned, so the caller goes on and fails later on an empty or partial
// result.
QByteArray yazMarcdump(const QStringList &arguments, const QByteArray &input)
{
    const ProgramResult yaz =
        runProgram(u"yaz-marcdump"_s, arguments + QStringList{u"/dev/stdin"_s}, input);
    EXPECT_EQ(yaz.exitCode, 0) << yaz.err.toStdString();
    return yaz.out;
}

// Records as MARCXML: accents NFC composes, and words of Windows-1252 only,
// so that one text can be written in each of the three ISO formats.
QByteArray marcXml(int count, int from = 1)
{
    // Eight words are used only because each one exists in UTF-8, MARC-8 and Windows-1252. A
    // record that used any other character could not be written in all three ISO formats.
    static const QStringList words = {
        u"Biblioth\u00E8que"_s, u"\u00D6sterreich"_s, u"se\u00F1al"_s, u"na\u00EFve"_s,
        u"Z\u00FCrich"_s,       u"\u0152uvres"_s,     u"catalogue"_s,  u"Fa\u00E7ade"_s,
    };
    QString xml = u"<collection xmlns=\"http://www.loc.gov/MARC21/slim\">"_s;
    for (int n = from; n < from + count; ++n) {
        // Record n takes words from index 3n onwards, wrapping at eight. For example, n = 1 takes
        // indices 3, 4, 5, 6, 7 and then 0. Because 3 and 8 share no factor, successive records
        // start at different words, and the pattern repeats every eight records.
        const auto word = [&](int i) { return words.at((n * 3 + i) % words.size()); };
        // The first arg(n) fills %1. The six-string arg then fills the lowest markers left, %2 to
        // %7, in order: 100 $a, three words for 245 $a, 245 $c and 650 $a.
        xml += u"<record><leader>00000nam  2200000 a 4500</leader>"
               "<controlfield tag=\"001\">r%1</controlfield>"
               "<datafield tag=\"100\" ind1=\"1\" ind2=\" \"><subfield code=\"a\">%2</subfield>"
               "</datafield><datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">"
               "%3 %4 %5</subfield><subfield code=\"c\">%6</subfield></datafield>"
               "<datafield tag=\"650\" ind1=\" \" ind2=\"0\"><subfield code=\"a\">%7</subfield>"
               "</datafield></record>"_s.arg(n)
                   .arg(word(0), word(1), word(2), word(3), word(4), word(5));
    }
    // The text is composed (NFC) before it is encoded, so what yaz writes matches the NFC form
    // that oracle produces and that the imported records are compared with.
    return (xml + u"</collection>"_s).normalized(QString::NormalizationForm_C).toUtf8();
}

// yaz-marcdump's lines of an ISO 2709 file, in NFC, by 001, without leaders.
QMap<QString, QString> oracle(const QByteArray &iso, const QString &charset)
{
    // Without a charset, the file is read as UTF-8 and no conversion is asked. With one, "-f
    // charset -t UTF-8" is put in front, so the lines come back in UTF-8 whatever the file's
    // encoding.
    QStringList arguments{u"-o"_s, u"line"_s};
    if (!charset.isEmpty())
        arguments = QStringList{u"-f"_s, charset, u"-t"_s, u"UTF-8"_s} + arguments;
    const QString lines =
        QString::fromUtf8(yazMarcdump(arguments, iso)).normalized(QString::NormalizationForm_C);
    QMap<QString, QString> result;
    // Blank lines separate the records. Each block is taken to start with its leader line, which
    // is dropped, followed by its 001 line. "001 r3" gives the key "r3" once mid(4) and the trim
    // are applied.
    for (const QString &block : lines.split(u"\n\n"_s, Qt::SkipEmptyParts)) {
        QStringList record = block.split(u'\n', Qt::SkipEmptyParts);
        record.removeFirst();
        result.insert(rtl::Trim(record.first().mid(4)), record.join(u'\n'));
    }
    return result;
}

// An editor view's text by 001, without the "LDR" lines.
QMap<QString, QString> editorRecords(const QString &text)
{
    QMap<QString, QString> result;
    // Splitting on "LDR " leaves each leader's text at the head of its block, where removeFirst
    // drops it. A block with nothing after its leader has no 001 to key on and is skipped.
    for (const QString &block : text.split(u"LDR "_s, Qt::SkipEmptyParts)) {
        QStringList record = rtl::SplitListText(rtl::Trim(block));
        record.removeFirst();
        if (!record.isEmpty())
            result.insert(rtl::Trim(record.first().mid(4)), record.join(u'\n'));
    }
    return result;
}

// Converts MARCXML to ISO 2709 through yaz. A charset adds "-f UTF-8 -t charset", for example
// MARC-8 or CP1252. The file goes to the current directory under the given name, so reusing a name
// overwrites the earlier file.
QString isoFile(const QString &name, const QByteArray &xml, const QString &charset = {})
{
    QStringList arguments{u"-i"_s, u"marcxml"_s, u"-o"_s, u"marc"_s};
    if (!charset.isEmpty())
        arguments += QStringList{u"-f"_s, u"UTF-8"_s, u"-t"_s, charset};
    const QString path = QDir::current().absoluteFilePath(name);
    writeFile(path, yazMarcdump(arguments, xml));
    return path;
}

// The bytes are written as given, unchecked, so this also makes the non-XML and JSON inputs of the
// failure tests.
QString xmlFile(const QString &name, const QByteArray &xml)
{
    const QString path = QDir::current().absoluteFilePath(name);
    writeFile(path, xml);
    return path;
}

} // namespace

// Each test starts with the dialog shown, cFusion unchecked and a limit of 0, so no test depends
// on what an earlier one left in the dialog.
class ImportDialog : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        giveOvraProfile(*z);
        dlg = fImportDLG;
        dlg->show();
        TestAccess::Ui(*dlg).cFusion->setChecked(false);
        TestAccess::Ui(*dlg).eLimit->setValue(0);
    }
    // The dialog is closed before the base teardown runs, so the window's forms are not torn down
    // while it is still shown.
    void TearDown() override
    {
        dlg->close();
        MainWindowTest::TearDown();
    }

    // The import of a file in a format, as the cataloguer runs it; with a
    // screenshot name, the dialog is saved as it stands before the click.
    void import(const QString &file, TfImportDLG::Format format, const QString &screenshot = {})
    {
        // A finished import closes the dialog, so this reopens it before any import that follows
        // another.
        if (!dlg->isVisible())
            dlg->show();
        // The many-files box is cleared so that a list left by an earlier step does not come
        // along. Only the file named in eFileName is given.
        TestAccess::Ui(*dlg).MManyFiles->clear();
        TestAccess::Ui(*dlg).eFileName->setText(file);
        dlg->SetFormat(format);
        if (!screenshot.isEmpty())
            testsupport::saveScreenshot(dlg, screenshot);
        TestAccess::Ui(*dlg).bImport->click();
        // An ISO 2709 file is read once it is indexed.
        EXPECT_TRUE(testsupport::waitUntil([this] { return !dlg->Running(); }));
    }

    // The result list's MARC texts by 001.
    QMap<QString, QString> results() const
    {
        // Entries are keyed by BibID and their lines joined with "\n", the same shape oracle and
        // editorRecords give, so the maps compare directly. Two entries with the same BibID fall
        // into one key, the later one kept.
        QMap<QString, QString> out;
        for (int i = 0; i < z->RecordList.Count(); ++i) {
            const TRecord &rec = *z->GetRecord(i);
            out.insert(rec.BibID(), rtl::SplitListText(rec.MARC()).join(u'\n'));
        }
        return out;
    }

    // Points at the global form fImportDLG, set in SetUp. The fixture only shows and closes it.
    TfImportDLG *dlg = nullptr;
    // Collects what the program reports to the user, so tests can check those messages or require
    // that there are none.
    RecordingMessageSink messages;
    // A dialog nobody expects is recorded and closed, not waited for.
    ModalWatcher modal;
};

TEST_F(ImportDialog, IsoFilesOfTheThreeCharsetsGiveTheLinesYazReads)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    const QByteArray xml = marcXml(12);
    const struct
    {
        const char *what;
        TfImportDLG::Format format;
        QString charset;
        QString screenshot;
    } cases[] = {{"UTF-8", TfImportDLG::IsoUtf8, QString(), QString()},
                 {"MARC-8", TfImportDLG::IsoMarc8, u"MARC-8"_s, u"import-dialog"_s},
                 {"Windows-1252", TfImportDLG::IsoAnsi, u"CP1252"_s, QString()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = isoFile(u"records.mrc"_s, xml, c.charset);
        // Yaz reads the file in the charset it was written in, so the expected lines do not depend
        // on the program under test.
        const QMap<QString, QString> expected = oracle(readFile(path), c.charset);
        // An empty oracle would be equal to an empty result list and pass unseen, so the twelve
        // records are required first.
        ASSERT_EQ(expected.size(), 12);

        import(path, c.format, c.screenshot);
        EXPECT_EQ(results(), expected);
        EXPECT_EQ(model()->TopLevelCount() > 0, true);
        EXPECT_FALSE(dlg->isVisible()) << "a finished import closes the dialog";

        int count = 0;
        // The editor path is checked on the same bytes with limit 0, which gives every record;
        // count receives how many records were turned into text.
        const QString editor =
            TfImportDLG::EditorText(TResultImport(*z), readFile(path), c.format, false, 0, count);
        EXPECT_EQ(count, 12);
        EXPECT_EQ(editorRecords(editor), expected);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'\n').toStdString();
}

TEST_F(ImportDialog, TheEditorViewShowsEachRecordAfterItsLeaderAndZeroMeansAll)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    const QString path = isoFile(u"two.mrc"_s, marcXml(2));
    int count = 0;
    const QString text = TfImportDLG::EditorText(TResultImport(*z), readFile(path),
                                                 TfImportDLG::IsoUtf8, false, 0, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(text.count(u"LDR "_s), 2);
    EXPECT_TRUE(text.startsWith(u"LDR "_s));

    const QString one = TfImportDLG::EditorText(TResultImport(*z), readFile(path),
                                                TfImportDLG::IsoUtf8, false, 1, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(one.count(u"LDR "_s), 1);

    // Through the dialog: the view opens, modal, and nothing is imported.
    addEntry(*z, u"kept"_s, u"A"_s, u"Kept"_s).setBibID(u"kept"_s);
    TestAccess::Ui(*dlg).cEditor->setChecked(true);
    QString shown;
    // Whatever modal opens is closed at once, so the import does not block. Only the MARC view's
    // text is kept for the checks.
    modal.setHandler([&](QDialog *dialog) {
        if (auto *view = qobject_cast<TFMarcDisplay *>(dialog)) {
            shown = TestAccess::Ui(*view).MMarc->toPlainText();
            testsupport::saveScreenshot(view, u"marc-display"_s);
        }
        dialog->close();
    });
    import(path, TfImportDLG::IsoUtf8);
    TestAccess::Ui(*dlg).cEditor->setChecked(false);
    EXPECT_EQ(shown.count(u"LDR "_s), 2);
    // With cEditor checked, the import only shows the view: the single entry added earlier is the
    // only result.
    EXPECT_EQ(z->RecordList.Count(), 1);
}

TEST_F(ImportDialog, ALimitOfFiveOfTwentyGivesTheFirstFive)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    const QString path = isoFile(u"twenty.mrc"_s, marcXml(20));
    TestAccess::Ui(*dlg).eLimit->setValue(5);
    import(path, TfImportDLG::IsoUtf8);
    // The limit stops after the first five records in file order, r1 to r5.
    EXPECT_EQ(results().keys(), (QStringList{u"r1"_s, u"r2"_s, u"r3"_s, u"r4"_s, u"r5"_s}));
}

TEST_F(ImportDialog, AnXmlNameWithAnIsoFormatIsRefusedAndTheResultsStay)
{
    addEntry(*z, u"kept"_s, u"A"_s, u"Kept"_s).setBibID(u"kept"_s);
    const QString path = xmlFile(u"records.XML"_s, marcXml(3));
    import(path, TfImportDLG::IsoUtf8);
    EXPECT_EQ(messages.messages(),
              QStringList{u"Le format n'est pas le bon pour ce genre de fichier"_s});
    EXPECT_EQ(results().keys(), QStringList{u"kept"_s});
}

TEST_F(ImportDialog, SeveralXmlFilesAddUpAndARecordTwiceIsKeptOnce)
{
    const QString three = xmlFile(u"three.xml"_s, marcXml(3, 1));
    const QString two = xmlFile(u"two.xml"_s, marcXml(2, 10));
    TestAccess::Ui(*dlg).MManyFiles->setPlainText(three + u"\n"_s + two + u"\n"_s);
    TestAccess::Ui(*dlg).eFileName->clear();
    TestAccess::Ui(*dlg).bImport->click();
    // QMap orders its keys as strings, so r10 and r11 come before r2. The five keys are the three
    // records of one file plus the two of the other.
    EXPECT_EQ(results().keys(), (QStringList{u"r1"_s, u"r10"_s, u"r11"_s, u"r2"_s, u"r3"_s}));
    EXPECT_TRUE(TestAccess::Ui(*dlg).cFusion->isChecked());

    // A finished import closes the dialog, so the results are cleared, the tree redrawn and the
    // dialog reopened before the second run.
    z->Clear();
    main->ResultTree->ShowGrid();
    dlg->show();
    TestAccess::Ui(*dlg).MManyFiles->setPlainText(three + u"\n"_s + three);
    TestAccess::Ui(*dlg).bImport->click();
    EXPECT_EQ(results().keys(), (QStringList{u"r1"_s, u"r2"_s, u"r3"_s}));
    // The count is checked as well because results() would fold a duplicate into one key and hide
    // it.
    EXPECT_EQ(z->RecordList.Count(), 3);
}

TEST_F(ImportDialog, RemovingDuplicatesKeysOnTheSiteAndKeepsEntriesWithout001)
{
    const auto entry = [&](const QString &sort, const QString &host, const QString &bibId) {
        TRecord &rec = addEntry(*z, sort, u"A"_s, sort, {},
                                (bibId.isEmpty() ? QString() : u"001 "_s + bibId + u"\r\n"_s) +
                                    u"245 10 $a "_s + sort + u"\r\n"_s);
        rec.setHostName(host);
        rec.setBibID(bibId);
    };
    // The dedupe key is the host together with the 001. a and b share ONE/1, so b goes. c has the
    // same 001 on TWO and stays. d and e, which have no 001, both stay.
    entry(u"a"_s, u"ONE"_s, u"1"_s);
    entry(u"b"_s, u"ONE"_s, u"1"_s);
    entry(u"c"_s, u"TWO"_s, u"1"_s);
    entry(u"d"_s, u"ONE"_s, QString());
    entry(u"e"_s, u"ONE"_s, QString());
    main->FileImport->deletedoubles();
    QStringList kept;
    for (int i = 0; i < z->RecordList.Count(); ++i)
        kept << z->RecordList.Strings(i);
    EXPECT_EQ(kept, (QStringList{u"a"_s, u"c"_s, u"d"_s, u"e"_s}));
}

TEST_F(ImportDialog, CancelStopsAGeneratedFileEarlyWhileTheWindowRuns)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    // Twenty thousand records keep the import running long enough for a cancel to land in the
    // middle of it.
    const QString path = isoFile(u"many.mrc"_s, marcXml(20000));
    int ticks = 0;
    QTimer ticker;
    // The timer fires during the import only if the event loop keeps running. "Annuler" is clicked
    // after at least five ticks, once some records are in and while the dialog is still open.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks >= 5 && z->RecordList.Count() > 0 && dlg->isVisible())
            TestAccess::Ui(*dlg).BCancel->click();
    });
    ticker.start(10);
    import(path, TfImportDLG::IsoUtf8);
    ticker.stop();
    EXPECT_GE(ticks, 5);
    EXPECT_GT(z->RecordList.Count(), 0);
    // A count strictly between 0 and 20000 shows that the import stopped part of the way through.
    EXPECT_LT(z->RecordList.Count(), 20000);
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(ImportDialog, TheBarMovesOnASecondImport)
{
    const QString path = xmlFile(u"three.xml"_s, marcXml(3));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        QList<int> values;
        // The connection captures the loop-local list by reference, so it is disconnected before
        // that list goes out of scope. Each run must report its own values 1 and 3.
        auto connection = QObject::connect(TestAccess::Ui(*dlg).PBar, &QProgressBar::valueChanged,
                                           [&](int value) { values << value; });
        import(path, TfImportDLG::XmlUtf8);
        QObject::disconnect(connection);
        EXPECT_TRUE(values.contains(1) && values.contains(3)) << values.size();
        EXPECT_EQ(z->RecordList.Count(), 3);
    }
}

TEST_F(ImportDialog, AFileThatGivesNoRecordLeavesTheResultsAndIsNamed)
{
    addEntry(*z, u"kept"_s, u"A"_s, u"Kept"_s).setBibID(u"kept"_s);
    // One hundred thousand opening brackets followed by as many closing ones make JSON nested
    // 100000 levels deep.
    QByteArray deep(100000, '[');
    deep += QByteArray(100000, ']');
    const struct
    {
        const char *what;
        QString file;
        TfImportDLG::Format format;
    } cases[] = {
        {"not XML", xmlFile(u"notxml.xml"_s, "this is no XML at all"), TfImportDLG::XmlUtf8},
        {"deep JSON", xmlFile(u"deep.json"_s, deep), TfImportDLG::Json},
        {"missing", QDir::current().absoluteFilePath(u"missing.mrc"_s), TfImportDLG::IsoUtf8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the messages added by this case are examined; earlier ones are skipped.
        const int before = int(messages.messages().size());
        import(c.file, c.format);
        EXPECT_EQ(results().keys(), QStringList{u"kept"_s});
        const QStringList said = messages.messages().mid(before);
        ASSERT_FALSE(said.isEmpty());
        EXPECT_TRUE(said.join(u'\n').contains(QFileInfo(c.file).fileName()))
            << said.join(u'\n').toStdString();
    }
}

TEST_F(ImportDialog, ATruncatedIsoFileGivesItsWholeRecordsAndNamesTheCutOne)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    const QString path = isoFile(u"cut.mrc"_s, marcXml(5));
    QByteArray bytes = readFile(path);
    // Cutting 40 bytes breaks the last of the five records, so r1 to r4 remain whole.
    bytes.chop(40);
    writeFile(path, bytes);
    import(path, TfImportDLG::IsoUtf8);
    EXPECT_EQ(results().keys(), (QStringList{u"r1"_s, u"r2"_s, u"r3"_s, u"r4"_s}));
    const QStringList said = messages.messages();
    ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
    // The message is taken to carry an absolute path starting at its first slash. The file at that
    // path must hold the cut record, r5.
    const QString logged = said.first().mid(said.first().indexOf(u'/'));
    EXPECT_TRUE(QString::fromUtf8(readFile(logged)).contains(u"r5"_s)) << logged.toStdString();
}

TEST_F(ImportDialog, EachShowingStartsFromTheLocalProfile)
{
    // A profile table listing BN, OVRA and SUDOC.
    z->Notice->CfgTable()->SetXMLData(
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"HOSTNAME\" fieldtype=\"string.uni\" WIDTH=\"40\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW HOSTNAME=\"BN\"/><ROW HOSTNAME=\"OVRA\"/>"
        "<ROW HOSTNAME=\"SUDOC\"/></ROWDATA></DATAPACKET>"_s);
    dlg->close();
    dlg->show();
    // The dialog reopens on OVRA, even after SUDOC was chosen before it closed.
    EXPECT_EQ(TestAccess::Ui(*dlg).DBGSite->currentText(), u"OVRA"_s);
    TestAccess::Ui(*dlg).DBGSite->setCurrentIndex(
        TestAccess::Ui(*dlg).DBGSite->findText(u"SUDOC"_s));
    dlg->close();
    dlg->show();
    EXPECT_EQ(TestAccess::Ui(*dlg).DBGSite->currentText(), u"OVRA"_s);

    // Profiles without "OVRA": the local site of the settings, not the first
    // one listed; the record page's site follows only an import.
    z->Notice->CfgTable()->SetXMLData(
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"HOSTNAME\" fieldtype=\"string.uni\" WIDTH=\"40\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW HOSTNAME=\"BN\"/><ROW HOSTNAME=\"DEMO\"/>"
        "<ROW HOSTNAME=\"SUDOC\"/></ROWDATA></DATAPACKET>"_s);
    z->LocalSite = u"DEMO"_s;
    QComboBox *recordSite = PageWidget<QComboBox>(main->RecordPage, u"cSite"_s);
    recordSite->clear();
    recordSite->addItems({u"BN"_s, u"DEMO"_s, u"SUDOC"_s});
    // The record page is set to SUDOC, which showing the dialog alone must not change.
    recordSite->setCurrentText(u"SUDOC"_s);
    dlg->close();
    dlg->show();
    EXPECT_EQ(TestAccess::Ui(*dlg).DBGSite->currentText(), u"DEMO"_s);
    EXPECT_EQ(recordSite->currentText(), u"SUDOC"_s);
}

TEST(ImportProgram, TheProgramStartedWithAFileShowsItsRecords)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    layOutProgramFolder(true, u"halvik"_s);
    const QString path = isoFile(u"records.mrc"_s, marcXml(7));
    QTemporaryDir settings;
    // Offscreen display, a request to quit once the window is shown, and settings in a temporary
    // folder let the program run unattended without reading or writing the user's own
    // configuration.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"HALVIK_QUIT_WHEN_SHOWN"_s, u"1"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, settings.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(HALVIK_PROGRAM), {path});
    // The wait is bounded by kHangMs, so a program that never quits fails the test instead of
    // blocking it.
    ASSERT_TRUE(p.waitForFinished(testsupport::kHangMs));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    // Standard error is added to the failure text, so a crash or warning shows up in the report.
    EXPECT_TRUE(out.contains(u"Halvik: results: 7"_s))
        << out.toStdString() << QString::fromLocal8Bit(p.readAllStandardError()).toStdString();
}

TEST_F(ImportDialog, AnIsoFileChosenAsXmlIsSaidNotToBeXml)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    const QString path = isoFile(u"records.mrc"_s, marcXml(3));
    // The refusal is checked both with no earlier results and with one kept entry, which must
    // survive it.
    for (const bool withResults : {false, true}) {
        SCOPED_TRACE(withResults ? "with results" : "without results");
        if (withResults)
            addEntry(*z, u"kept"_s, u"A"_s, u"Kept"_s).setBibID(u"kept"_s);
        const int before = int(messages.messages().size());
        import(path, TfImportDLG::XmlUtf8);
        // Named, in words, without the parser's error and the file's bytes.
        EXPECT_EQ(messages.messages().mid(before),
                  QStringList{QDir::toNativeSeparators(path) +
                              u" n'est pas un fichier XML. S'il contient des notices ISO 2709, "
                              "choisissez un format ISO 2709."_s});
        EXPECT_EQ(results().keys(), withResults ? QStringList{u"kept"_s} : QStringList());
        // Unlike a finished import, a refused one leaves the dialog open.
        EXPECT_TRUE(dlg->isVisible());
    }
    // The same file in its own format reads.
    import(path, TfImportDLG::IsoUtf8);
    // The successful ISO import leaves only r1 to r3, so the kept entry is replaced, with cFusion
    // unchecked.
    EXPECT_EQ(results().keys(), (QStringList{u"r1"_s, u"r2"_s, u"r3"_s}));
}

// The results that a failed import leaves are shown as before it: their
// number in the status bar and their records on the pages.
TEST_F(ImportDialog, ResultsKeptByAFailedImportStillShowWithTheirNumber)
{
    addEntry(*z, u"a"_s, u"A"_s, u"Premier"_s).setBibID(u"a"_s);
    addEntry(*z, u"b"_s, u"B"_s, u"Second"_s).setBibID(u"b"_s);
    main->ResultTree->ShowGrid();
    import(xmlFile(u"broken.xml"_s, "<collection><record><unclosed>"), TfImportDLG::XmlUtf8);
    ASSERT_EQ(results().keys(), (QStringList{u"a"_s, u"b"_s}));
    // ActiveRecord counts from 1, so after moving to the next entry the second of two is 2, and
    // the status bar shows "2/2".
    main->CurrentRecord->BNavClick(true);
    EXPECT_EQ(z->ActiveRecord, 2);
    EXPECT_EQ(main->StatusPanel(1), u"2/2"_s);
    EXPECT_TRUE(PageWidget<QPlainTextEdit>(main->ResultPage, u"MISBD"_s)
                    ->toPlainText()
                    .contains(u"Second"_s));
}
