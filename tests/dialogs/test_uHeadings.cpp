// The headings window against a local server answering as GND: a search that
// collects rejected forms, the display forms of a style sheet, "Add zones to
// record" with "Yes", the Excel export read back by openpyxl, replace mode
// over two records sharing an authority, the filters, "Non filing chars to
// |", the source tags window, "headings.xml" saved and read again, and the
// export dialog's "Get headings". Screenshots of both windows go to the build
// tree's screenshots/.

#include "DialogTest.h"

#include "dialogs/uExportDLG.h"
#include "dialogs/uHeadings.h"
#include "dialogs/uTagsToRetrieve.h"
#include "platform/HttpClient.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "search/HeadingsList.h"
#include "support/AuthorityAnswers.h"
#include "support/HttpTestServer.h"
#include "support/ResultEntries.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace dialogtest;
using namespace testsupport;

namespace {

const QString kHeadingsLeader = u"00000nam a2200000 a 4500"_s;

class HeadingsWindow : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        http::GlobalInit();
        server.setHandler([](const HttpRequest &) {
            // Two rejected forms, the second with the marks of a non-filing part
            // as Windows-1252 text gives them, before a real "œ".
            QByteArray record =
                gndRecord("4001234-5", "100", "Dupont, Jean",
                          "<subfield code=\"d\">1900-1980</subfield>", "Dupont, J.");
            record.replace("</record>",
                           "<datafield tag=\"400\" ind1=\"1\" ind2=\" \"><subfield code=\"a\">"
                           "\xCB\x9CLe \xC5\x93"
                           "c\xC5\x93ur Dupont</subfield></datafield></record>");
            return HttpReply::text(sruAnswer({record}));
        });
        QString why;
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
        *main.search.Notice->CfgTable() = authoritySiteTable(server);
        main.siteNames = {u"GND"_s};
        main.search.AlignHeading.Site = u"GND"_s;
        main.search.AlignHeading.Attribute = u"dnb.nid"_s;
        main.search.Notice->HeadingsStylesheet =
            QStringLiteral(HALVIK_TEST_DATA) + u"/headings/display.xsl"_s;
        QFile::remove(TfHeadings::TableFile());
        addRecord(
            main.search,
            {u"001 b1"_s, u"100 1  $a Dupont, J. $0 (DE-588)4001234-5"_s, u"245 10 $a Un livre"_s},
            kHeadingsLeader, u"b1"_s);
        addRecord(main.search,
                  {u"001 b2"_s, u"245 10 $a Deux"_s,
                   u"700 1  $a Dupont, J. $0 (DE-588)4001234-5 $4 ill"_s},
                  kHeadingsLeader, u"b2"_s);
        open();
    }

    void open()
    {
        w = std::make_unique<TfHeadings>(main);
        w->Ask = [this](const QString &text, QMessageBox::StandardButtons) {
            asked.append(text);
            return answer;
        };
        w->show();
    }

    // The grid's column of a field, top to bottom.
    QStringList column(const QString &field) const
    {
        const int c = int(headings::Fields().indexOf(field));
        QStringList cells;
        for (int r = 0; r < TestAccess::Ui(*w).Grid->rowCount(); ++r)
            cells << TestAccess::Ui(*w).Grid->item(r, c)->text();
        return cells;
    }
    // Runs step once, at the first event the window's run lets through.
    void whileRunning(const std::function<void()> &step)
    {
        auto *timer = new QTimer(w.get());
        QObject::connect(timer, &QTimer::timeout, w.get(), [this, timer, step] {
            if (!w->Running())
                return;
            timer->deleteLater();
            timer->stop();
            step();
        });
        timer->start(0);
    }
    QStringList marc(int n) const
    {
        return rtl::SplitListText(main.search.RecordList.Objects(n)->MARC());
    }

    HttpTestServer server;
    std::unique_ptr<TfHeadings> w;
    QStringList asked;
    QMessageBox::StandardButton answer = QMessageBox::No;
};

} // namespace

