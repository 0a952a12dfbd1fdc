// The record a cataloguer selects is the record that came in, whichever way
// it came and however often the selection moved: records made by
// yaz-marcdump, served by a Zebra catalogue on 127.0.0.1 over Z39.50 (usmarc)
// and SRU (MARCXML), and imported from the same ISO 2709 file. After each
// click, navigation button and go-to, the list page's record text and field
// grid, the leader, and the record page's MARC text are compared with what
// YAZ's own tools read of the same records: zoomsh of the Z39.50 answer,
// yaz-marcdump of the SRU answer and of the file.

#include "MainWindowTest.h"
#include "SearchWindow.h"

#include "mainwindow/CurrentRecord.h"
#include "support/CatalogueServers.h"
#include "support/MarcRecords.h"

#include <QHash>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace guitest;
using namespace searchtest;
using namespace testsupport;

namespace {

// Plain ASCII and precomposed accents; a heading shared by two records, so
// that the tree has a group; an 008 of its 40 characters.
const QByteArray kRecords = "00000nam a2200000 a 4500\n"
                            "001 RW0001\n"
                            "008 991231s1999    sz            000 0 fre d\n"
                            "020    $a 9782070368228\n"
                            "100 1  $a Corvaz, Nils\n"
                            "245 10 $a Le jardin des étoiles : $b roman / $c Nils Corvaz\n"
                            "260    $a Genève : $b Éditions du Lac, $c 1999\n"
                            "650  0 $a Jardins $x Histoire\n"
                            "\n"
                            "00000nam a2200000 a 4500\n"
                            "001 RW0002\n"
                            "008 050101s2005    fr            000 0 fre d\n"
                            "100 1  $a Corvaz, Nils\n"
                            "245 13 $a La ville et le jardin\n"
                            "260    $a Paris : $b Gallimard, $c 2005\n"
                            "500    $a Édition revue et corrigée\n"
                            "\n"
                            "00000ncm a2200000 a 4500\n"
                            "001 RW0003\n"
                            "008 100101s2010    gw            000 0 ger d\n"
                            "100 1  $a Müller, Jürgen\n"
                            "245 10 $a Sonaten für den Garten : $b Jardin musical\n"
                            "260    $a München : $b Bärenreiter, $c 2010\n"
                            "\n"
                            "00000nam a2200000 a 4500\n"
                            "001 RW0004\n"
                            "008 120101s2012    fr            000 0 fre d\n"
                            "245 00 $a Jardin d'hiver : $b anthologie\n"
                            "260    $a Lyon : $b Presses du Rhône, $c 2012\n"
                            "650  0 $a Poésie française $y 20e siècle\n"
                            "\n"
                            "00000nas a2200000 a 4500\n"
                            "001 RW0005\n"
                            "008 150101c20159999fr qr p       0   a0fre d\n"
                            "110 2  $a Société d'horticulture de Genève\n"
                            "245 10 $a Bulletin du jardin\n"
                            "260    $a Genève : $b La Société, $c 2015-\n"
                            "\n"
                            // Decomposed accents; a local field before the
                            // others and added entries out of alphabetical
                            // order, as catalogues send them.
                            "00000nam a2200000 a 4500\n"
                            "001 RW0006\n"
                            "008 200101s2020    sz            000 0 fre d\n"
                            "906    $a local\n"
                            "010    $a 2020012345\n"
                            "100 1  $a Corvaz, Mae\xCC\x88lle, $d 1904-\n"
                            "245 10 $a Le jardin des e\xCC\x81toiles\n"
                            "700 1  $a Salvade\xCC\x81, Thai\xCC\x88s\n"
                            "700 1  $a Aubert, Jean\n"
                            "\n";

using Held = QHash<QString, MarcRecord>;

// Records in the line form by their first line (the 001).
Held byId(const std::vector<MarcRecord> &records)
{
    Held held;
    for (const MarcRecord &r : records)
        held.insert(r.lines.value(0), canonicalRecord(r));
    return held;
}

// The records of a title search as zoomsh shows the server's usmarc answer.
Held zoomshRecords(int port, const QString &title)
{
    const ProgramResult r =
        runProgram(u"zoomsh"_s, {u"connect tcp:127.0.0.1:%1/Default"_s.arg(port),
                                 u"set preferredRecordSyntax usmarc"_s,
                                 u"search @attr 1=4 "_s + title, u"show 0 100"_s, u"quit"_s});
    return byId(zoomshShownRecords(r.out));
}

// The records of an SRU answer as yaz-marcdump reads them.
Held sruRecords(const QString &url)
{
    QTemporaryDir dir;
    const QString answer = dir.filePath(u"answer.xml"_s);
    writeFile(answer, runProgram(u"yaz-url"_s, {url}).out);
    return byId(lineFormRecords(
        runProgram(u"yaz-marcdump"_s, {u"-i"_s, u"marcxml"_s, u"-o"_s, u"line"_s, answer}).out));
}

// A field line as the grid holds it, put together again.
QString gridLine(const TResultPage &list, int row)
{
    const auto cell = [&](int column) {
        const QTableWidgetItem *item = PageWidget<QTableWidget>(&list, u"SG"_s)->item(row, column);
        return item ? item->text() : QString();
    };
    const QString tag = cell(1);
    return tag > u"008"_s ? tag + u' ' + cell(2) + cell(3) + u' ' + cell(4) : tag + u' ' + cell(4);
}

} // namespace

