// Speed of the Word export and of the printed report of a large result list.
//
//   bench_wordexport [entries]
//
// For `entries` generated entries (default 10,000; an author heading every
// three) it prints
//  - the Word export's document written (list form, and the table form of
//    every record's seven fields) beside python-docx
//    writing the same paragraphs (header, footer, bold headings, "- "
//    entries) and saving them; python's time is taken inside the script,
//    without the interpreter's start;
//  - the report's layout in pages, the report printed to PDF, and the print
//    preview window shown with every page.
// Runs on the offscreen platform, in a folder of its own.

#include "dialogs/uPrint.h"
#include "dialogs/uPrintWord.h"
#include "search/uZ3950compo.h"

#include "WindowBench.h"
#include "support/StandInMainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// python-docx writing the entries of a file (author TAB display, a line
// each) as the export lays out its list.
constexpr char PythonDocx[] = R"py(
import sys, time, docx
from docx.shared import Pt
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')
start = time.perf_counter()
d = docx.Document()
s = d.sections[0]
h = s.header.paragraphs[0]
h.add_run('Liste Halvik').bold = True
s.footer.paragraphs[0].add_run('Halvik / 04/03/2026 1/1')
last = None
for line in lines:
    if not line:
        continue
    author, isbd = line.split('\t', 1)
    if author and author != last:
        d.add_paragraph().add_run(author).bold = True
        last = author
    d.add_paragraph('- ' + isbd)
d.save(sys.argv[2])
print('%.6f' % (time.perf_counter() - start))
)py";

template <class F>
double bestSeconds(int runs, F &&run)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    bench::UseOwnHome(home);
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;

    testsupport::StandInMainWindow main;
    main.criteria = {u"Titre (4)"_s, u"Auteur (1003)"_s, QString()};
    main.terms = {u"histoire"_s, u"Dupont"_s, QString()};
    QByteArray tsv;
    for (int i = 0; i < entries; ++i) {
        auto entry = std::make_unique<TRecord>();
        const QString author = u"Auteur%1, Prénom"_s.arg(i / 3);
        const QString isbd =
            u"Histoire numéro %1 : une étude de cas / par Prénom Auteur%2. - Paris : Éditions "
            "du Bench, %3. - 250 p. ; 24 cm. - ISBN 978-2-07-0%4-8"_s.arg(i)
                .arg(i / 3)
                .arg(1950 + i % 70)
                .arg(i % 100000, 5, 10, QChar(u'0'));
        entry->setAuthor(author);
        entry->setISBD(isbd);
        entry->setHostName(u"Bench"_s);
        entry->setMARC(
            u"001 bench%1\r\n008 010101s2001    fr            000 0 fre d\r\n"
            "020    $a 978-2-07-0%2-8\r\n100 1  $a %3\r\n245 10 $a Histoire "
            "num\u00e9ro %1 $b une \u00e9tude de cas\r\n260    $a Paris $b \u00c9ditions "
            "du Bench $c 2001\r\n300    $a 250 p. $c 24 cm\r\n"_s.arg(i)
                .arg(i % 100000, 5, 10, QChar(u'0'))
                .arg(author));
        main.search.RecordList.AddObject(u"x"_s, std::move(entry));
        tsv += (author + u'\t' + isbd + u'\n').toUtf8();
    }

    std::printf("%d entries\n", entries);
    const QString ours = QDir(home.path()).filePath(u"ours.docx"_s);
    TWordExportOptions options;
    options.title = u"Liste Halvik"_s;
    QString why;
    const double oursSeconds = bestSeconds(3, [&] {
        if (!WriteWordList(main.search.RecordList, main.search.SortResult, options, ours, &why))
            std::fprintf(stderr, "export failed: %s\n", qPrintable(why));
    });

    const QString input = QDir(home.path()).filePath(u"entries.tsv"_s);
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(tsv) != tsv.size())
        return 1;
    file.close();
    double theirs = 1e9;
    for (int i = 0; i < 3; ++i) {
        QProcess python;
        python.start(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(PythonDocx), input,
                                             QDir(home.path()).filePath(u"theirs.docx"_s)});
        if (!python.waitForFinished(-1) || python.exitCode() != 0) {
            std::fprintf(stderr, "python-docx failed: %s\n",
                         python.readAllStandardError().constData());
            break;
        }
        theirs = std::min(theirs, python.readAllStandardOutput().trimmed().toDouble());
    }
    std::printf("Word export (list)      %8.3f s, %7.1f KB | python-docx %8.3f s, %7.1f KB | "
                "time %.2f\n",
                oursSeconds, QFileInfo(ours).size() / 1024.0, theirs,
                QFileInfo(QDir(home.path()).filePath(u"theirs.docx"_s)).size() / 1024.0,
                oursSeconds / theirs);
    options.marcTable = true;
    std::printf("Word export (MARC form) %8.3f s\n", bestSeconds(1, [&] {
                    WriteWordList(main.search.RecordList, main.search.SortResult, options, ours);
                }));

    TfPrint report(main);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report.PreviewDialog().printer()->pageLayout());
    qsizetype pages = 0;
    const double layout = bestSeconds(3, [&] { pages = report.Layout(printer).size(); });
    std::printf("report laid out          %8.3f s, %lld pages\n", layout, qlonglong(pages));
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir(home.path()).filePath(u"report.pdf"_s));
    std::printf("report printed to PDF    %8.3f s\n",
                bestSeconds(1, [&] { report.Print(printer); }));
    QPrintPreviewDialog &preview = report.PreviewDialog();
    const double shown = bestSeconds(1, [&] {
        preview.show();
        QApplication::processEvents();
    });
    const auto *view = preview.findChild<QPrintPreviewWidget *>();
    std::printf("print preview shown      %8.3f s, %d pages\n", shown,
                view ? view->pageCount() : 0);
    preview.close();
    return 0;
}
