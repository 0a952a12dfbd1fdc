// The export dialog driven through its window: ISO 2709 files read back by
// yaz-marcdump, MARCXML checked by xmllint and yaz-marcdump, the style
// sheet's output compared with xsltproc's, and the table of contents.

#include "DialogTest.h"

#include "dialogs/uExportDLG.h"
#include "dialogs/uMarcDisplay.h"
#include "gui/ShellOpen.h"
#include "platform/ProgramFolder.h"
#include "support/MarcRecords.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace dialogtest;
using testsupport::dataPath;
using testsupport::readFile;
using testsupport::runProgram;

namespace {

// Each test fills the main window's result list through add, opens a TfExportDLG on it, chooses
// format and save format through its setters and ui widgets, then runs bExportClick with
// AskSaveFileName replaced so that no real file dialog appears. The outputs are then checked with
// external tools, and the message sink's last entries carry the dialog's verdict. The fixture
// replaces the shell-open handler with one that only records local paths, so opened lists every
// file the export would have shown. kLeader is the leader given to every entry and expected back
// from MARCXML.
const QString kLeader = u"00000nam a2200000 a 4500"_s;

class ExportDialog : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The lambda captures this, so every open during a test lands in opened as a local path
        // instead of launching a program.
        SetShellOpenHandler([this](const QUrl &url) { opened << url.toLocalFile(); });
    }
    // Clearing the handler stops later opens from writing into this fixture's list after the
    // fixture is destroyed.
    void TearDown() override { SetShellOpenHandler({}); }

    // An entry of the result list, in list order, filed under its sort key.
    TRecord &add(const QStringList &fields, const QString &sort = u"x"_s)
    {
        auto entry = std::make_unique<TRecord>();
        // The fields are joined with CRLF into one MARC text, and tests later compare the
        // read-back lines with SplitListText of that text.
        entry->setMARC(fields.join(u"\r\n"_s));
        entry->setLeader(kLeader);
        // The bib ID is the first field without its four-character tag prefix, so "001 B2" gives
        // "B2".
        entry->setBibID(fields.first().mid(4));
        entry->setSort(sort);
        // The entry's ownership moves into the list, so the reference is looked up by the index
        // AddObject returns rather than taken from the moved pointer.
        const int index = main.search.RecordList.AddObject(sort, std::move(entry));
        return *main.search.RecordList.Objects(index);
    }
    // Entries whose texts Windows-1252 holds too.
    void addBooks(int count)
    {
        // Numbering starts at 1, so the i-th book carries ID "B<i>".
        for (int i = 1; i <= count; ++i)
            add({u"001 B%1"_s.arg(i), u"245 10 $a Été n° %1 $c Müller € 3"_s.arg(i)});
    }

    // The export as the cataloguer runs it, saving to fileName.
    bool exportTo(TfExportDLG &dialog, const QString &fileName)
    {
        // Both arguments, the proposed name and the filters, are ignored, and the answer is always
        // fileName.
        dialog.AskSaveFileName = [fileName](const QString &, const QString &) { return fileName; };
        dialog.show();
        return dialog.bExportClick();
    }

    // Outputs go to the current directory, which some tests list before and after an export to
    // catch stray files.
    QString absolute(const QString &name) const { return QDir::current().absoluteFilePath(name); }

    QStringList opened;
    testsupport::RecordingMessageSink sink;
};

// The field lines of each record that yaz-marcdump reads from a file.
std::vector<testsupport::MarcRecord> readBack(const QString &file, const QStringList &options)
{
    // The caller's options come before the output flag and the file name, so input format and
    // character set flags reach yaz-marcdump first; line output gives one text line per field.
    const auto dump =
        runProgram(u"yaz-marcdump"_s, options + QStringList{u"-o"_s, u"line"_s, file});
    // A failing dump is reported, but the caller still gets whatever records were parsed.
    EXPECT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    return testsupport::lineFormRecords(dump.out);
}