TEST_F(HeadingsWindow, CollectedFormsBecomeDisplayFormsAndTheMarkedOnesJoinTheRecord)
{
    // A first use: no "headings.xml", an empty table.
    EXPECT_EQ(TestAccess::Ui(*w).Grid->rowCount(), 0);
    EXPECT_TRUE(w->HCDS.Active());
    w->BSearchClick();
    EXPECT_EQ(main.messages.value(0), u"Site ?"_s);
    TestAccess::Ui(*w).cSiteAlias->setCurrentText(u"GND"_s);
    w->BSearchClick();
    EXPECT_EQ(main.messages.last(), u"ok"_s);
    EXPECT_EQ(TestAccess::Ui(*w).LCountH->text(), u"2/2"_s);
    // Rows of the first record only; the shared authority is looked up once.
    EXPECT_EQ(column(u"RejectedForm"_s),
              (QStringList{u"$a Dupont, J."_s, u"$a \u02DCLe \u0153cœur Dupont"_s}));
    EXPECT_EQ(column(u"BibID"_s), (QStringList{u"b1"_s, u"b1"_s}));
    EXPECT_EQ(column(u"AuthID"_s), (QStringList{u"4001234-5"_s, u"4001234-5"_s}));
    EXPECT_EQ(server.requests().size(), 1);

    w->DelNFCharClick();
    EXPECT_EQ(column(u"RejectedForm"_s).value(1), u"$a Le cœur Dupont"_s);
    w->Button1Click();
    EXPECT_EQ(column(u"DisplayForm"_s),
              (QStringList{u"$a Dupont, J. $x Dupont, Jean 1900-1980"_s,
                           u"$a Le cœur Dupont $x Dupont, Jean 1900-1980"_s}));
    // The cataloguer marks the first row.
    TestAccess::Ui(*w).Grid->item(0, 5)->setText(u"y"_s);
    EXPECT_EQ(column(u"ToKeep"_s), (QStringList{u"Y"_s, u"N"_s}));
    saveScreenshot(w.get(), u"headings-window"_s);

    // The Excel export, read back by openpyxl: the captions in bold 16-point
    // Tahoma, then every row of the table as the grid shows it.
    QTemporaryDir dir;
    const QString book = dir.filePath(u"headings"_s);
    w->AskSaveFileName = [&](const QString &) { return book; };
    w->BExportClick();
    const QString script = uR"(import json, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
rows = [["" if v is None else str(v) for v in r] for r in sheet.iter_rows(values_only=True)]
font = sheet.cell(1, 1).font
print(json.dumps({"rows": rows, "bold": font.b, "size": font.sz, "name": font.name}))
)"_s;
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {u"-c"_s, script, book + u".xlsx"_s});
    ASSERT_TRUE(python.waitForFinished(testsupport::kHangMs));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    QList<QStringList> rows;
    for (const QJsonValue &row : read.value(u"rows"_s).toArray()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    QList<QStringList> expected{headings::Fields()};
    for (int r = 0; r < TestAccess::Ui(*w).Grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < TestAccess::Ui(*w).Grid->columnCount(); ++c)
            cells << TestAccess::Ui(*w).Grid->item(r, c)->text();
        expected << cells;
    }
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(read.value(u"bold"_s).toBool());
    EXPECT_EQ(read.value(u"size"_s).toDouble(), 16.0);
    EXPECT_EQ(read.value(u"name"_s).toString(), u"Tahoma"_s);
    EXPECT_EQ(main.messages.last(), u"Fichier Excel enregistré : "_s + book + u".xlsx"_s);

    // A heading with a character that a sheet cannot hold is written with
    // it replaced, and the message says so.
    w->HCDS.First();
    w->HCDS.Edit();
    w->HCDS.FieldByName(u"RejectedForm"_s).SetAsString(u"$a Dupont\uFFFF"_s);
    w->HCDS.Post();
    w->BExportClick();
    EXPECT_TRUE(main.messages.last().endsWith(
        u"<br>1 caractères qu'une feuille Excel ne peut contenir ont été remplacés par \uFFFD"_s))
        << main.messages.last().toStdString();

    answer = QMessageBox::Yes;
    w->BAddZonesToRecordClick();
    EXPECT_EQ(marc(0), (QStringList{u"001 b1"_s, u"100 1  $a Dupont, J. $0 (DE-588)4001234-5"_s,
                                    u"245 10 $a Un livre"_s,
                                    u"400    $a Dupont, J. $x Dupont, Jean 1900-1980"_s}));
    EXPECT_EQ(main.gridShown, 1);
    EXPECT_TRUE(asked.contains(u"Sauver?"_s));
}

