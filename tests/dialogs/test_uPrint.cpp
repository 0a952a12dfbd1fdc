// The printed report of the result list: printed to PDF through the same
// painting as the preview, and read back by pdftotext.

#include "DialogTest.h"

#include "dialogs/uPrint.h"
#include "platform/Clock.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QLocale>
#include <QPrintPreviewWidget>

using namespace Qt::StringLiterals;
using namespace dialogtest;

namespace {

// A fixture with three search criteria, each paired with a term at the same index; the tests add
// records to the search's list and report through TfPrint.
class PrintReport : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        main.criteria = {u"Titre (4)"_s, u"Auteur (1003)"_s, u"Sujet (21)"_s};
        main.terms = {u"prince"_s, u"Saint-Exupéry"_s, u"aviation"_s};
    }

    TRecord &add(const QString &author, const QString &isbd)
    {
        // The record is moved into the list, which keeps it, and the returned reference points
        // into the list so a test can still change the record, as with visible.
        auto entry = std::make_unique<TRecord>();
        entry->setAuthor(author);
        entry->setISBD(isbd);
        const int index = main.search.RecordList.AddObject(u"x"_s, std::move(entry));
        return *main.search.RecordList.Objects(index);
    }

    // The report printed to a PDF file, as pdftotext reads it (pages end with
    // a form feed).
    QString printedText(TfPrint &report)
    {
        // All PDFs are written into the current directory under this one name.
        const QString pdf = QDir::current().filePath(u"report.pdf"_s);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // Using the preview printer's page layout gives the PDF the same page size and margins as
        // the preview, so its pages break where the preview's do.
        printer.setPageLayout(report.PreviewDialog().printer()->pageLayout());
        report.Print(printer);
        // The "-" argument makes pdftotext write to standard output, which is read here as UTF-8.
        const auto text = testsupport::runProgram(u"pdftotext"_s, {pdf, u"-"_s});
        EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
        return QString::fromUtf8(text.out);
    }
};

QString longDisplay()
{
    QStringList lines;
    // Numbers are padded to three digits, so no line's text is contained in another's ("ligne 001"
    // against "ligne 010"), and each line can be counted exactly once.
    for (int i = 1; i <= 300; ++i)
        lines << u"ligne %1 de la longue notice"_s.arg(i, 3, 10, QChar(u'0'));
    return lines.join(u"\r\n"_s);
}

} // namespace