TEST_F(ExportDialog, IsoFilesInUtf8AndAnsiReadBackAsTheEntries)
{
    addBooks(3);
    struct Case
    {
        int format;
        QStringList yazOptions;
    } cases[] = {
        {TfExportDLG::Iso2709Utf8, {}},
        {TfExportDLG::Iso2709Ansi, {u"-f"_s, u"CP1252"_s, u"-t"_s, u"UTF-8"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        TfExportDLG dialog(main);
        dialog.show();
        dialog.SetFormatIndex(c.format);
        if (c.format == TfExportDLG::Iso2709Utf8)
            saveScreenshot(&dialog, u"export_options"_s);
        // The format's value names the file, and the comparison of out1 and out2 after the loop
        // relies on the two format values being 1 and 2.
        const QString file = absolute(u"out%1.mrc"_s.arg(c.format));
        ASSERT_TRUE(exportTo(dialog, file));
        // The ANSI file is read as CP1252 and converted to UTF-8, so both cases compare against
        // the same UTF-8 entry text.
        const auto records = readBack(file, c.yazOptions);
        ASSERT_EQ(records.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(records[i].lines,
                      rtl::SplitListText(main.search.RecordList.Objects(i)->MARC()));
        // A successful single-file export ends with the exact message "OK".
        EXPECT_EQ(sink.messages().last(), u"OK"_s);
    }
    // The two files differ only where a character takes one byte or more.
    EXPECT_NE(readFile(absolute(u"out1.mrc"_s)), readFile(absolute(u"out2.mrc"_s)));

    // What Windows-1252 lacks is written "?", and the cataloguer is told.
    add({u"001 G1"_s, u"245 10 $a Ωμέγα"_s});
    TfExportDLG dialog(main);
    dialog.show();
    dialog.SetFormatIndex(TfExportDLG::Iso2709Ansi);
    // The list now holds four entries, so the Greek record is the fourth one read back.
    ASSERT_TRUE(exportTo(dialog, absolute(u"greek.mrc"_s)));
    const auto records = readBack(absolute(u"greek.mrc"_s), cases[1].yazOptions);
    ASSERT_EQ(records.size(), 4u);
    // Each of the five Greek letters becomes one "?".
    EXPECT_EQ(records[3].lines.last(), u"245 10 $a ?????"_s);
    const QStringList messages = sink.messages();
    // The lost-characters notice comes just before the last message and starts with the number of
    // affected records.
    EXPECT_TRUE(messages.at(messages.size() - 2).startsWith(u"1 notice(s) contiennent"_s));
}

TEST_F(ExportDialog, SplitFilesHoldTheGivenNumberOfRecords)
{
    // Fixing the clock fixes the date part of the split file names checked below.
    testsupport::FixedClock clock(QDateTime(QDate(2026, 12, 15), QTime(4, 0)));
    struct Case
    {
        int entries;
        std::vector<size_t> perFile;
    } cases[] = {{2500, {1000, 1000, 500}}, {2000, {1000, 1000, 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        // Clearing the list makes the second case start again at B1.
        main.search.RecordList.Clear();
        addBooks(c.entries);
        TfExportDLG dialog(main);
        dialog.show();
        dialog.SetFormatIndex(TfExportDLG::Iso2709Utf8);
        TestAccess::Ui(dialog).cManyFiles->setChecked(true);
        // AskSaveFileName is not set here, because the split files are named by the dialog and
        // placed in the program folder.
        EXPECT_TRUE(dialog.bExportClick());
        const QStringList files = dialog.SplitFiles();
        ASSERT_EQ(size_t(files.size()), c.perFile.size());
        int first = 1;
        for (qsizetype f = 0; f < files.size(); ++f) {
            // File numbers count from 1, so the second file ends in "_2.rec".
            EXPECT_EQ(files[f], program::Folder() + u"/export_2026_12_15_%1.rec"_s.arg(f + 1));
            const auto records = readBack(files[f], {});
            ASSERT_EQ(records.size(), c.perFile[size_t(f)]);
            if (!records.empty()) {
                // first carries the running total, so in the 2500 case file 2 begins with B1001
                // and file 3 with B2001.
                EXPECT_EQ(records.front().lines.first(), u"001 B%1"_s.arg(first));
            }
            first += int(records.size());
        }
        // The split export ends with a lowercase "ok", unlike the "OK" of a single file.
        EXPECT_EQ(sink.messages().last(), u"ok"_s);
    }
}

TEST_F(ExportDialog, TheActiveRecordAloneIsWrittenWhenAsked)
{
    addBooks(3);
    // ActiveRecord 2 must select the entry with ID B2, which is Objects(1), so this index counts
    // from 1.
    main.search.ActiveRecord = 2;
    TfExportDLG dialog(main);
    dialog.show();
    dialog.SetFormatIndex(TfExportDLG::Iso2709Utf8);
    TestAccess::Ui(dialog).cActive->setChecked(true);
    ASSERT_TRUE(exportTo(dialog, absolute(u"one.mrc"_s)));
    const auto records = readBack(absolute(u"one.mrc"_s), {});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].lines.first(), u"001 B2"_s);
}

TEST_F(ExportDialog, MarcXmlWithAndWithoutPrefixIsValidAndGivesEveryRecordBack)
{
    addBooks(2);
    // The third entry has two data fields besides 001, and both must survive the XML round trip in
    // order.
    add({u"001 B3"_s, u"260    $a Boston : $b Little, $c 1999."_s, u"250    $a 5e éd."_s});
    // A hidden entry is exported too.
    main.search.RecordList.Objects(1)->visible = false;
    for (const bool prefixed : {false, true}) {
        SCOPED_TRACE(prefixed);
        opened.clear();
        TfExportDLG dialog(main);
        dialog.show();
        // Unchecked, the elements use the namespace without a prefix; checked, they carry "marc:",
        // which the raw search for "<marc:record>" below detects.
        TestAccess::Ui(dialog).cMarcHeader->setChecked(prefixed);
        const QString file = absolute(prefixed ? u"marc.xml"_s : u"plain.xml"_s);
        ASSERT_TRUE(exportTo(dialog, file));
        // The XML export opens its own file for the user once.
        EXPECT_EQ(opened, QStringList{file});
        const auto lint = runProgram(u"xmllint"_s, {u"--noout"_s, file});
        EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
        EXPECT_EQ(readFile(file).contains("<marc:record>"), prefixed);
        // Every element is in the MARC 21 slim namespace, prefixed or not.
        const auto outside =
            runProgram(u"xmllint"_s,
                       {u"--xpath"_s,
                        u"count(//*[namespace-uri()!='http://www.loc.gov/MARC21/slim'])"_s, file});
        // xmllint prints only the count, so trimming the newline leaves "0" when no element is
        // outside the namespace.
        EXPECT_EQ(outside.out.trimmed(), "0") << outside.err.toStdString();
        const auto records = readBack(file, {u"-i"_s, u"marcxml"_s});
        ASSERT_EQ(records.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            // The leader set by add must come back unchanged through the XML.
            EXPECT_EQ(records[i].leader, kLeader);
            EXPECT_EQ(records[i].lines,
                      rtl::SplitListText(main.search.RecordList.Objects(i)->MARC()));
        }
    }
}

TEST_F(ExportDialog, SourceHtmlIsXsltprocsOutputWithoutDoubledBreaks)
{
    addBooks(3);
    TfExportDLG dialog(main);
    dialog.show();
    dialog.SetSaveFormatIndex(TfExportDLG::SourceHtml);
    TestAccess::Ui(dialog).eStyleSheet->setText(dataPath(u"export/list_html.xsl"_s));
    saveScreenshot(&dialog, u"export_html"_s);
    // Saving as list.html also writes list.xml beside it, and xsltproc transforms that file below
    // to give the reference output.
    ASSERT_TRUE(exportTo(dialog, absolute(u"list.html"_s)));
    EXPECT_EQ(opened, QStringList{absolute(u"list.html"_s)});

    const auto xslt =
        runProgram(u"xsltproc"_s, {dataPath(u"export/list_html.xsl"_s), absolute(u"list.xml"_s)});
    ASSERT_EQ(xslt.exitCode, 0) << xslt.err.toStdString();
    QByteArray expected = xslt.out;
    // Without this guard, the comparison could not show that doubled breaks are removed, since the
    // replacements would change nothing.
    ASSERT_TRUE(expected.contains("<br><br>"));
    // Collapsing runs in two passes, so "a<br><br></td>" first becomes "a<br></td>" and then
    // "a</td>".
    expected.replace("<br><br>", "<br>").replace("<br></td>", "</td>");
    // The page is UTF-8 and, as the sheet does not say so, the export does.
    QByteArray html = readFile(absolute(u"list.html"_s));
    ASSERT_TRUE(html.startsWith("<meta charset=\"UTF-8\">")) << html.left(80).toStdString();
    // The charset tag is stripped so the rest can be compared byte for byte with the transformed
    // output.
    html.remove(0, qstrlen("<meta charset=\"UTF-8\">"));
    EXPECT_EQ(html, expected) << testsupport::firstDifference(html, expected);
    // A UTF-8 title checks that the page text was not re-encoded.
    EXPECT_TRUE(html.contains("Été n° 2"));
}

TEST_F(ExportDialog, SourceXmlShowsTheDocumentInTheMarcDisplay)
{
    addBooks(2);
    TfExportDLG dialog(main);
    dialog.show();
    dialog.SetSaveFormatIndex(TfExportDLG::SourceXml);
    // The prefix with a style sheet: the root declares it.
    TestAccess::Ui(dialog).cMarcHeader->setChecked(true);
    TestAccess::Ui(dialog).eStyleSheet->setText(dataPath(u"export/list_html.xsl"_s));
    const QStringList filesBefore = QDir::current().entryList(QDir::Files);
    QString shown;
    // The display is modal, so bExportClick does not return until the display closes; a 10 ms
    // timer, serviced inside that modal loop, finds the display, reads its text and closes it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        auto *display = qobject_cast<TFMarcDisplay *>(QApplication::activeModalWidget());
        // Ticks before the display opens do nothing.
        if (!display)
            return;
        // Stopping first keeps a later tick from handling a display that is already closing.
        poll.stop();
        shown = TestAccess::Ui(*display).MMarc->toPlainText();
        saveScreenshot(display, u"export_source_xml"_s);
        display->close();
    });
    poll.start(10);
    EXPECT_TRUE(dialog.bExportClick());
    EXPECT_TRUE(
        shown.contains(u"<marc:collection xmlns:marc=\"http://www.loc.gov/MARC21/slim\">"_s))
        << shown.toStdString();
    // The control field is indented by four spaces and ends with a newline, so the shown text is
    // laid out line by line.
    EXPECT_TRUE(shown.contains(u"    <marc:controlfield tag=\"001\">B2</marc:controlfield>\n"_s));
    EXPECT_TRUE(shown.contains(u"<marc:subfield code=\"c\">Müller € 3</marc:subfield>"_s));
    // The XML declaration opens the text, before the collection element.
    EXPECT_TRUE(shown.startsWith(u"<?xml"_s));
    // Nothing is written and nothing opened.
    EXPECT_TRUE(opened.isEmpty());
    // Comparing the file lists proves that showing the source leaves no file behind, not even the
    // intermediate XML.
    EXPECT_EQ(QDir::current().entryList(QDir::Files), filesBefore);
}

TEST_F(ExportDialog, BadInputIsReportedAndTheDialogIsGivenBack)
{
    addBooks(2);
    // Folders take the names of the target files, so writing there must fail.
    QDir().mkpath(absolute(u"taken.xml"_s));
    QDir().mkpath(absolute(u"taken.mrc"_s));
    struct Case
    {
        const char *name;
        int format;
        int saveFormat;
        QString sheet;
        QString file;
        QString message; // a part of the last message
        QStringList notWritten;
    } cases[] = {
        {"no style sheet",
         TfExportDLG::HtmlXml,
         TfExportDLG::SourceHtml,
         {},
         u"a.html"_s,
         u"Veuillez entrer une feuille de style"_s,
         {u"a.html"_s, u"a.xml"_s}},
        {"not XSLT",
         TfExportDLG::HtmlXml,
         TfExportDLG::SourceHtml,
         dataPath(u"export/not_xslt.xsl"_s),
         u"b.html"_s,
         u"not_xslt.xsl"_s,
         {u"b.html"_s, u"b.xml"_s}},
        {"folder in place of the XML",
         TfExportDLG::HtmlXml,
         TfExportDLG::Xml,
         {},
         u"taken.xml"_s,
         u"taken.xml"_s,
         {}},
        {"folder in place of the ISO file",
         TfExportDLG::Iso2709Utf8,
         TfExportDLG::Xml,
         {},
         u"taken.mrc"_s,
         u"Ce fichier est utilisé par le système"_s,
         {}},
        {"the program's record file",
         TfExportDLG::Iso2709Utf8,
         TfExportDLG::Xml,
         {},
         program::Folder() + u"/hlv.rec"_s,
         u"fichier de notices du programme"_s,
         {program::Folder() + u"/hlv.rec"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is set before each case and checked afterwards, so a failed export must leave
        // it as it found it.
        main.search.CheckGoogle = true;
        TfExportDLG dialog(main);
        dialog.show();
        dialog.SetFormatIndex(c.format);
        dialog.SetSaveFormatIndex(c.saveFormat);
        TestAccess::Ui(dialog).eStyleSheet->setText(c.sheet);
        // Every case must fail, and the dialog itself reports why.
        EXPECT_FALSE(exportTo(dialog, absolute(c.file)));
        ASSERT_FALSE(sink.messages().isEmpty());
        EXPECT_TRUE(sink.messages().last().contains(c.message))
            << sink.messages().last().toStdString();
        EXPECT_NE(sink.messages().last(), u"OK"_s);
        // absolute leaves an absolute path, such as the program's record file, unchanged.
        for (const QString &file : c.notWritten)
            EXPECT_FALSE(QFileInfo::exists(absolute(file))) << file.toStdString();
        // Both buttons are enabled again, so the cataloguer can retry or close after the failure.
        EXPECT_TRUE(TestAccess::Ui(dialog).BExport->isEnabled());
        EXPECT_TRUE(TestAccess::Ui(dialog).BClose->isEnabled());
        EXPECT_TRUE(main.search.CheckGoogle);
        EXPECT_TRUE(opened.isEmpty());
    }
}

TEST_F(ExportDialog, RecordsTheWriterRefusesAreCountedAndTheOthersWritten)
{
    addBooks(1);
    // The tag "24" has only two characters, which the writer refuses, while the entries on either
    // side of it must still be written.
    add({u"001 BAD"_s, u"24 10 $a No tag"_s});
    addBooks(1);
    TfExportDLG dialog(main);
    dialog.show();
    dialog.SetFormatIndex(TfExportDLG::Iso2709Utf8);
    // One refused record makes the whole export return false, even though the file is written.
    EXPECT_FALSE(exportTo(dialog, absolute(u"part.mrc"_s)));
    const QStringList messages = sink.messages();
    ASSERT_GE(messages.size(), 2);
    // The error comes next to last, followed by the count of refused records.
    EXPECT_TRUE(messages.at(messages.size() - 2).startsWith(u"Erreur:"_s));
    EXPECT_TRUE(messages.last().startsWith(u"1 notice(s)"_s)) << messages.last().toStdString();
    EXPECT_EQ(readBack(absolute(u"part.mrc"_s), {}).size(), 2u);
}

TEST_F(ExportDialog, TheTableOfContentsNestsTheRecordsUnderTheirCodes)
{
    // Rows: a first row at level 2, a jump from level 1 to 3, and a label
    // in two languages.
    testsupport::writeFile(u"toc.txt"_s, "\t050\tOrphan\n"
                                         "100\tPhilosophie / Philosophy\n"
                                         "\t\t\t130\tDeep\n"
                                         "200\tReligion\n");
    // Items sit in field 949 with their location in subfield D, and LocationMapping turns the code
    // MAG into its name in the export.
    main.search.Notice->ItemZone = u"949"_s;
    main.search.Notice->ItemLocationSubfield = u"D"_s;
    main.search.Notice->LocationMapping = QStringList{u"MAG=Magasin"_s};
    // The part of the sort key before "$" is the code looked up in the table: R1 goes under 130
    // and R2 under 100, R3's 999 is not in the table, and R4's key has no code at all.
    add({u"001 R1"_s, u"245 10 $a Deep book"_s}, u"130$deep"_s);
    add({u"001 R2"_s, u"245 10 $a Thinking"_s, u"949    $D MAG"_s}, u"100$thinking"_s);
    add({u"001 R3"_s, u"245 10 $a Lost"_s}, u"999$lost"_s);
    add({u"001 R4"_s, u"245 10 $a No key"_s}, u"nokey"_s);
    // The snapshot shows later that the location name was not written into the entry itself.
    const QString before = main.search.RecordList.Objects(1)->MARC();

    TfExportDLG dialog(main);
    dialog.show();
    TestAccess::Ui(dialog).eToc->setText(absolute(u"toc.txt"_s));
    // With cCount checked, each record gets a recno, checked below.
    TestAccess::Ui(dialog).cCount->setChecked(true);
    ASSERT_TRUE(exportTo(dialog, absolute(u"toc.xml"_s)));

    const auto query = [&](const QString &xpath) {
        const auto r = runProgram(u"xmllint"_s, {u"--xpath"_s, xpath, absolute(u"toc.xml"_s)});
        return QString::fromUtf8(r.out).trimmed();
    };
    // A leading tab puts 050 at level 2 although it is the first row, and it stays directly under
    // the collection.
    EXPECT_EQ(query(u"count(/collection/level_2)"_s), u"1"_s);
    EXPECT_EQ(query(u"string(/collection/level_2/@CallNumber)"_s), u"050"_s);
    EXPECT_EQ(query(u"string(/collection/level_1[1]/@CallNumber)"_s), u"100"_s);
    // The label is split at " / " into Value1 and Value2.
    EXPECT_EQ(query(u"string(/collection/level_1[1]/@Value1)"_s), u"Philosophie"_s);
    EXPECT_EQ(query(u"string(/collection/level_1[1]/@Value2)"_s), u"Philosophy"_s);
    // Three leading tabs give level_4 directly under 100's level_1, with no levels created in
    // between.
    EXPECT_EQ(query(u"string(/collection/level_1[1]/level_4/@CallNumber)"_s), u"130"_s);
    EXPECT_EQ(query(u"string(/collection/level_1[1]/level_4/record/datafield[@tag='245']/"
                    "subfield)"_s),
              u"Deep book"_s);
    // The location's name is in the export, not in the entry.
    EXPECT_EQ(query(u"string(/collection/level_1[1]/record/datafield[@tag='949']/"
                    "subfield[@code='7'])"_s),
              u"Magasin"_s);
    EXPECT_EQ(main.search.RecordList.Objects(1)->MARC(), before);
    EXPECT_EQ(query(u"string(/collection/level_1[1]/record/recno)"_s), u"1"_s);

    const QString errors = QString::fromUtf8(readFile(program::Folder() + u"/errors_index.txt"_s));
    // R3 is reported with its missing code 999, and R4, which has no code, with nothing before "
    // manque".
    EXPECT_TRUE(errors.contains(u"999 manque : 2\tR3"_s)) << errors.toStdString();
    EXPECT_TRUE(errors.contains(u" manque : 3\tR4"_s)) << errors.toStdString();
    // The cataloguer is told the name of the error file.
    EXPECT_TRUE(sink.messages().join(u'\n').contains(u"errors_index.txt"_s));
}

// "CDU/Dewey" nests a code under the longest code that begins it; a line
// whose code is only blanks has no prefix to look for and nests nowhere.
TEST_F(ExportDialog, CduLevelsComeFromTheCodesPrefixesAndAnEmptyCodeHasNone)
{
    testsupport::writeFile(u"toc.txt"_s, "1\tTout\n"
                                         "100\tPhilosophie\n"
                                         "   \tSans code\n"
                                         "110\tMetaphysique\n");
    add({u"001 R1"_s, u"245 10 $a Metaphysics"_s}, u"110$m"_s);
    TfExportDLG dialog(main);
    dialog.show();
    TestAccess::Ui(dialog).eToc->setText(absolute(u"toc.txt"_s));
    // cCdu turns on nesting by code prefix instead of by leading tabs.
    TestAccess::Ui(dialog).cCdu->setChecked(true);
    ASSERT_TRUE(exportTo(dialog, absolute(u"cdu.xml"_s)));
    const auto query = [&](const QString &xpath) {
        const auto r = runProgram(u"xmllint"_s, {u"--xpath"_s, xpath, absolute(u"cdu.xml"_s)});
        return QString::fromUtf8(r.out).trimmed();
    };
    // Rows in code order: the empty code first, at level 1; "100" and "110"
    // under "1", the longest code before them that begins each ("11" is none).
    EXPECT_EQ(query(u"string(/collection/level_1[1]/@CallNumber)"_s), QString());
    // A label without " / " fills a single Value attribute.
    EXPECT_EQ(query(u"string(/collection/level_1[1]/@Value)"_s), u"Sans code"_s);
    EXPECT_EQ(query(u"string(/collection/level_1[2]/@CallNumber)"_s), u"1"_s);
    // Both 100 and 110 fall under 1, and 110 does not nest under 100 because 100 does not begin
    // 110.
    EXPECT_EQ(query(u"count(/collection/level_1[2]/level_2)"_s), u"2"_s);
    EXPECT_EQ(query(u"string(/collection/level_1[2]/level_2[2]/@CallNumber)"_s), u"110"_s);
    EXPECT_EQ(query(u"string(/collection/level_1[2]/level_2[2]/record/datafield[@tag='245']/"
                    "subfield)"_s),
              u"Metaphysics"_s);
}

// "Relancer la même commande FOP" reruns the command of the format it was
// built for; another format builds its own, and the box is off for it.
TEST_F(ExportDialog, TheSameFopCommandIsOnlyForItsOwnFormat)
{
    // A FOP that writes the file named by its last argument.
    testsupport::writeFile(u"fop.sh"_s,
                           "#!/bin/sh\nfor a; do out=$a; done\necho made > \"$out\"\n");
    // The script must be executable by its owner for the export to run it as FOP.
    QFile::setPermissions(u"fop.sh"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    main.search.FopProgram = absolute(u"fop.sh"_s);
    addBooks(1);
    testsupport::writeFile(u"sheet.xsl"_s, readFile(dataPath(u"export/catalogue_fo.xsl"_s)));
    TfExportDLG dialog(main);
    dialog.show();
    TestAccess::Ui(dialog).eStyleSheet->setText(absolute(u"sheet.xsl"_s));
    TestAccess::Ui(dialog).cFopMessages->setChecked(false);
    dialog.SetSaveFormatIndex(TfExportDLG::Pdf);
    // The chosen name is the XML, and the PDF is made beside it with the same base name; the PDF
    // is the file that is opened.
    ASSERT_TRUE(exportTo(dialog, absolute(u"list.xml"_s)))
        << sink.messages().join(u'\n').toStdString();
    EXPECT_EQ(opened, QStringList{absolute(u"list.pdf"_s)});

    // Choosing PDF again, the format the command was built for, enables the box.
    dialog.SetSaveFormatIndex(TfExportDLG::Pdf);
    EXPECT_TRUE(TestAccess::Ui(dialog).cSameCommand->isEnabled());
    TestAccess::Ui(dialog).cSameCommand->setChecked(true);
    // Switching to RTF both disables and unchecks the box, so the PDF command cannot be rerun for
    // RTF.
    dialog.SetSaveFormatIndex(TfExportDLG::Rtf);
    EXPECT_FALSE(TestAccess::Ui(dialog).cSameCommand->isEnabled());
    EXPECT_FALSE(TestAccess::Ui(dialog).cSameCommand->isChecked());
    // Removing the PDF lets the last check prove that the RTF run built its own command and made
    // no PDF.
    QFile::remove(absolute(u"list.pdf"_s));
    ASSERT_TRUE(exportTo(dialog, absolute(u"list.xml"_s)))
        << sink.messages().join(u'\n').toStdString();
    // The second opened entry belongs to the RTF run.
    EXPECT_EQ(opened.value(1), absolute(u"list.rtf"_s));
    EXPECT_TRUE(QFileInfo::exists(absolute(u"list.rtf"_s)));
    EXPECT_FALSE(QFileInfo::exists(absolute(u"list.pdf"_s)));
}

TEST_F(ExportDialog, TheUnattendedRunExportsTheStyleSheetsOutputBesideIt)
{
    addBooks(2);
    testsupport::FixedClock clock(QDateTime(QDate(2026, 12, 15), QTime(4, 5)));
    QDir().mkpath(absolute(u"sheets"_s));
    QFile::copy(dataPath(u"export/list_html.xsl"_s), absolute(u"sheets/list.xsl"_s));
    TfExportDLG dialog(main);
    TAutoExport autoExport;
    autoExport.styleSheet = absolute(u"sheets/list.xsl"_s);
    // "XML" asks for the style sheet's output.
    autoExport.format = u"xml"_s;
    // RunUnattended never shows the dialog and does not open its result.
    EXPECT_TRUE(dialog.RunUnattended(autoExport));
    EXPECT_FALSE(dialog.isVisible());
    // The format "xml" maps to the style sheet's HTML output.
    EXPECT_EQ(dialog.SaveFormatIndex(), TfExportDLG::SourceHtml);
    // The output goes in the sheet's folder, named from the sheet's base name with a capital first
    // letter and the clock to the minute.
    EXPECT_EQ(dialog.OutputFile(), absolute(u"sheets/List_2026_12_15_04_05.html"_s));
    EXPECT_TRUE(readFile(dialog.OutputFile()).contains("Été n° 2"));
    EXPECT_TRUE(opened.isEmpty());

    // Runs within the same minute: each output gets a free name, which is
    // said, and the earlier ones stay.
    const QByteArray first = readFile(dialog.OutputFile());
    // A new entry makes the later outputs differ from the first one.
    add({u"001 N3"_s, u"245 10 $a Troisième"_s});
    for (const QString &expected :
         {u"sheets/List_2026_12_15_04_05_2.html"_s, u"sheets/List_2026_12_15_04_05_3.html"_s}) {
        SCOPED_TRACE(expected.toStdString());
        TfExportDLG again(main);
        const qsizetype before = sink.messages().size();
        EXPECT_TRUE(again.RunUnattended(autoExport));
        EXPECT_EQ(again.OutputFile(), absolute(expected));
        EXPECT_TRUE(readFile(again.OutputFile()).contains("Troisième"));
        const QString said = sink.messages().mid(before).join(u'|');
        // The message names the XML written beside the HTML: chopping ".html", five characters,
        // and adding ".xml" gives its path.
        EXPECT_TRUE(said.contains(absolute(expected).chopped(5) + u".xml"_s)) << said.toStdString();
    }
    // The first output is not overwritten by the later runs.
    EXPECT_EQ(readFile(absolute(u"sheets/List_2026_12_15_04_05.html"_s)), first);
}

// The save dialog opens in the user's documents folder with a name and a
// filter of the file the export makes: a PDF export asks for a ".pdf".
TEST_F(ExportDialog, TheSaveDialogProposesTheDocumentsFolderAndTheOutputsKind)
{
    addBooks(1);
    const QString documents = QDir::home().filePath(u"Documents"_s);
    QDir().mkpath(documents);
    const struct
    {
        int format;
        int saveFormat;
        QString name;
        QString filter;
    } cases[] = {
        {TfExportDLG::HtmlXml, TfExportDLG::Pdf, u"export.pdf"_s, u"File PDF (*.pdf)"_s},
        {TfExportDLG::HtmlXml, TfExportDLG::Rtf, u"export.rtf"_s, u"File RTF (*.rtf)"_s},
        {TfExportDLG::HtmlXml, TfExportDLG::SourceHtml, u"export.html"_s, u"File HTML (*.html)"_s},
        {TfExportDLG::HtmlXml, TfExportDLG::Xml, u"export.xml"_s, u"File XML (*.xml)"_s},
        {TfExportDLG::Iso2709Utf8, TfExportDLG::Xml, u"export.mrc"_s, u"File mrc (*.mrc)"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TfExportDLG dialog(main);
        dialog.show();
        dialog.SetFormatIndex(c.format);
        dialog.SetSaveFormatIndex(c.saveFormat);
        TestAccess::Ui(dialog).eStyleSheet->setText(dataPath(u"export/list_html.xsl"_s));
        QString proposed;
        QString filter;
        // Returning an empty name acts as a cancelled save dialog.
        dialog.AskSaveFileName = [&](const QString &name, const QString &filters) {
            proposed = name;
            filter = filters;
            return QString();
        };
        // A cancelled dialog writes nothing.
        EXPECT_FALSE(dialog.bExportClick());
        // The proposed path is in the documents folder, with a name whose extension follows the
        // save format, or ".mrc" for ISO.
        EXPECT_EQ(proposed, QDir(documents).filePath(c.name));
        EXPECT_TRUE(filter.startsWith(c.filter) || filter.contains(c.filter))
            << filter.toStdString();
        EXPECT_TRUE(TestAccess::Ui(dialog).BExport->isEnabled());
    }
    // No case writes anything into the documents folder.
    EXPECT_TRUE(QDir(documents).isEmpty());
}

// A first export needs no sheet of one's own: HTML takes the shipped list,
// PDF and RTF the shipped bibliography; a sheet the cataloguer chose stays
// whatever the format.
TEST_F(ExportDialog, TheShippedStyleSheetsFollowTheFormat)
{
    const QString config = QStringLiteral(HALVIK_SOURCE_DIR "/resources/config/");
    // The shipped sheets are looked up under CfgFilePath.
    main.search.CfgFilePath = config;
    TfExportDLG dialog(main);
    dialog.show();
    const struct
    {
        int saveFormat;
        QString sheet;
    } steps[] = {
        {TfExportDLG::SourceHtml, config + u"XSL/list_html.xsl"_s},
        {TfExportDLG::Pdf, config + u"XSL/bibliography_fo.xsl"_s},
        {TfExportDLG::Rtf, config + u"XSL/bibliography_fo.xsl"_s},
        {TfExportDLG::Xml, QString()},
        {TfExportDLG::SourceHtml, config + u"XSL/list_html.xsl"_s},
    };
    for (const auto &s : steps) {
        dialog.SetSaveFormatIndex(s.saveFormat);
        EXPECT_EQ(TestAccess::Ui(dialog).eStyleSheet->text(), s.sheet) << s.saveFormat;
        if (!s.sheet.isEmpty()) {
            // Each shipped sheet must exist as a file.
            EXPECT_TRUE(QFileInfo(s.sheet).isFile());
        }
    }
    TestAccess::Ui(dialog).eStyleSheet->setText(dataPath(u"export/catalogue_fo.xsl"_s));
    dialog.SetSaveFormatIndex(TfExportDLG::Pdf);
    dialog.SetSaveFormatIndex(TfExportDLG::SourceHtml);
    // A sheet the cataloguer entered survives switching to PDF and back.
    EXPECT_EQ(TestAccess::Ui(dialog).eStyleSheet->text(), dataPath(u"export/catalogue_fo.xsl"_s));
}

TEST_F(ExportDialog, TheOptionsFollowEachOther)
{
    // The sort zone "852$h" is split at "$" into the zone and the subfield code shown by the
    // dialog.
    main.search.SortZone = u"852$h"_s;
    main.search.IndexFields = {u"A_100_abcdq"_s};
    TfExportDLG dialog(main);
    dialog.show();
    EXPECT_EQ(TestAccess::Ui(dialog).eMarcZone->text(), u"852"_s);
    EXPECT_EQ(TestAccess::Ui(dialog).eSubfieldCode->text(), u"h"_s);
    EXPECT_EQ(TestAccess::Ui(dialog).MIndexFields->toPlainText(), u"A_100_abcdq"_s);
    // The cPowershell box stays hidden.
    EXPECT_FALSE(TestAccess::Ui(dialog).cPowershell->isVisible());

    // The FOP messages only for PDF and RTF.
    for (int format = TfExportDLG::Xml; format <= TfExportDLG::Rtf; ++format) {
        dialog.SetSaveFormatIndex(format);
        EXPECT_EQ(TestAccess::Ui(dialog).cFopMessages->isEnabled(),
                  format == TfExportDLG::Pdf || format == TfExportDLG::Rtf)
            << format;
        // No command has been built in this test, so the box stays disabled for every format.
        EXPECT_FALSE(TestAccess::Ui(dialog).cSameCommand->isEnabled())
            << "no command was built yet";
    }
    TestAccess::Ui(dialog).cSameCommand->setChecked(true);
    // Clicking cUSEFOP clears both the FOP messages box and the same-command box.
    TestAccess::Ui(dialog).cUSEFOP->click();
    EXPECT_FALSE(TestAccess::Ui(dialog).cFopMessages->isChecked());
    EXPECT_FALSE(TestAccess::Ui(dialog).cSameCommand->isChecked());

    // A style sheet whose folder has "indexfields.def" brings its
    // definitions when the dialog has none.
    QDir().mkpath(u"fo"_s);
    testsupport::writeFile(u"fo/indexfields.def"_s, "A_100_abcdq\r\nT_245_ahp\r\n");
    TestAccess::Ui(dialog).MIndexFields->clear();
    // The sheet need not exist, because only the def file in its folder is read.
    TestAccess::Ui(dialog).eStyleSheet->setText(absolute(u"fo/catalogue.xsl"_s));
    // The CRLF lines of the file show as newline-separated lines.
    EXPECT_EQ(TestAccess::Ui(dialog).MIndexFields->toPlainText(), u"A_100_abcdq\nT_245_ahp"_s);
    // The definitions are also stored into main.search.
    EXPECT_EQ(main.search.IndexFields, (QStringList{u"A_100_abcdq"_s, u"T_245_ahp"_s}));

    for (QWidget *page : {TestAccess::Ui(dialog).TabNodes, TestAccess::Ui(dialog).TabIndex}) {
        TestAccess::Ui(dialog).PageControl1->setCurrentWidget(page);
        saveScreenshot(&dialog, u"export_"_s + page->objectName());
    }
    // "Annuler" stops a running export and closes.
    TestAccess::Ui(dialog).W7ToolButton1->click();
    // The button sets the shared stop flag that a running export checks, then hides the dialog.
    EXPECT_TRUE(main.search.StopImport);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
