// Speed of the record filter (facets) and of the sort window's "Nouveau tri"
// over a large result list, beside GNU sort -f of the same keys.
//
//   bench_resultfilter [entries]        (default 100,000)
//
// The entries are generated records added as a search adds them, sorted by
// author. Facets: the tree rebuilt with the facet lists filled, beside the
// same rebuild without facets; a choice applied (part of an author and a
// text the records must hold) and everything shown again, each with the tree
// rebuilt. "Nouveau tri": the list keyed again by title and put in order,
// alone and with the tree rebuilt, beside GNU sort -f of the keys it made.
// Runs on the offscreen platform, in a folder of its own.

#include "dialogs/uFilter.h"
#include "dialogs/uFilterRecord.h"
#include "mainwindow/Halvik.h"
#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uResultPage.h"
#include "platform/RtlText.h"
#include "search/uZ3950compo.h"

#include "GeneratedRecords.h"
#include "GnuSort.h"
#include "WindowBench.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The main window the benchmark made.
TfMain *fMain = nullptr;

double timedMs(const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

int visibleCount(const TZ3950 &z)
{
    int n = 0;
    for (int i = 0; i < z.RecordList.Count(); ++i)
        n += z.RecordList.Objects(i)->visible ? 1 : 0;
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    bench::UseOwnHome(home);
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;

    std::unique_ptr<TfMain> program = halvik::CreateForms();
    fMain = program.get();
    TZ3950 &z = *fMain->Z3950;
    z.Clear();
    z.DisplayOptions.insert(TZones::oTitle);
    z.DisplayOptions.insert(TZones::oAuthor);
    std::mt19937 random(5);
    const double filled = timedMs([&] {
        for (int i = 0; i < count; ++i) {
            QStringList lines =
                QString::fromUtf8(bench::GeneratedRecord(i, random, bench::LatinWords, "x"))
                    .split(u'\n', Qt::SkipEmptyParts);
            lines.removeFirst();
            z.AddRecordToDisplayList(rtl::ListText(lines), {}, u"00000nam a2200000 i 4500"_s, i);
        }
    });
    std::printf("%d entries added as a search adds them: %.0f ms\n\n", z.RecordList.Count(),
                filled);

    const double plain = timedMs([] { fMain->ResultTree->ShowGrid(); });
    fMain->ResultPage->findChild<QCheckBox *>(u"cFilterResult"_s)->setChecked(true);
    const double withFacets = timedMs([] { fMain->ResultTree->ShowGrid(); });
    const QString author =
        TestAccess::Ui(*fMain->fFilterRecord).CFAuthor->itemText(1).section(u' ', 0, 0);
    TestAccess::Ui(*fMain->fFilterRecord).CFAuthor->setEditText(author);
    TestAccess::Ui(*fMain->fFilterRecord).eRecContain->setText(u"zurich"_s);
    const double applied = timedMs([] { fMain->fFilterRecord->bApplyClick(false); });
    const int shown = visibleCount(z);
    const double all = timedMs([] { fMain->fFilterRecord->bEmptyClick(); });
    std::printf("facets                                   ms\n");
    std::printf("  tree rebuilt without facets       %8.0f\n", plain);
    std::printf("  tree rebuilt, facet lists filled  %8.0f  (%d authors)\n", withFacets,
                TestAccess::Ui(*fMain->fFilterRecord).CFAuthor->count());
    std::printf("  author \"%s\" + text \"zurich\"  %8.0f  (%d shown)\n",
                author.toUtf8().constData(), applied, shown);
    std::printf("  everything shown again            %8.0f  (%d shown)\n\n", all, visibleCount(z));

    fMain->ResultPage->findChild<QCheckBox *>(u"cFilterResult"_s)->setChecked(false);
    z.SortResult = TSortType::byTitle;
    const double sorted = timedMs([&] { z.SortListAgain(); });
    const qint64 gnu = bench::GnuSortMs(z.RecordList.Lines());
    fMain->fFilter->SetSortIndex(int(TSortType::byAuthor));
    fMain->fFilter->show();
    const double newSort = timedMs([] { fMain->fFilter->BNewSortClick(); });
    std::printf("Nouveau tri of %d entries                ms\n", z.RecordList.Count());
    std::printf("  keyed again by title and sorted   %8.0f\n", sorted);
    std::printf("  the button (by author, tree too)  %8.0f\n", newSort);
    std::printf("  GNU sort -f of the title keys     %8lld\n", qlonglong(gnu));
    std::printf("  times GNU sort -f: %.1f\n", gnu > 0 ? sorted / double(gnu) : 0.0);
    program.reset();
    return 0;
}
