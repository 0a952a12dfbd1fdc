/*
 * Turns the main window's result list into a .docx file through a document writer, and lets the
 * cataloguer pick the options and the file. The dialog collects the options, proposes a free file
 * name and calls WriteWordList, which builds one TWordList for the call. TWordList sets the page
 * columns, the header and the footer, then walks the entries in list order and saves. Each entry
 * becomes either list paragraphs, with an optional item table, or rows of one MARC table. A
 * paragraph is opened only when its first text arrives, so format changes made after a break still
 * apply to it. After a successful save the file is opened with the desktop's application.
 */
#include "dialogs/uPrintWord.h"

#include "dialogs/IMainWindow.h"
#include "gui/LanguageDispatcher.h"
#include "gui/ProductName.h"
#include "gui/ShellOpen.h"
#include "handover/KeyRoutines.h"
#include "platform/Clock.h"
#include "platform/DocxWriter.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "search/SearchEnums.h"
#include "search/uZ3950compo_recordlist.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

using docx::TDocxWriter;

// The body font and size, handed to the writer when it is built.
const QString FontName = u"Arial Unicode MS"_s;
constexpr int BodyPoints = 10;
// Space that "opens up" a paragraph, in points.
constexpr int OpenUp = 12;
// The second column and the spacing before it.
constexpr double SecondColumnCm = 7.38;
constexpr double ColumnSpacingCm = 1.25;

// Builds a run format from its parts; a size of 0 and an empty colour are passed on as they are,
// for the writer to read.
docx::TRunFormat runFormat(bool bold, bool italic = false, int points = 0,
                           const QString &colour = {})
{
    docx::TRunFormat format;
    format.bold = bold;
    format.italic = italic;
    format.points = points;
    format.colour = colour;
    return format;
}

// This dialog's texts in the active language, looked up by id under the window name "TfPrintWord".
QString text(const QString &id)
{
    return TLanguageDispatcher::Instance().Text(u"TfPrintWord"_s, id);
}

// The list written as a word processor would have typed it: paragraphs get
// the format current when their first text comes, so that spacing set
// between a line break and the next text applies to the new paragraph.
class TWordList
{
public:
    // Holds only references: the list, the order and the options must outlive the writer, which
    // WriteWordList ensures by building it for a single call.
    TWordList(const TRecordList &results, TSortType order, const TWordExportOptions &options)
        : m_results(results)
        , m_order(order)
        , m_options(options)
        , m_doc(FontName, BodyPoints)
    {}

    bool Write(const QString &fileName, QString *why);

private:
    void writeHeaderAndFooter();
    void writeEntry(const TRecord &entry, int number, bool last);
    void WriteItemTable(const QString &items);
    void WriteMarcRecord(const TRecord &entry, int number);

    // Every run goes through here. A pending paragraph is opened with the format m_paragraph has
    // at this moment, so spacing set since the last break applies to the text now typed.
    void type(QStringView text, const docx::TRunFormat &format = {})
    {
        if (m_paragraphPending) {
            m_doc.Paragraph(m_paragraph);
            m_paragraphPending = false;
        }
        m_doc.Run(text, format);
    }
    // A paragraph mark: the paragraph is ended, even empty.
    // Cells close up, whatever the list's paragraphs do around them, and
    // their lines may part.
    docx::TParagraphFormat cellFormat() const
    {
        // Only the list's alignment is carried into table cells; spacing and keepLines stay at
        // their defaults.
        docx::TParagraphFormat format;
        format.alignment = m_paragraph.alignment;
        return format;
    }
    // When one is still pending, nothing was typed into it, and it is written out empty. Called
    // twice in a row, this therefore leaves an empty paragraph between the two.
    void newParagraph()
    {
        if (m_paragraphPending)
            m_doc.Paragraph(m_paragraph);
        m_paragraphPending = true;
    }

    const TRecordList &m_results;
    const TSortType m_order;
    const TWordExportOptions &m_options;
    TDocxWriter m_doc;
    // The format the next paragraph will get; writeEntry changes its spacing between headings and
    // entries.
    docx::TParagraphFormat m_paragraph;
    // True from the start, so the first text typed opens the body's first paragraph.
    bool m_paragraphPending = true;
    // The author heading written last, so that consecutive entries of one author share one
    // heading.
    QString m_lastHeading;
};