TEST_F(HeadingsWindow, ReplaceModeChangesBothRecordsSharingAnAuthority)
{
    TestAccess::Ui(*w).BApplyResult->click();
    EXPECT_FALSE(TestAccess::Ui(*w).BApplyResult->isChecked());
    EXPECT_EQ(TestAccess::Ui(*w).cSiteAlias->currentText(), u"GND"_s);
    EXPECT_EQ(marc(0).value(1), u"100 1  $a Dupont, Jean $d 1900-1980 $0 (DE-588)4001234-5"_s);
    EXPECT_EQ(marc(1).value(2),
              u"700 1  $a Dupont, Jean $d 1900-1980 $0 (DE-588)4001234-5 $4 ill"_s);
    EXPECT_EQ(column(u"DisplayForm"_s), QStringList{u"DIFFERENT HEADING"_s});
    EXPECT_EQ(main.gridShown, 1);

    // An empty result list: nothing to change.
    main.search.RecordList.Clear();
    w->BApplyResultClick();
    EXPECT_TRUE(main.messages.last().startsWith(u"Pas de liste"_s))
        << main.messages.last().toStdString();
}

TEST_F(HeadingsWindow, FiltersTagsAndTheSavedTableComeBack)
{
    TestAccess::Ui(*w).cSiteAlias->setCurrentText(u"GND"_s);
    w->BSearchClick();
    TestAccess::Ui(*w).cFilter->setCurrentIndex(TestAccess::Ui(*w).cFilter->findText(u"400"_s));
    w->cFilterClick();
    EXPECT_EQ(TestAccess::Ui(*w).Grid->rowCount(), 2);
    TestAccess::Ui(*w).cFilter->setCurrentIndex(8); // checked
    w->cFilterClick();
    EXPECT_EQ(TestAccess::Ui(*w).Grid->rowCount(), 0);
    TestAccess::Ui(*w).cFilter->setCurrentIndex(9); // not checked
    w->cFilterClick();
    EXPECT_EQ(TestAccess::Ui(*w).Grid->rowCount(), 2);

    // The source tags, one a line in their window, "@"-joined in the setting.
    QTimer::singleShot(0, [] {
        auto *tags = qobject_cast<TfTagsToRetrieve *>(QApplication::activeModalWidget());
        ASSERT_NE(tags, nullptr);
        TestAccess::Ui(*tags).MTags->setPlainText(u"7\n\n651 31"_s);
        saveScreenshot(tags, u"headings-source-tags"_s);
        TestAccess::Ui(*tags).BOK->click();
    });
    w->BTagsClick();
    EXPECT_EQ(TestAccess::Ui(*w).LTagsToRetrieve->text(), u"7@651 31"_s);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QString::fromUtf16(TZ3950::UserSettingsKey)));
    EXPECT_EQ(reg.ReadString(u"HeadingsTagsToRetrieve"_s), u"7@651 31"_s);

    // "Save?" Yes writes the table; the next opening reads it.
    answer = QMessageBox::Yes;
    w->close();
    ASSERT_TRUE(QFile::exists(TfHeadings::TableFile()));
    EXPECT_TRUE(testsupport::readFile(TfHeadings::TableFile()).startsWith("<?xml"));
    open();
    EXPECT_EQ(TestAccess::Ui(*w).Grid->rowCount(), 2);
    EXPECT_EQ(TestAccess::Ui(*w).LTagsToRetrieve->text(), u"7@651 31"_s);
}

