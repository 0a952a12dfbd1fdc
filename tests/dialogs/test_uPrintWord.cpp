// The Word export through its window: the documents it writes read back by
// python-docx, and converted to PDF by a real word processor (LibreOffice)
// whose text pdftotext gives.

#include "DialogTest.h"

#include "dialogs/uPrintWord.h"
#include "gui/ShellOpen.h"
#include "platform/Clock.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace dialogtest;

namespace {

// Debian's python3, which has python3-docx (another python3 may come first
// on the PATH).
const QString Python = u"/usr/bin/python3"_s;

// Each document as python-docx reads it: the header's and footer's text, the
// footer's field codes, the number of text columns, and the body in order,
// paragraphs as runs [text, bold, italic] and tables as rows of cells
// {text, fill, colour}.
constexpr char DumpScript[] = R"py(
import json, sys, docx, docx.table, docx.text.paragraph
from docx.oxml.ns import qn
def runs(p):
    return [[r.text, bool(r.bold), bool(r.italic)] for r in p.runs]
def cell(c):
    fill = c._tc.xpath('./w:tcPr/w:shd/@w:fill')
    colours = [str(r.font.color.rgb) for p in c.paragraphs for r in p.runs if r.font.color.rgb]
    return {'text': c.text, 'fill': fill[0] if fill else '', 'colour': colours[0] if colours else ''}
out = []
for path in sys.argv[1:]:
    d = docx.Document(path)
    s = d.sections[0]
    body = []
    for child in d.element.body.iterchildren():
        if child.tag == qn('w:p'):
            body.append({'p': runs(docx.text.paragraph.Paragraph(child, d))})
        elif child.tag == qn('w:tbl'):
            t = docx.table.Table(child, d)
            body.append({'table': [[cell(c) for c in r.cells] for r in t.rows],
                         'borders': sorted(set(child.xpath('./w:tblPr/w:tblBorders/*/@w:val')))})
    cols = s._sectPr.xpath('./w:cols/@w:num')
    out.append({
        'header': '\n'.join(p.text for p in s.header.paragraphs),
        'headerBold': [r.text for p in s.header.paragraphs for r in p.runs if r.bold],
        'footer': '\n'.join(p.text for p in s.footer.paragraphs),
        'fields': [t.text.strip() for t in s.footer._element.xpath('.//w:instrText')],
        'columns': int(cols[0]) if cols else 1,
        'a4': (s.page_width.cm, s.page_height.cm),
        'body': body,
    })
print(json.dumps(out))
)py";

// Runs the dump script with the system python on the given files and returns one JSON object per
// file, in argument order. A failed run records an error, and unparsable output yields an empty
// array.
QJsonArray readWithPythonDocx(const QStringList &files)
{
    const auto result = testsupport::runProgram(
        Python, QStringList{u"-c"_s, QString::fromUtf8(DumpScript)} + files);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return QJsonDocument::fromJson(result.out).array();
}

// The paragraphs' texts of a dumped body, tables as "[table]".
QStringList paragraphTexts(const QJsonObject &document)
{
    QStringList texts;
    // Each body piece is either a table, given only as a marker, or a paragraph whose text is its
    // runs' texts joined; runs "Le ", "petit" and the rest make one line.
    for (const QJsonValue &piece : document[u"body"].toArray()) {
        const QJsonObject o = piece.toObject();
        if (o.contains(u"table")) {
            texts << u"[table]"_s;
            continue;
        }
        QString text;
        for (const QJsonValue &run : o[u"p"].toArray())
            text += run.toArray().at(0).toString();
        texts << text;
    }
    return texts;
}

// Returns the runs of the first body paragraph whose joined text equals the one asked for. When no
// paragraph matches, the test fails and gets an empty array.
QJsonArray runsOf(const QJsonObject &document, const QString &paragraph)
{
    for (const QJsonValue &piece : document[u"body"].toArray()) {
        const QJsonArray runs = piece.toObject()[u"p"].toArray();
        QString text;
        for (const QJsonValue &run : runs)
            text += run.toArray().at(0).toString();
        if (text == paragraph)
            return runs;
    }
    ADD_FAILURE() << "no paragraph " << paragraph.toStdString();
    return {};
}

