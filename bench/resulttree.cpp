// Speed of the result tree: ShowGrid over a result list of generated entries,
// grouped under their authors, beside a plain QStandardItemModel holding the
// same texts in the same tree.
//
//   bench_resulttree [small] [large]
//
// For `small` (default 10,000) and `large` (default 100,000) entries, about
// one author for every four entries, it prints the time of ShowGrid (the
// tree rebuilt, the first entry made current and its panels filled) and of
// the tree then painted once, and beside them the time of filling a
// QStandardItemModel with the texts the tree shows and painting a QTreeView
// of it. Group nodes are found through a hash, so ten times the entries take
// about ten times the time. Runs on the offscreen platform, in a folder of
// its own.

#include "mainwindow/ResultTree.h"
#include "mainwindow/Halvik.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uResultPage.h"
#include "search/uZ3950compo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Title words of the generated entries.
const QStringList kWords = {
    u"jardin"_s, u"Stadt"_s, u"mémoires"_s, u"river"_s,  u"Lieder"_s, u"sonates"_s,
    u"voyage"_s, u"Berge"_s, u"histoire"_s, u"north"_s,  u"Träume"_s, u"étoiles"_s,
    u"lac"_s,    u"Nacht"_s, u"poèmes"_s,   u"winter"_s, u"Brücke"_s, u"île"_s,
};
const QStringList kLeaders = {u"00000nam a2200000 i 4500"_s, u"00000ncm a2200000 i 4500"_s,
                              u"00000njm a2200000 i 4500"_s, u"00000nas a2200000 i 4500"_s};

QString words(QRandomGenerator &random, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(kWords[random.bounded(int(kWords.size()))]);
    return out.join(u' ');
}

// Entries as a search leaves them: sorted by author, one author for every
// four entries, a short display of one to two lines of text.
void fill(TZ3950 &z, int count)
{
    QRandomGenerator random(7);
    z.Clear();
    const int authors = std::max(1, count / 4);
    for (int i = 0; i < count; ++i) {
        auto entry = std::make_unique<TRecord>();
        const int a = random.bounded(authors);
        entry->Author = a % 10 == 0 ? QString() : u"Author%1, %2"_s.arg(a).arg(words(random, 1));
        const QString title = words(random, 3 + random.bounded(20));
        entry->ISBD = title + u" / "_s + entry->Author + u". - Zürich : Verlag, 2001. - 200 p."_s;
        entry->Leader = kLeaders[random.bounded(int(kLeaders.size()))];
        entry->MARC = CompactText(u"001 gen%1\r\n245 10 $a %2\r\n"_s.arg(i).arg(title));
        entry->HostName = u"BENCH"_s;
        entry->Sort = entry->Author + u'$' + title;
        const QString key = entry->Sort;
        z.RecordList.AddObject(key, std::move(entry));
    }
}

double paint(QWidget *widget)
{
    QElapsedTimer timer;
    timer.start();
    widget->grab();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The same tree as QStandardItems holding the texts that the tree shows.
double standardModel(TZ3950 &z, QTreeView &view, double &painted)
{
    QElapsedTimer timer;
    timer.start();
    auto *model = new QStandardItemModel(&view);
    QHash<QString, QStandardItem *> groups;
    QStandardItem *root = model->invisibleRootItem();
    for (int i = 0; i < z.RecordList.Count(); ++i) {
        const TRecord &entry = *z.RecordList.Objects(i);
        TMyRec data;
        data.ISBD = entry.ISBD;
        auto *item = new QStandardItem(TResultTreeModel::NodeText(data, 0));
        if (entry.Author.isEmpty()) {
            root->appendRow(item);
            continue;
        }
        QStandardItem *&group = groups[entry.Author];
        if (!group) {
            group = new QStandardItem;
            root->appendRow(group);
        }
        group->appendRow(item);
    }
    for (auto g = groups.begin(); g != groups.end(); ++g) {
        TMyRec data;
        data.Author = g.key();
        (*g)->setText(TResultTreeModel::NodeText(data, (*g)->rowCount()));
    }
    QAbstractItemModel *before = view.model();
    view.setModel(model);
    if (before && before->parent() == &view)
        delete before;
    const double built = double(timer.nsecsElapsed()) / 1e6;
    painted = paint(&view);
    return built;
}

} // namespace

int main(int argc, char **argv)
{
    // Nothing of the user's is read or written.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("HALVIK_HOME", home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int small = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 100000;

    halvik::CreateForms();
    fMain->resize(1150, 780);
    TZ3950 &z = *fMain->Z3950;
    z.DisplayOptions.insert(TZones::oAuthor);
    QTreeView reference;
    reference.setHeaderHidden(true);
    reference.setUniformRowHeights(true);
    reference.resize(fMain->ResultPage->ui.TTW->size());

    std::printf("%9s  %12s %10s  %18s %10s\n", "entries", "ShowGrid ms", "paint ms",
                "QStandardItem ms", "paint ms");
    for (const int count : {small, large}) {
        fill(z, count);
        QElapsedTimer timer;
        timer.start();
        fMain->ShowGrid();
        const double shown = double(timer.nsecsElapsed()) / 1e6;
        const double shownPaint = paint(fMain->ResultPage->ui.TTW);
        double referencePaint = 0;
        const double reference_ms = standardModel(z, reference, referencePaint);
        std::printf("%9d  %12.1f %10.1f  %18.1f %10.1f\n", count, shown, shownPaint, reference_ms,
                    referencePaint);
        std::fflush(stdout);
    }
    halvik::DestroyForms();
    return 0;
}