// The header paragraph carries a bottom rule and is written even without a title. The footer is
// right-aligned with a top rule and reads the product name, today's date in the locale's short
// format, then page and page count as fields the word processor fills. The body is selected again
// last, so later runs land in it.
void TWordList::writeHeaderAndFooter()
{
    const docx::TRunFormat small = runFormat(false, false, 8);
    m_doc.Select(TDocxWriter::TPart::Header);
    m_doc.Paragraph({.border = docx::TBorder::Bottom, .points = 8});
    if (!m_options.title.isEmpty())
        m_doc.Run(m_options.title, runFormat(true, false, 12));

    m_doc.Select(TDocxWriter::TPart::Footer);
    m_doc.Paragraph(
        {.alignment = docx::TAlignment::Right, .border = docx::TBorder::Top, .points = 8});
    const QString date = QLocale().toString(Clock::now().date(), QLocale::ShortFormat);
    m_doc.Run(ProductName + u" / "_s + date + u' ', small);
    m_doc.Field(docx::TField::Page, small);
    m_doc.Run(u"/", small);
    m_doc.Field(docx::TField::NumPages, small);
    m_doc.Select(TDocxWriter::TPart::Body);
}

bool TWordList::Write(const QString &fileName, QString *why)
{
    // Two columns only for the list form; the MARC table always spans the page.
    if (m_options.twoColumns && !m_options.marcTable)
        m_doc.SetTwoColumns(docx::TwipsOfCentimetres(SecondColumnCm),
                            docx::TwipsOfCentimetres(ColumnSpacingCm));
    writeHeaderAndFooter();
    // Set before the first entry, so every list paragraph is justified or left-aligned and has
    // keepLines set.
    m_paragraph.alignment = m_options.justify ? docx::TAlignment::Justify : docx::TAlignment::Left;
    m_paragraph.keepLines = true;
    // The MARC form is one table for the whole list: a wide first column, two narrow ones for the
    // indicators, and the rest of the text width for the data, widths in the writer's units.
    if (m_options.marcTable)
        m_doc.BeginTable({567, 340, 340, TDocxWriter::TextWidth() - 567 - 2 * 340});
    const int count = m_results.Count();
    // Every entry, the hidden ones too: the list is printed whole.
    for (int i = 0; i < count; ++i) {
        // An empty slot is skipped, but the running number stays the position in the list.
        if (const TRecord *entry = m_results.Objects(i))
            writeEntry(*entry, i + 1, i == count - 1);
    }
    if (m_options.marcTable)
        m_doc.EndTable();
    // Save gives its own reason for a failure through why.
    return m_doc.Save(fileName, why);
}

void TWordList::writeEntry(const TRecord &entry, int number, bool last)
{
    if (m_options.marcTable) {
        WriteMarcRecord(entry, number);
        return;
    }
    // The ISBD text is split at its first "*BC:". What follows becomes the item table, what
    // precedes it the entry's text, and both are trimmed.
    QString t = entry.ISBD();
    QString items;
    if (const qsizetype at = t.indexOf(u"*BC:"); at >= 0) {
        items = rtl::Trim(t.mid(at));
        t = rtl::Trim(t.left(at));
    }
    const QString author = entry.Author();
    bool headingDone = false;
    // In zone order, unless the sort key starts with "*", the main entry 100 $a opens the entry's
    // own paragraph, followed by ". - ". No separate heading is written then, even when 100 $a is
    // empty.
    if (m_order == TSortType::ByZone && !entry.Sort().startsWith(u'*')) {
        const QString mainEntry = GetZoneValue(entry.Lines(), u"100"_s, u"a"_s).value;
        if (!mainEntry.isEmpty()) {
            type(mainEntry, runFormat(m_options.bold));
            type(u". - ");
        }
        headingDone = true;
    }
    // A new author gets a heading paragraph. In one column the heading opens up by OpenUp, and the
    // text after it gets no space, so it sits under its heading; in two columns the spacing is
    // left alone. Example: two entries by X give the heading once, then both texts, the second
    // opening up 12 points from the first.
    if (!headingDone && !author.isEmpty() && author != m_lastHeading) {
        if (!m_options.twoColumns)
            m_paragraph.spaceBefore = OpenUp;
        type(author, runFormat(m_options.bold));
        newParagraph();
        if (!m_options.twoColumns)
            m_paragraph.spaceBefore = 0;
        m_lastHeading = author;
    }
    if (m_options.comeFrom)
        t += u" ("_s + entry.HostName() + u')';
    // With no author and bold on, the part before PosTitleSort is plain and the first title word
    // bold italic. "The cat sat" with PosTitleSort 4 gives "The ", then "cat" in bold italic, then
    // " sat".
    if (author.isEmpty() && m_options.bold) {
        // The initial article, then the first word of the title.
        const QString article = rtl::Trim(t.left(entry.PosTitleSort));
        if (!article.isEmpty())
            type(article + u' ');
        const QString rest = t.mid(entry.PosTitleSort);
        const qsizetype blank = rest.indexOf(u' ');
        const QString word = blank < 0 ? rest : rest.left(blank);
        type(word, runFormat(true, true));
        type(u" ");
        if (blank >= 0)
            type(QStringView(rest).mid(blank + 1));
    } else {
        // Otherwise the whole text follows a dash.
        type(u"- "_s + t);
    }
    if (!items.isEmpty())
        WriteItemTable(items);
    // Between entries a new paragraph opens with OpenUp space; nothing follows the last one, so
    // the document does not end on an empty paragraph.
    if (!last) {
        newParagraph();
        m_paragraph.spaceBefore = OpenUp;
    }
}