QList<QJsonArray> tablesOf(const QJsonObject &document)
{
    // Tables are returned in body order, each as its rows of cell objects.
    QList<QJsonArray> tables;
    for (const QJsonValue &piece : document[u"body"].toArray()) {
        if (!piece.toObject().contains(u"table"))
            continue;
        tables << piece.toObject()[u"table"].toArray();
        // Every table is drawn without borders.
        EXPECT_EQ(piece.toObject()[u"borders"].toArray(), QJsonArray{u"nil"_s});
    }
    return tables;
}

QStringList rowTexts(const QJsonArray &row)
{
    QStringList texts;
    for (const QJsonValue &cell : row)
        texts << cell.toObject()[u"text"].toString();
    return texts;
}

// A fixture that fixes the clock so the footer's date is known, and catches the desktop's open
// request in opened instead of starting an application.
class WordExport : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(9, 30, 15)));
        // The handler gets the URL the export would open, and only its local path is kept.
        SetShellOpenHandler([this](const QUrl &url) { opened << url.toLocalFile(); });
    }
    void TearDown() override
    {
        // Both are reset so that later code uses the real opener and the real clock.
        SetShellOpenHandler({});
        Clock::clearFixed();
    }

    TRecord &add(const QString &author, const QString &isbd, const QString &marc = {},
                 const QString &host = u"Site A"_s)
    {
        auto entry = std::make_unique<TRecord>();
        entry->setAuthor(author);
        entry->setISBD(isbd);
        entry->setMARC(marc);
        entry->setHostName(host);
        const int index = main.search.RecordList.AddObject(u"x"_s, std::move(entry));
        return *main.search.RecordList.Objects(index);
    }

    // Runs the export as the cataloguer does; the document it opened.
    QString exportNow()
    {
        // A new window for each export, so its fields start from their defaults. configure then
        // runs before show and the print click.
        TfPrintWord word(main);
        chooseFileIn(word, QDir::currentPath());
        configure(word);
        word.show();
        TestAccess::Ui(word).bPrint->click();
        // Exactly one opened document is expected. takeLast empties opened for the next export in
        // the same test, and an empty string comes back when nothing was opened.
        EXPECT_EQ(opened.size(), 1);
        return opened.isEmpty() ? QString() : opened.takeLast();
    }
    std::function<void(TfPrintWord &)> configure = [](TfPrintWord &) {};

    // The save dialog answers the proposed name in another folder, under a
    // name not taken there yet; the names proposed are kept.
    void chooseFileIn(TfPrintWord &word, const QString &folder)
    {
        // A proposal of "Documents/Liste Halvik.docx" becomes "folder/Liste Halvik.docx", or
        // "folder/Liste Halvik_2.docx" if that exists, then _3 and so on. Successive exports into
        // one folder therefore never overwrite each other.
        word.AskSaveFileName = [this, folder](const QString &proposed) {
            proposals << proposed;
            const QString stem = QDir(folder).filePath(QFileInfo(proposed).completeBaseName());
            QString name = stem + u".docx"_s;
            for (int n = 2; QFileInfo::exists(name); ++n)
                name = stem + u'_' + QString::number(n) + u".docx"_s;
            return name;
        };
    }
    QStringList proposals;

    // Entries as the list form's cases have them.
    void addListEntries()
    {
        add(u"Dupont, Jean"_s, u"Premier livre. - Paris, 1990"_s);
        add(u"Dupont, Jean"_s, u"Deuxième livre. - Paris, 1991"_s).visible = false;
        add(u"Dupont, Jean"_s, u"Troisième livre. - Lyon, 1992"_s);
        add(u"Martin, Paul"_s, u"Un roman. - Genève, 2001"_s);
        // The text after " *BC: " becomes an items table: a TAB separates cells, and CRLF followed
        // by "#" starts the next item, as the first test's table shows.
        add(u"Martin, Paul"_s, u"Un essai. - Bâle, 2002 *BC: 123456\tSalle A\t840 MAR\r\n"
                               "#*BC: 654321\tMagasin\t840 MAR2"_s);
        // PosTitleSort 3 covers the "Le " before the first sort word of the title; the export
        // prints it plain, then "petit" bold and italic.
        add(QString(), u"Le petit prince / Saint-Exupéry. - Paris, 1943"_s).PosTitleSort = 3;
    }

    QStringList opened;
    testsupport::RecordingMessageSink sink;
};

} // namespace

