// Speed of the result tree and the record panels: ShowGrid over a result list
// of generated entries, grouped under their authors, and the selection of an
// entry in the large tree, beside plain Qt widgets doing the same display
// work.
//
//   bench_resulttree [small] [large]
//
// For `small` (default 10,000: a search of 20 sites x 500 records) and
// `large` (default 100,000) entries, about one author for every four
// entries, it prints the time of ShowGrid (the tree rebuilt, the first entry
// made current and its panels filled) and of the tree then painted, and
// beside them the time of filling a QStandardItemModel with the texts the
// tree shows and painting a QTreeView of it. A paint is the second one: the
// first also lays out the window, which has never been shown.
//
// Then, in the large tree, a cataloguer's selections (an entry, another, the
// first again, three steps forward and two back with the navigation
// buttons), each timed from the click until the panels are filled: on the
// list page, and with the record page shown (each selection also converted
// and shown as HTML). Beside them, the same clicks in the plain QTreeView
// with the record's text put in a QPlainTextEdit and its fields in a
// QTableWidget. The entries' records are generated ones of 10 to 35 fields.
// Runs on the offscreen platform, in a folder of its own.

#include "mainwindow/ResultTree.h"
#include "mainwindow/CurrentRecord.h"
#include "mainwindow/Halvik.h"
#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "platform/ClientDataSet.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "search/uZ3950compo.h"

#include "GeneratedRecords.h"
#include "WindowBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// The main window the benchmark made.
TfMain *fMain = nullptr;

// Title words of the generated entries.
const QStringList kWords = {
    u"jardin"_s, u"Stadt"_s, u"mémoires"_s, u"river"_s,  u"Lieder"_s, u"sonates"_s,
    u"voyage"_s, u"Berge"_s, u"histoire"_s, u"north"_s,  u"Träume"_s, u"étoiles"_s,
    u"lac"_s,    u"Nacht"_s, u"poèmes"_s,   u"winter"_s, u"Brücke"_s, u"île"_s,
};
const QStringList kLeaders = {u"00000nam a2200000 i 4500"_s, u"00000ncm a2200000 i 4500"_s,
                              u"00000njm a2200000 i 4500"_s, u"00000nas a2200000 i 4500"_s};
// The site of every entry; its profile is the demonstration one.
const QString kSite = u"DEMO"_s;

QString words(QRandomGenerator &random, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(kWords[random.bounded(int(kWords.size()))]);
    return out.join(u' ');
}

// The fields of a generated record as an entry holds them: lines joined by
// CR LF, without the leader line.
QString marcText(int number, std::mt19937 &random)
{
    const QByteArray record = bench::GeneratedRecord(number, random, bench::LatinWords, "x");
    QStringList lines = QString::fromUtf8(record).split(u'\n', Qt::SkipEmptyParts);
    lines.removeFirst();
    return rtl::ListText(lines);
}

// Entries as a search leaves them: sorted by author, one author for every
// four entries, a short display of one to two lines of text.
void fill(TZ3950 &z, int count)
{
    QRandomGenerator random(7);
    std::mt19937 records(11);
    z.Clear();
    const int authors = std::max(1, count / 4);
    for (int i = 0; i < count; ++i) {
        auto entry = std::make_unique<TRecord>();
        const int a = random.bounded(authors);
        entry->setAuthor(a % 10 == 0 ? QString() : u"Author%1, %2"_s.arg(a).arg(words(random, 1)));
        const QString title = words(random, 3 + random.bounded(20));
        entry->setISBD(title + u" / "_s + entry->Author() +
                       u". - Zürich : Verlag, 2001. - 200 p."_s);
        entry->setLeader(kLeaders[random.bounded(int(kLeaders.size()))]);
        const QString marc = marcText(i, records);
        entry->setMARC(marc);
        // As a search gives it: the first 020 $a.
        entry->setISBN(GetZoneValue(rtl::SplitListText(marc), u"020"_s, u"a"_s).value);
        entry->setHostName(kSite);
        entry->setSort(entry->Author() + u'$' + title);
        const QString key = entry->Sort();
        z.RecordList.AddObject(key, std::move(entry));
    }
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The time this thread has run.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double paint(QWidget *widget)
{
    widget->grab();
    QElapsedTimer timer;
    timer.start();
    widget->grab();
    return msSince(timer);
}

// The same tree as QStandardItems holding the texts that the tree shows;
// each item keeps the position of its entry.
double standardModel(TZ3950 &z, QTreeView &view, double &painted)
{
    QElapsedTimer timer;
    timer.start();
    auto *model = new QStandardItemModel(&view);
    QHash<QString, QStandardItem *> groups;
    QStandardItem *root = model->invisibleRootItem();
    for (int i = 0; i < z.RecordList.Count(); ++i) {
        const TRecord &entry = *z.RecordList.Objects(i);
        auto *item = new QStandardItem(TResultTreeModel::NodeText(entry, 0));
        item->setData(i);
        if (entry.Author().isEmpty()) {
            root->appendRow(item);
            continue;
        }
        QStandardItem *&group = groups[entry.Author()];
        if (!group) {
            group = new QStandardItem;
            root->appendRow(group);
        }
        group->appendRow(item);
    }
    for (auto g = groups.begin(); g != groups.end(); ++g) {
        TRecord heading;
        heading.setAuthor(g.key());
        (*g)->setText(TResultTreeModel::NodeText(heading, (*g)->rowCount()));
    }
    QAbstractItemModel *before = view.model();
    view.setModel(model);
    if (before && before->parent() == &view)
        delete before;
    const double built = double(timer.nsecsElapsed()) / 1e6;
    painted = paint(&view);
    return built;
}

// The leaves of a tree in tree order.
QList<QModelIndex> leaves(const QAbstractItemModel &model, const QModelIndex &parent = {})
{
    QList<QModelIndex> out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex node = model.index(row, 0, parent);
        if (model.rowCount(node) > 0)
            out += leaves(model, node);
        else
            out << node;
    }
    return out;
}