TEST_F(PrintReport, PrintsEveryEntryNumberedUnderTheCriteria)
{
    // FAIL ends the test here when pdftotext is missing.
    if (!testsupport::haveProgram(u"pdftotext"_s))
        FAIL() << "pdftotext is needed (scripts/setup-deps)";
    add(u"Saint-Exupéry, Antoine de"_s, u"Le petit prince. - Paris, 1943"_s);
    // The second record is hidden from the list but still counts in nbRec.
    add(QString(), u"Vol de nuit. - Paris, 1931"_s).visible = false;
    add(u"Saint-Exupéry, Antoine de"_s, longDisplay());
    add(QString(), u"Terre des hommes. - Paris, 1939"_s);

    TfPrint report(main);
    const QString text = printedText(report);
    // Only the first two criteria appear: the third one has a term, but the expected title leaves
    // it out.
    const QString title = u"Titre (4)=\"prince\" - Auteur (1003)=\"Saint-Exupéry\""_s;
    EXPECT_EQ(report.Title(), title);
    EXPECT_TRUE(text.contains(title)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Sujet"_s));
    EXPECT_FALSE(text.contains(u"aviation"_s));
    // The hidden entry is printed too.
    EXPECT_TRUE(text.contains(u"Vol de nuit. - Paris, 1931"_s));
    EXPECT_TRUE(text.contains(u"Terre des hommes. - Paris, 1939"_s));
    const QStringList lines = text.split(u'\n');
    // Each entry number is printed on a line of its own; four records give 1 to 4 and no 5.
    for (const QString &number : {u"1"_s, u"2"_s, u"3"_s, u"4"_s})
        EXPECT_TRUE(lines.contains(number)) << number.toStdString();
    EXPECT_FALSE(lines.contains(u"5"_s));
    // The long entry goes on over several columns and pages, every line once.
    for (int i = 1; i <= 300; ++i) {
        const QString line = u"ligne %1 de la longue notice"_s.arg(i, 3, 10, QChar(u'0'));
        EXPECT_EQ(text.count(line), 1) << line.toStdString();
    }
    // pdftotext ends every page with a form feed, so their count is the page count.
    const qsizetype pages = text.count(u'\f');
    EXPECT_GE(pages, 2);
    // Header and footer on every page, the last too.
    EXPECT_EQ(text.count(title), pages);
    // The program's name is expected once per page, in the footer.
    EXPECT_EQ(text.count(u"Halvik"_s), pages);
    EXPECT_TRUE(text.contains(u"Page "_s + QString::number(pages)));
    EXPECT_EQ(report.nbRec, 4);
}

TEST_F(PrintReport, ATitleNamesOnlyTheCriteriaWithATermElseTheListsSize)
{
    add(QString(), u"Vol de nuit. - Paris, 1931"_s);
    add(QString(), u"Terre des hommes. - Paris, 1939"_s);
    const struct
    {
        std::array<QString, 3> terms;
        QString title;
    } cases[] = {
        {{u"prince"_s, QString(), u"aviation"_s}, u"Titre (4)=\"prince\""_s},
        {{QString(), u"Saint-Exupéry"_s, QString()}, u"Auteur (1003)=\"Saint-Exupéry\""_s},
        // An imported list: no term at all.
        {{QString(), QString(), u"aviation"_s}, u"2 notice(s)"_s},
    };
    for (const auto &c : cases) {
        // The terms are replaced whole for each case. With only the third term set, no criterion
        // is named, and the title falls back to the record count, 2.
        main.terms = c.terms;
        TfPrint report(main);
        // QRepBeforePrint is enough to compute the title; nothing is printed.
        report.QRepBeforePrint();
        EXPECT_EQ(report.Title(), c.title);
    }
}

TEST_F(PrintReport, AnEmptyListGivesTheHeaderAndFooterOnly)
{
    if (!testsupport::haveProgram(u"pdftotext"_s))
        FAIL() << "pdftotext is needed (scripts/setup-deps)";
    main.terms = {u"rien"_s, QString(), u"aviation"_s};
    const QDateTime moment(QDate(2026, 3, 4), QTime(9, 30, 15));
    // The clock is fixed so that the time printed in the footer is known. It is cleared right
    // after printing, before any check runs.
    Clock::setFixed(moment);
    TfPrint report(main);
    const QString text = printedText(report);
    Clock::clearFixed();
    EXPECT_EQ(report.Title(), u"Titre (4)=\"rien\""_s);
    EXPECT_EQ(text.count(u'\f'), 1);
    // The title, "Page 1", the program's name and the time of printing;
    // nothing else.
    QString rest = text.simplified();
    // Each expected piece is removed from the whitespace-collapsed text. Collapsing again
    // afterwards, anything left is text that the empty report should not have.
    for (const QString &piece : {u"Titre (4)=\"rien\""_s, u"Page 1"_s, u"Halvik"_s,
                                 QLocale().toString(moment, QLocale::ShortFormat)}) {
        EXPECT_TRUE(rest.contains(piece))
            << piece.toStdString() << " not in " << text.toStdString();
        rest.remove(piece);
    }
    EXPECT_EQ(rest.simplified(), QString()) << text.toStdString();
}

TEST_F(PrintReport, AnEntryTallerThanAColumnContinuesInTheNext)
{
    add(QString(), u"Court"_s);
    add(QString(), longDisplay());
    add(QString(), u"Après"_s);
    TfPrint report(main);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report.PreviewDialog().printer()->pageLayout());
    // Layout gives pages and bands without painting, so their positions can be checked directly.
    const QList<TfPrint::Page> pages = report.Layout(printer);
    QList<TfPrint::Band> bands;
    for (const TfPrint::Page &page : pages)
        bands += page.bands;
    // The long entry starts below the first, in the same column, and its
    // pieces follow each other column after column.
    ASSERT_GE(bands.size(), 4);
    EXPECT_EQ(bands.first().number, 1);
    EXPECT_EQ(bands.at(1).number, 2);
    EXPECT_EQ(bands.at(1).column, 0);
    EXPECT_GT(bands.at(1).top, 0);
    int line = 0;
    for (qsizetype i = 1; i + 1 < bands.size(); ++i) {
        EXPECT_EQ(bands.at(i).number, 2);
        EXPECT_EQ(bands.at(i).firstLine, line);
        EXPECT_GT(bands.at(i).lineCount, 0);
        line += bands.at(i).lineCount;
        if (i > 1) {
            EXPECT_EQ(bands.at(i).top, 0);
            EXPECT_NE(bands.at(i).column, bands.at(i - 1).column);
        }
    }
    EXPECT_EQ(line, 300);
    EXPECT_EQ(bands.last().number, 3);
}

TEST_F(PrintReport, ThePreviewShowsTheReport)
{
    // Every fifth entry from the first (1, 6, 11 and so on up to 36) has an author.
    for (int i = 1; i <= 40; ++i)
        add(i % 5 == 1 ? u"Auteur %1"_s.arg(i) : QString(),
            u"Titre numéro %1. - Paris, 2001"_s.arg(i));
    TfPrint report(main);
    QPrintPreviewDialog &preview = report.PreviewDialog();
    EXPECT_EQ(preview.windowTitle(), u"Impression"_s);
    preview.resize(900, 1000);
    preview.show();
    auto *view = preview.findChild<QPrintPreviewWidget *>();
    ASSERT_NE(view, nullptr);
    // The preview renders its pages asynchronously, so the test waits until it has some before
    // counting them.
    EXPECT_TRUE(testsupport::waitUntil([&] { return view->pageCount() > 0; }));
    EXPECT_EQ(view->pageCount(), 1);
    EXPECT_EQ(view->zoomMode(), QPrintPreviewWidget::FitInView);
    EXPECT_EQ(report.nbRec, 40);
    saveScreenshot(&preview, u"print_preview"_s);
    preview.close();
}