TEST_F(WordExport, TheListGroupsEntriesUnderBoldAuthorHeadings)
{
    addListEntries();
    {
        // Shown only for the screenshot, in its own scope so the window is gone before the export.
        TfPrintWord options(main);
        options.show();
        saveScreenshot(&options, u"word_options"_s);
    }
    const QString file = exportNow();
    ASSERT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(QFileInfo(file).absolutePath(), QDir::current().absolutePath());
    // The default title gives the file name, placed in the folder that chooseFileIn was given.
    EXPECT_EQ(QFileInfo(file).fileName(), u"Liste Halvik.docx"_s);
    const QJsonObject doc = readWithPythonDocx({file}).at(0).toObject();

    EXPECT_EQ(doc[u"header"].toString(), u"Liste Halvik"_s);
    EXPECT_EQ(doc[u"headerBold"].toArray(), QJsonArray{u"Liste Halvik"_s});
    const QString date = QLocale().toString(QDate(2026, 3, 4), QLocale::ShortFormat);
    // The footer's "1/1" is the shown text of the PAGE and NUMPAGES fields, whose codes are
    // checked next.
    EXPECT_EQ(doc[u"footer"].toString(), u"Halvik / "_s + date + u" 1/1"_s);
    EXPECT_EQ(doc[u"fields"].toArray(), (QJsonArray{u"PAGE"_s, u"NUMPAGES"_s}));
    EXPECT_EQ(doc[u"columns"].toInt(), 1);
    // A width of 21 cm, the width of an A4 page.
    EXPECT_NEAR(doc[u"a4"].toArray().at(0).toDouble(), 21.0, 0.01);

    // The hidden entry is exported too.
    EXPECT_EQ(paragraphTexts(doc), (QStringList{
                                       u"Dupont, Jean"_s,
                                       u"- Premier livre. - Paris, 1990"_s,
                                       u"- Deuxième livre. - Paris, 1991"_s,
                                       u"- Troisième livre. - Lyon, 1992"_s,
                                       u"Martin, Paul"_s,
                                       u"- Un roman. - Genève, 2001"_s,
                                       u"- Un essai. - Bâle, 2002"_s,
                                       u"[table]"_s,
                                       QString(),
                                       u"Le petit prince / Saint-Exupéry. - Paris, 1943"_s,
                                   }));
    // Each author heading appears once, before that author's "- " entries; the items table comes
    // right after its entry, and an empty paragraph follows it.
    for (const QString &heading : {u"Dupont, Jean"_s, u"Martin, Paul"_s})
        EXPECT_EQ(runsOf(doc, heading), (QJsonArray{QJsonArray{heading, true, false}}));
    // Without author: the article, then the first title word bold and italic.
    const QJsonArray titled = runsOf(doc, u"Le petit prince / Saint-Exupéry. - Paris, 1943"_s);
    // The runs after "petit" are not bold.
    ASSERT_GE(titled.size(), 3);
    EXPECT_EQ(titled.at(0), (QJsonArray{u"Le "_s, false, false}));
    EXPECT_EQ(titled.at(1), (QJsonArray{u"petit"_s, true, true}));
    EXPECT_FALSE(titled.at(2).toArray().at(1).toBool());

    // The items, cut at the TABs, under their italic headers.
    const QList<QJsonArray> tables = tablesOf(doc);
    ASSERT_EQ(tables.size(), 1);
    const QJsonArray items = tables.at(0);
    // One header row plus one row per item; the "BC:" label moves into the header row.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(rowTexts(items.at(0).toArray()),
              (QStringList{u"BC"_s, u"Localisation"_s, u"Classif."_s}));
    EXPECT_EQ(rowTexts(items.at(1).toArray()),
              (QStringList{u"123456"_s, u"Salle A"_s, u"840 MAR"_s}));
    EXPECT_EQ(rowTexts(items.at(2).toArray()),
              (QStringList{u"654321"_s, u"Magasin"_s, u"840 MAR2"_s}));
    // A successful export shows no message.
    EXPECT_TRUE(sink.messages().isEmpty());
}