// A "headings.xml" the window cannot read (damaged, or a binary datapacket)
// is named with the reason, and neither "Save?" nor "Delete all?" writes
// over it unless the cataloguer answers the question that names it.
TEST_F(HeadingsWindow, AnUnreadableTableFileIsNamedAndNeverOverwrittenUnasked)
{
    const QByteArray binary("\x96\x19\xE0\xBD\x01\x00\x00\x00\x18\x00\x00\x00", 12);
    const struct
    {
        const char *name;
        QByteArray content;
    } files[] = {{"damaged", "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA>"},
                 {"binary datapacket", binary}};
    const QString file = QDir::toNativeSeparators(TfHeadings::TableFile());
    const QMessageBox::StandardButton second = QMessageBox::No;
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        w.reset();
        writeFile(TfHeadings::TableFile(), f.content);
        main.messages.clear();
        asked.clear();
        open();
        ASSERT_EQ(main.messages.size(), 1) << main.messages.join(u'\n').toStdString();
        EXPECT_TRUE(main.messages.first().contains(file)) << main.messages.first().toStdString();
        EXPECT_EQ(TestAccess::Ui(*w).Grid->rowCount(), 0);

        // "Delete all?" Yes, then "Save?" Yes, each refused at the question
        // naming the file: the file stays.
        answer = QMessageBox::Yes;
        w->Ask = [&](const QString &text, QMessageBox::StandardButtons) {
            asked.append(text);
            return text.contains(file) ? second : answer;
        };
        w->BEmptyClick();
        w->close();
        ASSERT_EQ(asked.size(), 4) << asked.join(u'\n').toStdString();
        EXPECT_TRUE(asked.at(1).contains(file));
        EXPECT_TRUE(asked.at(3).contains(file));
        EXPECT_EQ(readFile(TfHeadings::TableFile()), f.content);
    }
    // Answered Yes, the table replaces it.
    w.reset();
    open();
    w->BEmptyClick();
    w->close();
    EXPECT_TRUE(asked.last().contains(file));
    EXPECT_TRUE(readFile(TfHeadings::TableFile()).startsWith("<?xml"));
    EXPECT_NE(readFile(TfHeadings::TableFile()), files[1].content);
}

TEST_F(HeadingsWindow, ClosingAsksToSaveOnlyATableThatChanged)
{
    // A search that finds nothing: the table is as it was read.
    TRecordList records = std::move(main.search.RecordList);
    main.search.RecordList.Clear();
    TestAccess::Ui(*w).cSiteAlias->setCurrentText(u"GND"_s);
    w->BSearchClick();
    EXPECT_EQ(TestAccess::Ui(*w).Grid->rowCount(), 0);
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(asked.contains(u"Sauver?"_s)) << asked.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(TfHeadings::TableFile()));

    // One that finds headings: the question comes, and Yes saves them.
    open();
    main.search.RecordList = std::move(records);
    TestAccess::Ui(*w).cSiteAlias->setCurrentText(u"GND"_s);
    w->BSearchClick();
    ASSERT_GT(TestAccess::Ui(*w).Grid->rowCount(), 0);
    answer = QMessageBox::Yes;
    w->close();
    EXPECT_EQ(asked.count(u"Sauver?"_s), 1);
    EXPECT_TRUE(QFile::exists(TfHeadings::TableFile()));

    // Read again and closed untouched: no question.
    asked.clear();
    open();
    ASSERT_GT(TestAccess::Ui(*w).Grid->rowCount(), 0);
    w->close();
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'\n').toStdString();
}

TEST_F(HeadingsWindow, TheExportDialogsGetHeadingsOpensTheWindow)
{
    w.reset();
    TfExportDLG exporter(main);
    exporter.show();
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto *list = qobject_cast<TfHeadings *>(QApplication::activeModalWidget());
        ASSERT_NE(list, nullptr);
        opened = TestAccess::Ui(*list).cSiteAlias->findText(u"GND"_s) >= 0;
        list->Ask = [](const QString &, QMessageBox::StandardButtons) { return QMessageBox::No; };
        list->reject();
    });
    ASSERT_TRUE(TestAccess::Ui(exporter).BLaunch->isVisible());
    TestAccess::Ui(exporter).BLaunch->click();
    EXPECT_TRUE(opened);
}

TEST_F(HeadingsWindow, StopAndClosingEndTheRunBeforeItsNextRecord)
{
    TestAccess::Ui(*w).cSiteAlias->setCurrentText(u"GND"_s);
    // Pressed while the first record is under way.
    whileRunning([this] {
        EXPECT_FALSE(TestAccess::Ui(*w).BEmpty->isEnabled());
        TestAccess::Ui(*w).BStop->click();
    });
    w->BSearchClick();
    EXPECT_EQ(TestAccess::Ui(*w).LCountH->text(), u"1/2"_s);
    EXPECT_FALSE(TestAccess::Ui(*w).BStop->isEnabled());
    EXPECT_TRUE(TestAccess::Ui(*w).BEmpty->isEnabled());

    // Closing during a run stops it; the window closes once it has ended.
    w->HCDS.EmptyDataSet();
    whileRunning([this] { w->close(); });
    w->BSearchClick();
    EXPECT_EQ(TestAccess::Ui(*w).LCountH->text(), u"1/2"_s);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(asked.contains(u"Sauver?"_s));
}