struct Figures
{
    double median = 0;
    double worst = 0;
};

Figures figuresOf(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), times.last()};
}

// A cataloguer's clicks in the program's tree: two entries far apart, the
// first again, then the navigation buttons.
Figures selections(const QList<QModelIndex> &nodes)
{
    TResultTreeView *tree = &fMain->ResultPage->Tree();
    QList<double> times;
    const auto timed = [&](const auto &step) {
        QElapsedTimer timer;
        timer.start();
        step();
        times << msSince(timer);
    };
    const QModelIndex a = nodes.at(nodes.size() / 2);
    const QModelIndex b = nodes.at(nodes.size() * 9 / 10);
    for (const QModelIndex &node : {a, b, a})
        timed([&] { tree->setCurrentIndex(node); });
    for (const bool forward : {true, true, true, false, false})
        timed([&] { fMain->CurrentRecord->BNavClick(forward); });
    return figuresOf(times);
}

// The same clicks in a plain view, with the display work the panels do.
Figures plainSelections(TZ3950 &z, QTreeView &view)
{
    QPlainTextEdit text;
    QTableWidget grid(0, 5);
    text.resize(500, 400);
    grid.resize(500, 400);
    QObject::connect(view.selectionModel(), &QItemSelectionModel::currentChanged, &view,
                     [&](const QModelIndex &node) {
                         const TRecord *entry = z.GetRecord(node.data(Qt::UserRole + 1).toInt());
                         if (!entry)
                             return;
                         const QStringList lines = rtl::SplitListText(entry->MARC());
                         text.setPlainText(lines.join(u'\n'));
                         grid.setRowCount(int(lines.size()) + 1);
                         for (int i = 0; i < lines.size(); ++i) {
                             const QString &line = lines.at(i);
                             grid.setItem(i + 1, 1, new QTableWidgetItem(line.left(3)));
                             grid.setItem(i + 1, 4, new QTableWidgetItem(line.mid(4)));
                         }
                     });
    const QList<QModelIndex> nodes = leaves(*view.model());
    QList<double> times;
    const qsizetype middle = nodes.size() / 2;
    for (const qsizetype at : {middle, nodes.size() * 9 / 10, middle, middle + 1, middle + 2,
                               middle + 3, middle + 2, middle + 1}) {
        QElapsedTimer timer;
        timer.start();
        view.setCurrentIndex(nodes.at(at));
        times << msSince(timer);
    }
    return figuresOf(times);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    bench::UseOwnHome(home);
    QApplication app(argc, argv);
    const int small = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 100000;

    std::unique_ptr<TfMain> program = halvik::CreateForms();
    fMain = program.get();
    fMain->resize(1150, 780);
    TZ3950 &z = *fMain->Z3950;
    z.DisplayOptions.insert(TZones::oAuthor);
    z.Notice->CfgTable()->LoadFromFile(QStringLiteral(HALVIK_SOURCE_DIR) +
                                       u"/resources/config/cfgDEMO.xml"_s);
    QTreeView reference;
    reference.setHeaderHidden(true);
    reference.setUniformRowHeights(true);
    reference.resize(fMain->ResultPage->Tree().size());

    std::printf("%9s  %12s %8s %10s  %18s %10s\n", "entries", "ShowGrid ms", "CPU ms", "paint ms",
                "QStandardItem ms", "paint ms");
    for (const int count : {small, large}) {
        fill(z, count);
        // The best of three, and the thread's own time: the machine may be
        // shared.
        double shown = 1e9;
        double cpu = 1e9;
        for (int round = 0; round < 3; ++round) {
            const double cpuBefore = threadCpuMs();
            QElapsedTimer timer;
            timer.start();
            fMain->ResultTree->ShowGrid();
            shown = std::min(shown, msSince(timer));
            cpu = std::min(cpu, threadCpuMs() - cpuBefore);
        }
        const double shownPaint = paint(&fMain->ResultPage->Tree());
        double referencePaint = 0;
        const double reference_ms = standardModel(z, reference, referencePaint);
        std::printf("%9d  %12.1f %8.1f %10.1f  %18.1f %10.1f\n", count, shown, cpu, shownPaint,
                    reference_ms, referencePaint);
        std::fflush(stdout);
    }

    // The large tree is the current one.
    const QList<QModelIndex> nodes = leaves(*fMain->ResultTree->TTWModel());
    const Figures listPage = selections(nodes);
    fMain->ui.PControl->setCurrentWidget(fMain->RecordPage);
    const Figures recordPage = selections(nodes);
    const Figures plain = plainSelections(z, reference);
    std::printf("\nselecting an entry among %d, ms        median   worst\n", large);
    std::printf("  list page                             %7.2f %7.2f\n", listPage.median,
                listPage.worst);
    std::printf("  record page (converted, HTML)         %7.2f %7.2f\n", recordPage.median,
                recordPage.worst);
    std::printf("  QTreeView + QPlainTextEdit + grid     %7.2f %7.2f\n", plain.median, plain.worst);
    program.reset();
    return 0;
}