TEST_F(WordExport, OptionsChangeTheListAsTicked)
{
    addListEntries();
    // configure holds for every exportNow call in this test and runs after each window is built.
    configure = [](TfPrintWord &word) {
        TestAccess::Ui(word).cBold->setChecked(false);
        TestAccess::Ui(word).cColumn->setChecked(true);
        TestAccess::Ui(word).cComeFrom->setChecked(true);
        TestAccess::Ui(word).etitle->setText(u"Nouveautés: mars/avril"_s);
    };
    const QString file = exportNow();
    // The title's slash and colon do not reach the file name.
    EXPECT_EQ(QFileInfo(file).fileName(), u"Nouveautés_ mars_avril.docx"_s);
    const QJsonObject doc = readWithPythonDocx({file}).at(0).toObject();
    EXPECT_EQ(doc[u"columns"].toInt(), 2);
    // The header keeps the title as typed, while the file name above has "_" in place of ":" and
    // "/".
    EXPECT_EQ(doc[u"header"].toString(), u"Nouveautés: mars/avril"_s);
    const QStringList texts = paragraphTexts(doc);
    // "Come from" appends the record's host name in parentheses to each entry.
    EXPECT_TRUE(texts.contains(u"- Premier livre. - Paris, 1990 (Site A)"_s))
        << texts.join(u'|').toStdString();
    // Without bold, the heading is plain and the untitled entry is a "- " line.
    EXPECT_EQ(runsOf(doc, u"Dupont, Jean"_s),
              (QJsonArray{QJsonArray{u"Dupont, Jean"_s, false, false}}));
    EXPECT_TRUE(texts.contains(u"- Le petit prince / Saint-Exupéry. - Paris, 1943 (Site A)"_s));
}

// In the zone order an entry starts with its record's main entry, unless its
// key marks it as kept apart ("*"): that one gets its author heading.
TEST_F(WordExport, TheZoneOrderStartsEntriesWithTheMainEntry)
{
    // ByZone makes the export lay entries out in zone order.
    main.search.SortResult = TSortType::ByZone;
    TRecord &first =
        add(QString(), u"Premier livre"_s,
            u"001 A1\r\n100 1  $a Dupont, Jean $d 1900-1980\r\n245 10 $a Premier\r\n"_s);
    first.setSort(u"Dupont"_s);
    add(QString(), u"Sans vedette"_s, u"001 A2\r\n245 10 $a Sans vedette\r\n"_s).setSort(u"Sans"_s);
    add(u"Martin, Paul"_s, u"Mis \u00e0 part"_s, u"001 A3\r\n100 1  $a Martin, Paul\r\n"_s)
        .setSort(u"*Martin"_s);
    const QJsonObject doc = readWithPythonDocx({exportNow()}).at(0).toObject();
    // The first record's 100 field gives "Dupont, Jean", without the $d dates, joined to the ISBD
    // by ". - ". The second has no 100, so it prints its ISBD alone. The third has a "*" key and
    // gets a heading and a "- " line, though it has a 100.
    EXPECT_EQ(paragraphTexts(doc),
              (QStringList{u"Dupont, Jean. - Premier livre"_s, u"Sans vedette"_s, u"Martin, Paul"_s,
                           u"- Mis \u00e0 part"_s}));
    // In the joined line only the name is bold.
    EXPECT_EQ(runsOf(doc, paragraphTexts(doc).at(0)).at(0),
              (QJsonArray{u"Dupont, Jean"_s, true, false}));
}