class ReceivedRecords : public ProgramSuite<ReceivedRecords>
{
protected:
    static void SetUpTestSuite()
    {
        for (const QString &program : {u"zoomsh"_s, u"yaz-url"_s}) {
            if (!haveProgram(program)) {
                s_why = program + u" is not installed (package yaz)"_s;
                return;
            }
        }
        s_iso2709 = makeMarcRecords(kRecords, u"utf8"_s, &s_why);
        if (s_iso2709.isEmpty())
            return;
        s_server = new ZebraServer;
        if (!s_server->start(s_iso2709, u"utf-8"_s, &s_why)) {
            delete std::exchange(s_server, nullptr);
            return;
        }
        LayOutProgramFolder(
            {{u"ZEBRA"_s, s_server->port()},
             {u"ZEBRA-XML"_s, s_server->port(), u"Default"_s, u"1"_s, {}, {}, u"XML"_s},
             {u"ZEBRA-SRU"_s,
              0,
              {},
              u"5"_s,
              sruUrl(u"@QUERY@"_s, u"@MAXREC@"_s, u"@STARTPOS@"_s),
              u"4=dc.title"_s}});
        StartProgram();
    }
    static void TearDownTestSuite()
    {
        StopProgram();
        delete std::exchange(s_server, nullptr);
    }

    // The site's address with its placeholders, or the oracle's with values.
    static QString sruUrl(const QString &query, const QString &maximum, const QString &start)
    {
        return s_server->baseUrl() + u"Default?version=1.1&operation=searchRetrieve&query="_s +
               query + u"&maximumRecords="_s + maximum + u"&startRecord="_s + start +
               u"&recordSchema=marcxml"_s;
    }

    void SetUp() override
    {
        ProgramSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ClearPage();
        fMain->ui.PControl->setCurrentWidget(fMain->SearchPage);
    }

    // The title word in the search page, the site ticked, the search
    // launched and handed over.
    static void search(const QString &site)
    {
        Tick({site});
        Page().eSearchString1->setText(u"jardin"_s);
        Page().cCrit1->setCurrentIndex(Page().cCrit1->findText(u"Titre (4)"_s));
        ASSERT_TRUE(Launch());
        EXPECT_TRUE(s_program->TakeMessages().isEmpty());
    }