void TWordList::WriteItemTable(const QString &items)
{
    // The marks are removed before splitting, so "*BC: 123\tA1\tX" becomes "123\tA1\tX".
    QString plain = items;
    for (const QString &mark : {u"#"_s, u"*BC: "_s, u"*Local.: "_s, u"*Classif.: "_s})
        plain.remove(mark);
    // The table must follow a finished paragraph; a pending one is written out empty first.
    if (m_paragraphPending)
        newParagraph();
    const int width =
        m_options.twoColumns ? docx::TwipsOfCentimetres(SecondColumnCm) : TDocxWriter::TextWidth();
    // A quarter, a half and the rest of the width. Example: 4185 gives 1046, 2092 and 1047, so the
    // integer divisions lose nothing.
    m_doc.BeginTable({width / 4, width / 2, width - width / 4 - width / 2});
    const docx::TParagraphFormat cell = cellFormat();
    m_doc.Row();
    // A first row of italic column titles.
    for (const QString &header : {u"BC"_s, u"Localisation"_s, u"Classif."_s}) {
        m_doc.Cell();
        m_doc.Paragraph(cell);
        m_doc.Run(header, runFormat(false, true));
    }
    for (const QString &line : rtl::SplitListText(plain)) {
        // Blank lines give no row.
        if (rtl::Trim(line).isEmpty())
            continue;
        m_doc.Row();
        // The text up to each TAB fills the next cell; the last takes the rest.
        const qsizetype first = line.indexOf(u'\t');
        const qsizetype second = first < 0 ? -1 : line.indexOf(u'\t', first + 1);
        const QStringView view(line);
        // Example: "1\t2" gives "1", "2" and an empty third cell, "1\t2\t3\t4" gives "1", "2" and
        // "3\t4", and a line without TAB fills only the first cell.
        const QStringView parts[3] = {
            first < 0 ? view : view.left(first),
            first < 0    ? QStringView()
            : second < 0 ? view.mid(first + 1)
                         : view.mid(first + 1, second - first - 1),
            second < 0 ? QStringView() : view.mid(second + 1),
        };
        for (QStringView part : parts) {
            m_doc.Cell();
            m_doc.Paragraph(cell);
            m_doc.Run(part);
        }
    }
    m_doc.EndTable();
    // The list goes on after the table.
    m_paragraphPending = true;
}

void TWordList::WriteMarcRecord(const TRecord &entry, int number)
{
    const docx::TParagraphFormat cell = cellFormat();
    // Each record opens with a black row across all four columns, its text white, holding the
    // record's number and, if asked, its host.
    QString header = u"# RECORD: "_s + QString::number(number) + u" #"_s;
    if (m_options.comeFrom)
        header += u" ("_s + entry.HostName() + u')';
    m_doc.Row();
    m_doc.Cell({.shading = u"000000"_s, .span = 4});
    m_doc.Paragraph(cell);
    m_doc.Run(header, runFormat(false, false, 0, u"FFFFFF"_s));
    for (QString line : entry.Lines()) {
        if (line.contains(u"VTLSSORT") || rtl::Trim(line).isEmpty())
            continue;
        // The indicator cells read positions 4 and 5, which control fields and the leader lack.
        // Three blanks are inserted after their tag unless position 5 is already blank. Example:
        // "001 12345" becomes "001    12345", giving cells "001", " ", " " and "12345".
        const QString tag = line.left(3);
        // Control fields (and the leader) show empty indicators.
        if ((tag < u"009"_s || tag == u"LDR"_s) && rtl::CharAt(line, 5) != u' ')
            line.insert(3, u"   "_s);
        m_doc.Row();
        const QStringView view(line);
        // The cells are tag, first indicator, second indicator and everything from position 7 on.
        // Example: "245 10 $aTitle" gives "245", "1", "0" and "$aTitle".
        for (QStringView part : {view.left(3), view.mid(4, 1), view.mid(5, 1), view.mid(7)}) {
            m_doc.Cell();
            m_doc.Paragraph(cell);
            m_doc.Run(part);
        }
    }
}