TEST_F(WordExport, TheMarcFormIsOneTableUnderBlackRecordRows)
{
    add(u"Dupont, Jean"_s, u"Premier livre"_s,
        u"LDR 00000nam a2200000 a 4500\r\n001 A1\r\n100 1  $a Dupont, Jean\r\n"
        "245 10 $a Premier livre\r\n\r\n999    $a VTLSSORT x\r\n"_s);
    add(QString(), u"Second"_s, u"001 B2\r\n245 00 $a Second\r\n"_s, u"Site B"_s);
    // wordAsMarcTable is read from the shared main object, so this export writes the MARC table
    // instead of the list.
    main.wordAsMarcTable = true;
    configure = [](TfPrintWord &word) { TestAccess::Ui(word).cComeFrom->setChecked(true); };
    const QJsonObject doc = readWithPythonDocx({exportNow()}).at(0).toObject();
    const QList<QJsonArray> tables = tablesOf(doc);
    ASSERT_EQ(tables.size(), 1);
    const QJsonArray rows = tables.at(0);
    QList<QStringList> texts;
    for (const QJsonValue &row : rows)
        texts << rowTexts(row.toArray());
    // Each record row is read back with the same text in all four cells, numbered from 1 and
    // followed by the host that "come from" adds.
    const QStringList first(4, u"# RECORD: 1 # (Site A)"_s);
    const QStringList second(4, u"# RECORD: 2 # (Site B)"_s);
    // Each field row holds the tag, each indicator (a blank shown as " ") and the rest. The first
    // record's empty line and its 999 field get no row.
    EXPECT_EQ(texts, (QList<QStringList>{
                         first,
                         {u"LDR"_s, u" "_s, u" "_s, u"00000nam a2200000 a 4500"_s},
                         {u"001"_s, u" "_s, u" "_s, u"A1"_s},
                         {u"100"_s, u"1"_s, u" "_s, u"$a Dupont, Jean"_s},
                         {u"245"_s, u"1"_s, u"0"_s, u"$a Premier livre"_s},
                         second,
                         {u"001"_s, u" "_s, u" "_s, u"B2"_s},
                         {u"245"_s, u"0"_s, u"0"_s, u"$a Second"_s},
                     }));
    // Rows 0 and 5 are the two record rows: black fill, white text.
    for (int row : {0, 5}) {
        const QJsonObject cell = rows.at(row).toArray().at(0).toObject();
        EXPECT_EQ(cell[u"fill"].toString(), u"000000"_s);
        EXPECT_EQ(cell[u"colour"].toString(), u"FFFFFF"_s);
    }
    // Field rows carry no fill.
    EXPECT_EQ(rows.at(2).toArray().at(0).toObject()[u"fill"].toString(), QString());
}

TEST_F(WordExport, AnEmptyListOrAnUnwritableFolderIsSaid)
{
    TfPrintWord word(main);
    // With no record, a click only reports and writes nothing.
    TestAccess::Ui(word).bPrint->click();
    EXPECT_EQ(sink.messages(), QStringList{u"Aucune notice à  exporter"_s});

    add(u"A"_s, u"B"_s);
    // The folder chosen lies inside a file: nothing can be written there.
    const QString file = QDir::current().filePath(u"plain-file"_s);
    // A plain file at this path means no folder can be created or written beneath it.
    testsupport::writeFile(file, "x");
    chooseFileIn(word, file + u"/folder"_s);
    word.show();
    // Enter in the title runs the export too.
    QTest::keyClick(TestAccess::Ui(word).etitle, Qt::Key_Return);
    ASSERT_EQ(sink.messages().size(), 2);
    EXPECT_TRUE(sink.messages().at(1).startsWith(
        u"Le document %1/folder/Liste Halvik.docx n'a pas pu être écrit : "_s.arg(file)))
        << sink.messages().at(1).toStdString();
    EXPECT_TRUE(opened.isEmpty());
    // After a failed write, the window stays open and nothing is opened.
    EXPECT_TRUE(word.isVisible());

    // A cancelled save dialog writes nothing and says nothing.
    word.AskSaveFileName = [](const QString &) { return QString(); };
    TestAccess::Ui(word).bPrint->click();
    EXPECT_EQ(sink.messages().size(), 2);
    EXPECT_TRUE(word.DocumentFile().isEmpty());
    EXPECT_TRUE(word.isVisible());
}