    // The file's records imported as the import window does, through the
    // record display.
    static void importFile()
    {
        TZ3950 &z = *fMain->Z3950;
        z.Clear();
        z.Charset = TCharset::UTF8;
        z.LoadFromISO2709WithNoCount(s_iso2709, 0);
    }

    static TResultTreeModel *model() { return fMain->ResultTree->TTWModel(); }
    static TResultTreeView *tree()
    {
        return PageWidget<TResultTreeView>(fMain->ResultPage, u"TTW"_s);
    }
    static TResultPage &list() { return *fMain->ResultPage; }
    static Ui::TRecordPage &record() { return TestAccess::Ui(*fMain->RecordPage); }

    static QList<QModelIndex> leaves()
    {
        QList<QModelIndex> nodes;
        for (QModelIndex n = model()->FirstNode(); n.isValid(); n = model()->NextNode(n))
            if (model()->rowCount(n) == 0)
                nodes << n;
        return nodes;
    }

    // The lines whose tag is among those of other.
    static QStringList withTagsOf(const QStringList &lines, const QStringList &other)
    {
        QSet<QString> tags;
        for (const QString &line : other)
            tags.insert(line.left(3));
        QStringList kept;
        for (const QString &line : lines)
            if (tags.contains(line.left(3)))
                kept << line;
        return kept;
    }

    // The current entry and the panels show, and the list keeps, the record
    // as the oracle has it; the record page too when it is shown.
    static void expectShownAsHeld(const QString &step)
    {
        SCOPED_TRACE(step.toStdString());
        const QModelIndex node = tree()->currentIndex();
        ASSERT_TRUE(node.isValid());
        const TRecord *entry = model()->Entry(node);
        ASSERT_TRUE(entry);
        const QStringList lines = entry->Lines();
        ASSERT_FALSE(lines.isEmpty());
        const QString id = lines.first();
        SCOPED_TRACE(id.toStdString());
        ASSERT_TRUE(s_held.contains(id));
        const MarcRecord &held = s_held.value(id);
        s_seen.insert(id);

        EXPECT_EQ(lines, held.lines);
        EXPECT_EQ(entry->Leader(), held.leader);
        EXPECT_EQ(fMain->Z3950->ActiveRecord, model()->Data(node)->Index);
        EXPECT_EQ(PageWidget<QPlainTextEdit>(&list(), u"MResultRec"_s)->toPlainText().split(u'\n'),
                  held.lines);
        EXPECT_EQ(record().LLeader->text(), held.leader);
        ASSERT_EQ(PageWidget<QTableWidget>(&list(), u"SG"_s)->rowCount(), held.lines.size() + 1);
        QStringList grid;
        for (int row = 1; row <= held.lines.size(); ++row)
            grid << gridLine(list(), row);
        EXPECT_EQ(grid, held.lines);
        // The record page shows the record converted by the site's rules,
        // which may drop or add fields: the fields both have come in the
        // same order with the same text.
        if (fMain->ui.PControl->currentWidget() == fMain->RecordPage) {
            const QStringList converted = record().MemoX->toPlainText().split(u'\n');
            EXPECT_EQ(withTagsOf(converted, held.lines), withTagsOf(held.lines, converted));
        }
    }