// Only characters a file name may hold on any desktop; the title comes from
// the user.
QString fileNameOfTitle(const QString &title)
{
    // Example: "Nouveautés: 2/3" gives "Nouveautés_ 2_3"; letters of any script stay. The result
    // is trimmed and cut at 80 characters, and an empty one falls back to the product name.
    QString name;
    for (const QChar c : title)
        name += c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' ? c : u'_';
    name = rtl::Trim(name).left(80);
    return name.isEmpty() ? ProductName : name;
}

} // namespace

bool WriteWordList(const TRecordList &results, TSortType order, const TWordExportOptions &options,
                   const QString &fileName, QString *why)
{
    // One writer per call; it holds only references, which are valid for the call.
    return TWordList(results, order, options).Write(fileName, why);
}

TfPrintWord::TfPrintWord(IMainWindow &mainWindow, QWidget *parent)
    : QDialog(parent)
    , fMainWindow(mainWindow)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, u"TfPrintWord"_s);
    // Enter in the title runs the export just as the button does.
    connect(ui.bPrint, &QPushButton::clicked, this, &TfPrintWord::bPrintClick);
    connect(ui.etitle, &QLineEdit::returnPressed, this, &TfPrintWord::bPrintClick);
    // BitBtn2 only closes the dialog, without exporting.
    connect(ui.BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // The default save dialog, limited to .docx files; tests replace it.
    AskSaveFileName = [this](const QString &proposed) {
        return QFileDialog::getSaveFileName(this, windowTitle(), proposed, u"Word (*.docx)"_s);
    };
}

QString TfPrintWord::proposedDocumentFile() const
{
    // The trimmed title becomes a file name in the documents folder. Example: if "Liste.docx"
    // exists, "Liste_2.docx", then "Liste_3.docx" and so on are tried until one is free.
    const QString stem =
        QDir(GetMyDocumentsFolder()).filePath(fileNameOfTitle(rtl::Trim(ui.etitle->text())));
    QString name = stem + u".docx"_s;
    // An earlier list of the same title is not proposed for overwriting.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stem + u'_' + QString::number(n) + u".docx"_s;
    return name;
}

void TfPrintWord::bPrintClick()
{
    const TRecordList &results = fMainWindow.Results();
    // An empty list gives only a message; no file dialog opens.
    if (results.IsEmpty()) {
        ShowMessage(text(u"IDS_0"_s));
        return;
    }
    TWordExportOptions options;
    options.bold = ui.cBold->isChecked();
    options.justify = ui.cJustify->isChecked();
    options.twoColumns = ui.cColumn->isChecked();
    options.comeFrom = ui.cComeFrom->isChecked();
    // The MARC form is chosen in the main window, not in this dialog.
    options.marcTable = fMainWindow.WordAsMarcTable();
    options.title = ui.etitle->text();
    QString fileName = AskSaveFileName(proposedDocumentFile());
    // Cancelling the save dialog ends the export without a message.
    if (fileName.isEmpty())
        return;
    // The extension is added only when missing, compared in any case, so "a.DOCX" is kept as it
    // is.
    if (!fileName.endsWith(u".docx"_s, Qt::CaseInsensitive))
        fileName += u".docx"_s;
    QString why;
    // The wait cursor covers only the writing and is restored before any message.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written =
        WriteWordList(results, fMainWindow.ListSettings().SortResult, options, fileName, &why);
    QApplication::restoreOverrideCursor();
    // On failure the dialog stays open, and the message gets the file name and the writer's
    // reason.
    if (!written) {
        ShowMessage(text(u"IDS_3"_s).arg(fileName, why));
        return;
    }
    // Recorded only once the file is written.
    m_documentFile = fileName;
    // The document is there in any case; without an application for it
    // the cataloguer learns where, to open it by hand.
    if (!ShellOpen(QUrl::fromLocalFile(fileName)))
        ShowMessage(text(u"IDS_2"_s).arg(QDir::toNativeSeparators(fileName)));
    accept();
}