// The save dialog proposes a .docx named after the title in the user's
// documents folder, never over an earlier list; the document goes where the
// cataloguer chose, and a name typed without extension gets ".docx".
TEST_F(WordExport, TheDocumentIsSavedWhereTheCataloguerChooses)
{
    // HOME is saved here and restored right after the click.
    const QString home = qEnvironmentVariable("HOME");
    const QString documents = QDir::current().filePath(u"home/Documents"_s);
    QDir().mkpath(documents);
    // Pointing HOME into the current directory puts the documents folder at home/Documents, where
    // the proposal is made.
    qputenv("HOME", QDir::current().filePath(u"home"_s).toUtf8());
    add(u"A"_s, u"B"_s);
    testsupport::writeFile(documents + u"/Nouveautés: mars.docx"_s, "earlier");
    // Both the raw title and its "_" form are taken, so the proposal, built from the cleaned name,
    // moves on to "_2".
    testsupport::writeFile(documents + u"/Nouveautés_ mars.docx"_s, "earlier");
    TfPrintWord word(main);
    TestAccess::Ui(word).etitle->setText(u"Nouveautés: mars"_s);
    const QString chosen = QDir::current().filePath(u"elsewhere/liste"_s);
    QDir().mkpath(QFileInfo(chosen).path());
    // Answers with a path that has no extension.
    word.AskSaveFileName = [&](const QString &proposed) {
        proposals << proposed;
        return chosen;
    };
    word.show();
    TestAccess::Ui(word).bPrint->click();
    qputenv("HOME", home.toUtf8());
    EXPECT_EQ(proposals, QStringList{documents + u"/Nouveautés_ mars_2.docx"_s});
    // ".docx" is appended to a chosen name that lacks it.
    EXPECT_EQ(word.DocumentFile(), chosen + u".docx"_s);
    EXPECT_EQ(opened, QStringList{chosen + u".docx"_s});
    EXPECT_TRUE(QFileInfo(chosen + u".docx"_s).size() > 0);
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(u'\n').toStdString();
}

// Where the desktop has no application for Word documents, the cataloguer
// learns where the document was written; the desktop is asked through its
// own list of applications (xdg-mime), here an empty one.
TEST_F(WordExport, WithoutAnApplicationForDocxTheFolderIsSaid)
{
    if (QStandardPaths::findExecutable(u"xdg-mime"_s).isEmpty())
        GTEST_FAIL() << "xdg-mime is missing (scripts/setup-deps installs xdg-utils)";
    // With no handler, the export goes through the desktop's own opening.
    SetShellOpenHandler({});
    add(u"A"_s, u"B"_s);
    TfPrintWord word(main);
    chooseFileIn(word, QDir::currentPath());
    word.show();
    {
        // Only inside this scope the desktop lists no application, so the export writes the file
        // and reports its path instead of opening it.
        const testsupport::DesktopWithoutApplications bare(
            QDir::current().filePath(u"no-applications"_s));
        TestAccess::Ui(word).bPrint->click();
    }
    const QString written = QDir::current().filePath(u"Liste Halvik.docx"_s);
    EXPECT_TRUE(QFileInfo(written).size() > 0);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages().at(0).startsWith(
        u"Le document a été enregistré sous %1. Aucune application"_s.arg(written)))
        << sink.messages().at(0).toStdString();
    // The window closes once the document is written, even with nothing to open it.
    EXPECT_FALSE(word.isVisible());
}