    // A cataloguer's way through the results: clicks on two entries and
    // back, the record page with the navigation buttons and a go-to, and
    // the list again.
    static void walk(const Held &held)
    {
        s_held = held;
        ASSERT_EQ(s_held.size(), 6);
        s_seen.clear();
        const QList<QModelIndex> nodes = leaves();
        ASSERT_EQ(nodes.size(), s_held.size());
        ASSERT_LT(model()->rowCount(), nodes.size()) << "a group for the shared heading";
        expectShownAsHeld(u"first shown"_s);
        for (const QModelIndex &node : {nodes.first(), nodes.last(), nodes.first()}) {
            tree()->setCurrentIndex(node);
            expectShownAsHeld(u"click"_s);
        }
        fMain->aSelectNoticeExecute();
        ASSERT_EQ(fMain->ui.PControl->currentWidget(), fMain->RecordPage);
        expectShownAsHeld(u"selected"_s);
        for (int i = 0; i < nodes.size(); ++i) {
            fMain->CurrentRecord->BNavClick(true);
            expectShownAsHeld(u"forward"_s);
        }
        fMain->CurrentRecord->BNavClick(false);
        expectShownAsHeld(u"back"_s);
        fMain->CurrentRecord->GoToRecord(u"2"_s);
        expectShownAsHeld(u"go to 2"_s);
        fMain->ui.PControl->setCurrentWidget(fMain->ResultPage);
        tree()->setCurrentIndex(nodes.at(2));
        expectShownAsHeld(u"click on the list again"_s);
        EXPECT_EQ(s_seen.size(), s_held.size());
    }

    static inline QByteArray s_iso2709;
    static inline Held s_held;
    static inline QSet<QString> s_seen;
    static inline ZebraServer *s_server = nullptr;
};

TEST_F(ReceivedRecords, ByZ3950)
{
    search(u"ZEBRA"_s);
    walk(zoomshRecords(s_server->port(), u"jardin"_s));
}

TEST_F(ReceivedRecords, BySru)
{
    search(u"ZEBRA-SRU"_s);
    walk(sruRecords(sruUrl(u"dc.title=jardin"_s, u"20"_s, u"1"_s)));
}

TEST_F(ReceivedRecords, ByZ3950InXml)
{
    search(u"ZEBRA-XML"_s);
    walk(zoomshRecords(s_server->port(), u"jardin"_s));
}

TEST_F(ReceivedRecords, ByFileImport)
{
    importFile();
    fMain->ResultTree->ShowGrid();
    walk(byId(lineFormRecords(marcdumpLines(s_iso2709, u"utf8"_s))));
}

// One record, one text: the entries of the Z39.50 searches (usmarc and XML),
// of the SRU search and of the file import are the same, and the same as
// yaz-marcdump's reading of the file in the one form.
TEST_F(ReceivedRecords, OneRecordHasOneTextByEveryRoad)
{
    const auto entries = [] {
        QHash<QString, QStringList> byId;
        for (int i = 0; i < fMain->Z3950->RecordList.Count(); ++i) {
            const QStringList lines = fMain->Z3950->RecordList.Objects(i)->Lines();
            byId.insert(lines.value(0), lines);
        }
        return byId;
    };
    search(u"ZEBRA"_s);
    const QHash<QString, QStringList> usmarc = entries();
    search(u"ZEBRA-XML"_s);
    const QHash<QString, QStringList> xml = entries();
    search(u"ZEBRA-SRU"_s);
    const QHash<QString, QStringList> sru = entries();
    importFile();
    const QHash<QString, QStringList> fromFile = entries();

    const Held oracle = byId(lineFormRecords(marcdumpLines(s_iso2709, u"utf8"_s)));
    ASSERT_EQ(usmarc.size(), oracle.size());
    for (auto it = oracle.cbegin(); it != oracle.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(usmarc.value(it.key()), it->lines);
        EXPECT_EQ(xml.value(it.key()), it->lines);
        EXPECT_EQ(sru.value(it.key()), it->lines);
        EXPECT_EQ(fromFile.value(it.key()), it->lines);
    }
    const QStringList six = usmarc.value(u"001 RW0006"_s);
    EXPECT_EQ(six.mid(2),
              (QStringList{u"010    $a 2020012345"_s, u"100 1  $a Corvaz, Maëlle, $d 1904-"_s,
                           u"245 10 $a Le jardin des étoiles"_s, u"700 1  $a Salvadé, Thaïs"_s,
                           u"700 1  $a Aubert, Jean"_s, u"906    $a local"_s}));
}