// LibreOffice converts every kind of document the export writes, the one with
// markup and control characters in its records too; its PDF shows the
// header, the entries in order and the page numbers.
TEST_F(WordExport, AWordProcessorConvertsEveryDocument)
{
    if (!testsupport::haveProgram(u"soffice"_s) || !testsupport::haveProgram(u"pdftotext"_s))
        FAIL() << "soffice and pdftotext are needed (scripts/setup-deps)";
    addListEntries();
    QStringList files;
    // The exports land in one folder under distinct names from chooseFileIn, so soffice writes one
    // PDF per base name.
    files << exportNow();
    configure = [](TfPrintWord &word) {
        TestAccess::Ui(word).cColumn->setChecked(true);
        TestAccess::Ui(word).cJustify->setChecked(true);
    };
    files << exportNow();
    main.wordAsMarcTable = true;
    files << exportNow();
    main.wordAsMarcTable = false;
    // With the list emptied and the MARC form off, the fourth document is a list of one record
    // holding markup characters, a control character (U+0001) and a character outside the Basic
    // Multilingual Plane.
    main.search.RecordList.Clear();
    add(u"A < B & C"_s, u"Titre <b>&amp; \u0001fin \"cité\" \U0001F600"_s,
        u"245 10 $a A < B & \u0001C\r\n"_s);
    configure = [](TfPrintWord &word) { TestAccess::Ui(word).etitle->setText(u"<Liste> & co"_s); };
    files << exportNow();
    // Markup stays text; the control character is left out.
    const QJsonObject hostile = readWithPythonDocx({files.last()}).at(0).toObject();
    EXPECT_EQ(paragraphTexts(hostile),
              (QStringList{u"A < B & C"_s, u"- Titre <b>&amp; fin \"cité\" \U0001F600"_s}));
    EXPECT_EQ(hostile[u"header"].toString(), u"<Liste> & co"_s);

    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // A profile inside the temporary folder keeps soffice away from the user's own profile.
    const auto converted = testsupport::runProgram(
        u"soffice"_s,
        QStringList{u"-env:UserInstallation=file://"_s + out.path() + u"/profile"_s,
                    u"--headless"_s, u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, out.path()} +
            files,
        {}, 300000);
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    QStringList pdfTexts;
    for (const QString &file : files) {
        // soffice names each PDF after its document's base name, in the out folder.
        const QString pdf = out.filePath(QFileInfo(file).completeBaseName() + u".pdf"_s);
        ASSERT_TRUE(QFileInfo(pdf).isFile()) << pdf.toStdString() << converted.out.toStdString();
        const auto text = testsupport::runProgram(u"pdftotext"_s, {pdf, u"-"_s});
        ASSERT_EQ(text.exitCode, 0);
        pdfTexts << QString::fromUtf8(text.out);
    }
    // The first two documents are lists. Each text is searched from where the previous one was
    // found, so the texts must come in this order; a missing text gives -1 and fails the check,
    // and qMax keeps the position from going back.
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        const QString &text = pdfTexts.at(i);
        EXPECT_TRUE(text.startsWith(u"Liste Halvik"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(u" 1/1"_s)) << text.toStdString();
        qsizetype at = 0;
        for (const QString &entry : {u"Dupont, Jean"_s, u"Premier livre"_s, u"Deuxième livre"_s,
                                     u"Troisième livre"_s, u"Martin, Paul"_s, u"Un roman"_s,
                                     u"Un essai"_s, u"123456"_s, u"654321"_s, u"petit"_s}) {
            const qsizetype next = text.indexOf(entry, at);
            EXPECT_GE(next, at) << entry.toStdString() << " out of order in\n"
                                << text.toStdString();
            at = qMax(at, next);
        }
    }
    // The third PDF is the MARC table and the fourth is the document with markup in it.
    EXPECT_TRUE(pdfTexts.at(2).contains(u"# RECORD: 1 #"_s)) << pdfTexts.at(2).toStdString();
    EXPECT_TRUE(pdfTexts.at(3).contains(u"Titre <b>&amp; fin"_s)) << pdfTexts.at(3).toStdString();
    EXPECT_TRUE(pdfTexts.at(3).contains(u"<Liste> & co"_s));
}
