// The script editor on its own, against a stand-in main window: scripts
// opened, made, upgraded and saved on disk; rows edited through the boxes;
// the script applied to the main result list, beside the import's own script
// driver; the export page read back by python's HTML parser.

#include "DialogTest.h"

#include "dialogs/uTransform.h"
#include "gui/ShellOpen.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "search/uZ3950compo_transform.h"
#include "support/ScriptFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <functional>

using namespace Qt::StringLiterals;
using namespace dialogtest;

namespace {

// A 24-character MARC leader. Position 06 is 'a'; the date test expects an LD row to turn it into
// 'c', giving "00000ncm a2200000 a 4500".
const QString kLeader = u"00000nam a2200000 a 4500"_s;

using Row = testsupport::ScriptRow;

// A file that cannot be opened reads as an empty array, so a missing file compares equal to empty
// bytes.
QByteArray fileBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE inside a void helper returns only from the helper. The calling test goes on.
void writeBytes(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Fixture. CfgFilePath points at a temporary directory that is removed with the fixture. Every
// case builds its editor through newEditor, so file answers and the main window's state start
// fresh each time.
class ScriptEditor : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        main.search.CfgFilePath = dir.path();
        newEditor();
    }

    // A window as the main window makes it, with the test's file answers.
    void newEditor()
    {
        // The old editor is destroyed before the new one is built, so two windows never share
        // `main` at once.
        ed.reset();
        ed = std::make_unique<TfTransform>(main);
        // The open dialog is replaced by the test's chosen name, so no file dialog appears.
        ed->AskOpenFileName = [this](const QString &) { return openAnswer; };
        // Every offered name is recorded. An empty saveAnswer means the offered preset is accepted
        // as it stands.
        ed->AskSaveFileName = [this](const QString &preset) {
            offered.append(preset);
            return saveAnswer.isEmpty() ? preset : saveAnswer;
        };
        // The main window's messages, grid-shown count, record list and deletion log are cleared,
        // so each case sees only what it caused.
        main.messages.clear();
        main.gridShown = 0;
        main.search.RecordList.Clear();
        QFile::remove(program::Folder() + u"/rec_deleted.txt"_s);
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // A script file of these rows, Sequence 1, 2, ... in stored order.
    QString writeScript(const QString &name, const QList<Row> &rows)
    {
        testsupport::WriteScript(path(name), rows);
        return path(name);
    }

    // Success is judged by whether the dataset became active. A refused file returns false.
    bool open(const QString &fileName)
    {
        openAnswer = fileName;
        ed->aOpenExecute();
        return ed->CDS.Active();
    }

    void addEntry(const QString &marc, const QString &leader = kLeader)
    {
        auto entry = std::make_unique<TRecord>();
        entry->setMARC(marc);
        entry->setLeader(leader);
        // The key is the entry's index, zero-padded to five digits; the third entry, for example,
        // gets "00002".
        const QString key = u"%1"_s.arg(main.search.RecordList.Count(), 5, 10, QChar(u'0'));
        main.search.RecordList.AddObject(key, std::move(entry));
    }

    QString entryText(int index) const { return main.search.GetRecord(index)->MARC(); }

    // The Sequence of every row, in the grid's order.
    QList<int> sequences()
    {
        QList<int> out;
        for (int row = 0; row < TestAccess::Ui(*ed).Grid->rowCount(); ++row)
            out.append(TestAccess::Ui(*ed).Grid->item(row, 17)->text().toInt());
        return out;
    }

    // A new row made as a cataloguer makes it: Add, an action chosen in the
    // list, the boxes typed into.
    void typeRow(const QString &actionEntry, const QList<std::pair<QLineEdit *, QString>> &boxes)
    {
        ed->bNewClick();
        chooseAction(actionEntry);
        for (const auto &[box, text] : boxes) {
            box->selectAll();
            QTest::keyClicks(box, text);
        }
    }

    // The entry is matched by prefix, such as "D - ". activated is emitted by hand because
    // setCurrentIndex alone does not emit it.
    void chooseAction(const QString &entryStart)
    {
        QComboBox *list = TestAccess::Ui(*ed).cAction;
        for (int i = 0; i < list->count(); ++i) {
            if (list->itemText(i).startsWith(entryStart)) {
                list->setCurrentIndex(i);
                Q_EMIT list->activated(i);
                return;
            }
        }
        FAIL() << "no action " << entryStart.toStdString();
    }

    QTemporaryDir dir;
    std::unique_ptr<TfTransform> ed;
    QString openAnswer;
    QString saveAnswer;
    QStringList offered;
};

} // namespace

// Table-driven: each case gets a new editor and runs under its own trace name.
TEST_F(ScriptEditor, EdgeCases)
{
    const struct
    {
        const char *name;
        std::function<void()> check;
    } cases[] = {
        {"a script saved as rules.xml is written as T_rules.xml, with a message",
         [this] {
             saveAnswer = path(u"T_new.xml"_s);
             ed->aNewExecute();
             typeRow(u"D - "_s, {{TestAccess::Ui(*ed).eActionZone, u"500"_s}});
             // The script begins as T_new.xml and is then saved as rules.xml. The editor adds the
             // T_ prefix and reports the change.
             saveAnswer = path(u"rules.xml"_s);
             ed->aSaveExecute();
             EXPECT_TRUE(QFile::exists(path(u"T_rules.xml"_s)));
             EXPECT_FALSE(QFile::exists(path(u"rules.xml"_s)));
             EXPECT_EQ(main.messages, QStringList{u"Changed to T_rules.xml"_s});
             // The script stays open, bound to the name it was saved under.
             EXPECT_TRUE(ed->CDS.Active());
             EXPECT_EQ(ed->CDS.FileName(), path(u"T_rules.xml"_s));
             EXPECT_EQ(ed->StatusPanel(2), path(u"T_rules.xml"_s));
         }},
        {"an older script is upgraded on disk and opened",
         [this] {
             const QString older = path(u"T_older.xml"_s);
             ASSERT_TRUE(QFile::copy(testsupport::dataPath(u"dialogs/T_older.xml"_s), older));
             // The copied file is made owner-writable so the upgrade can rewrite it in place.
             QFile::setPermissions(older, QFile::ReadOwner | QFile::WriteOwner);
             ASSERT_TRUE(open(older));
             EXPECT_TRUE(main.messages.isEmpty()) << main.messages.join(u'\n').toStdString();
             const QByteArray upgraded = fileBytes(older);
             // The upgrade widens each of the three string.uni fields to 1000, and no field keeps
             // width 255.
             EXPECT_FALSE(upgraded.contains("WIDTH=\"255\""));
             EXPECT_EQ(upgraded.count("fieldtype=\"string.uni\" WIDTH=\"1000\""), 3);
             EXPECT_EQ(ed->CDS.RecordCount(), 2);
             EXPECT_EQ(ed->CDS.FieldByName(u"ActionValue"_s).AsString(), u"$a Note é "_s);
             // The upgraded file opens again as it is.
             ed->CDS.Close();
             // A separate dataset loads the rewritten file with the current field definitions,
             // which shows that no second upgrade is needed.
             TClientDataSet again;
             again.DeclareFields(ScriptFieldDefs());
             EXPECT_NO_THROW(again.LoadFromFile(older));
         }},
        {"ActionI2 x on 245 is stored #, kept on LDR; a blank is kept",
         [this] {
             // On zone 245, an I2 of "x" is stored as "#". On an LD row, "x" is kept and the zone
             // is filled in as LDR. A blank stays a blank.
             saveAnswer = path(u"T_i2.xml"_s);
             ed->aNewExecute();
             typeRow(u"M - "_s, {{TestAccess::Ui(*ed).eActionZone, u"245"_s},
                                 {TestAccess::Ui(*ed).eActionI2, u"x"_s}});
             ASSERT_TRUE(ed->PostRow());
             EXPECT_EQ(ed->CDS.FieldByName(u"ActionI2"_s).AsString(), u"#"_s);
             typeRow(u"LD - "_s, {{TestAccess::Ui(*ed).eActionI1, u"0"_s},
                                  {TestAccess::Ui(*ed).eActionI2, u"x"_s}});
             EXPECT_EQ(TestAccess::Ui(*ed).eActionZone->text(), u"LDR"_s);
             ASSERT_TRUE(ed->PostRow());
             EXPECT_EQ(ed->CDS.FieldByName(u"ActionZone"_s).AsString(), u"LDR"_s);
             EXPECT_EQ(ed->CDS.FieldByName(u"ActionI2"_s).AsString(), u"x"_s);
             typeRow(u"D - "_s, {{TestAccess::Ui(*ed).eActionZone, u"650"_s},
                                 {TestAccess::Ui(*ed).eActionI2, u" "_s}});
             ASSERT_TRUE(ed->PostRow());
             EXPECT_EQ(ed->CDS.FieldByName(u"ActionI2"_s).AsString(), u" "_s);
         }},
        {"inserting before Sequence 3 of 1 to 5, then Renumber from 304 in run order",
         [this] {
             // Five delete rows, zones 501 to 505, get Sequences 1 to 5.
             QList<Row> rows;
             for (const char16_t *tag : {u"501", u"502", u"503", u"504", u"505"})
                 rows.append({u"D "_s, QString::fromUtf16(tag)});
             ASSERT_TRUE(open(writeScript(u"T_five.xml"_s, rows)));
             // Grid row 2 is the third row, which holds Sequence 3 (zone 503).
             TestAccess::Ui(*ed).Grid->setCurrentCell(2, 0);
             ASSERT_EQ(ed->CDS.FieldByName(u"ActionZone"_s).AsString(), u"503"_s);
             ed->aInsertExecute();
             chooseAction(u"D - "_s);
             QTest::keyClicks(TestAccess::Ui(*ed).eActionZone, u"999"_s);
             ASSERT_TRUE(ed->PostRow());
             // The inserted row takes Sequence 3 and the rows from 503 onward shift up by one, so
             // Sequences remain 1 to 6 with no gaps.
             EXPECT_EQ(sequences(), (QList<int>{1, 2, 3, 4, 5, 6}));
             ed->CDS.Locate(u"Sequence"_s, 3);
             EXPECT_EQ(ed->CDS.FieldByName(u"ActionZone"_s).AsString(), u"999"_s);
             ed->CDS.Locate(u"Sequence"_s, 4);
             EXPECT_EQ(ed->CDS.FieldByName(u"ActionZone"_s).AsString(), u"503"_s);

             // Renumbering starts at 304 and follows run order: 501 becomes 304, 502 becomes 305,
             // 999 becomes 306, and so on up to 505 at 309. The id column follows Sequence.
             ed->BsortClick();
             EXPECT_EQ(sequences(), (QList<int>{304, 305, 306, 307, 308, 309}));
             QStringList zones;
             for (ed->CDS.First(); !ed->CDS.Eof(); ed->CDS.Next()) {
                 zones.append(ed->CDS.FieldByName(u"ActionZone"_s).AsString());
                 EXPECT_EQ(ed->CDS.FieldByName(u"id"_s).AsInteger(),
                           ed->CDS.FieldByName(u"Sequence"_s).AsInteger());
             }
             EXPECT_EQ(zones,
                       (QStringList{u"501"_s, u"502"_s, u"999"_s, u"503"_s, u"504"_s, u"505"_s}));
         }},
        {"a DR row deletes three entries and lists them in rec_deleted.txt",
         [this] {
             // Six entries; entries 1, 3 and 4 carry the title "Gone".
             for (int i = 0; i < 6; ++i)
                 addEntry(u"001 R%1\r\n245 10 $a %2\r\n"_s.arg(i).arg(
                     i == 1 || i == 3 || i == 4 ? u"Gone"_s : u"Kept"_s));
             // The DR row's condition on 245 selects the three "Gone" entries. The A row then adds
             // a 500 field to the entries that remain.
             ASSERT_TRUE(open(writeScript(u"T_dr.xml"_s,
                                          {{u"DR"_s, u"245"_s, {}, {}, u"245"_s, u"%"_s, u"Gone"_s},
                                           {u"A "_s, u"500"_s, u"$a seen"_s}})));
             ed->aApplyExecute();
             ASSERT_EQ(main.search.RecordList.Count(), 3);
             for (int i = 0; i < 3; ++i) {
                 EXPECT_TRUE(entryText(i).contains(u"Kept"_s));
                 EXPECT_TRUE(entryText(i).contains(u"500    $a seen"_s));
             }
             // The deleted entries' indices from the original list are written one per line with
             // CRLF endings.
             EXPECT_EQ(fileBytes(program::Folder() + u"/rec_deleted.txt"_s), "1\r\n3\r\n4\r\n");
             EXPECT_EQ(main.gridShown, 1);
             // The end says what the run did.
             EXPECT_EQ(main.messages.value(0),
                       u"Script appliqué : 3 notice(s) modifiée(s), 3 supprimée(s), sur 6"_s);
         }},
        {"a PP row stops the run at the second entry",
         [this] {
             // The middle entry's title holds "STOP", which the PP row's condition tests.
             for (const QString &title : {u"One"_s, u"STOP here"_s, u"Three"_s})
                 addEntry(u"001 X\r\n245 10 $a "_s + title + u"\r\n"_s);
             ASSERT_TRUE(open(writeScript(u"T_pp.xml"_s,
                                          {{u"A "_s, u"590"_s, u"$a before"_s},
                                           {u"PP"_s, u"245"_s, {}, {}, u"245"_s, u"%"_s, u"STOP"_s},
                                           {u"A "_s, u"591"_s, u"$a after"_s}})));
             ed->aApplyExecute();
             // The first entry gets both added fields. The second gets only the field added before
             // the PP row. The third is untouched, so the run stops for all later entries too.
             EXPECT_EQ(entryText(0),
                       u"001 X\r\n245 10 $a One\r\n590    $a before\r\n591    $a after\r\n"_s);
             EXPECT_EQ(entryText(1), u"001 X\r\n245 10 $a STOP here\r\n590    $a before\r\n"_s);
             EXPECT_EQ(entryText(2), u"001 X\r\n245 10 $a Three\r\n"_s);
         }},
        {"the sentence of an LD condition row",
         [this] {
             // An add row with an LD condition: I1 0, I2 6, operator "=", value "a".
             Row row{u"A "_s, u"500"_s, u"$a x"_s, {}, u"LD"_s, u"="_s, u"a"_s, u"0"_s, u"6"_s};
             ASSERT_TRUE(open(writeScript(u"T_ld.xml"_s, {row})));
             EXPECT_EQ(ed->RowSentence(),
                       u"{if LD i1=0 i2=6 equal to  \"a\"} then For zone 500 do ADD FIELD  "
                       u"value=\"$a x\"  (A )"_s);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor per case keeps the open script, messages and record list from passing from
        // one case to the next.
        newEditor();
        c.check();
    }
}

TEST_F(ScriptEditor, ANewScriptKeepsItsOwnNameAndTheOneOpenedBeforeIsLeftAlone)
{
    const QString before = writeScript(u"T_before.xml"_s, {{u"D "_s, u"500"_s}});
    const QByteArray bytes = fileBytes(before);
    ASSERT_TRUE(open(before));
    // Saved elsewhere: the script goes on under its new name, the file
    // opened before is untouched.
    saveAnswer = path(u"T_copy.xml"_s);
    // Saving under another name rebinds the open script to that name.
    ed->aSaveExecute();
    ASSERT_TRUE(ed->CDS.Active());
    EXPECT_EQ(ed->CDS.FileName(), path(u"T_copy.xml"_s));
    // The copy holds exactly the bytes of the original, since nothing was changed.
    EXPECT_EQ(fileBytes(path(u"T_copy.xml"_s)), bytes);
    ed->close();
    newEditor();

    // "New" makes the file at once.
    saveAnswer = path(u"T_fresh.xml"_s);
    // New writes the empty script to disk at once and binds the editor to it.
    ed->aNewExecute();
    EXPECT_EQ(ed->StatusPanel(2), path(u"T_fresh.xml"_s));
    EXPECT_TRUE(QFile::exists(path(u"T_fresh.xml"_s)));
    EXPECT_TRUE(TestAccess::Ui(*ed).bNew->isEnabled());
    saveAnswer.clear();
    offered.clear();
    // With saveAnswer empty, Save accepts the preset; the only name offered is the current file's.
    ed->aSaveExecute();
    EXPECT_EQ(offered, QStringList{path(u"T_fresh.xml"_s)});
    EXPECT_EQ(fileBytes(before), bytes);
    TClientDataSet fresh;
    fresh.DeclareFields(ScriptFieldDefs());
    fresh.LoadFromFile(path(u"T_fresh.xml"_s));
    EXPECT_TRUE(fresh.IsEmpty());

    // "New" while a script is open says so and changes nothing.
    ASSERT_TRUE(open(before));
    main.messages.clear();
    saveAnswer = path(u"T_other.xml"_s);
    // New is refused while a script is open, and the open file stays bound.
    ed->aNewExecute();
    EXPECT_EQ(main.messages, QStringList{u"Scriptfile active: save first"_s});
    EXPECT_EQ(ed->CDS.FileName(), before);
    // A name that does not begin with T_ makes no script.
    ed->CDS.Close();
    // Setting the pointer to null destroys the window before newEditor runs.
    ed = nullptr;
    newEditor();
    saveAnswer = path(u"rules.xml"_s);
    ed->aNewExecute();
    EXPECT_EQ(main.messages, QStringList{u"Transformation filename must begin with T_"_s});
    EXPECT_FALSE(ed->CDS.Active());
}

// A row the window refuses keeps the window open with its message, through
// every way of closing it; the rows posted before are still there to save.
TEST_F(ScriptEditor, ARefusedRowKeepsTheWindowAndItsRowsOpen)
{
    // Boxes are given as member pointers into Ui::TfTransform because each iteration builds a new
    // editor with its own Ui.
    const struct
    {
        const char *name;
        QString action;
        QList<std::pair<QLineEdit * Ui::TfTransform::*, QString>> boxes;
        QString message;
    } cases[] = {
        {"no action", QString(), {}, u"Action?"_s},
        {"no zone", u"D - "_s, {}, u"Zone?"_s},
        {"a condition without operator",
         u"D - "_s,
         {{&Ui::TfTransform::eActionZone, u"500"_s}, {&Ui::TfTransform::eConditionZone, u"245"_s}},
         u"Opérateur manque"_s},
    };
    // Three ways to leave the window: close, QDialog::reject, and the Close button's handler.
    const std::function<void(TfTransform &)> ways[] = {
        [](TfTransform &w) { w.close(); },
        [](TfTransform &w) { static_cast<QDialog &>(w).reject(); },
        [](TfTransform &w) { w.BCloseClick(); },
    };
    for (const auto &c : cases) {
        for (const auto &leave : ways) {
            SCOPED_TRACE(c.name);
            newEditor();
            // The script file is rewritten on every iteration, so each one starts from a single
            // row.
            const QString script = writeScript(u"T_kept.xml"_s, {{u"D "_s, u"500"_s}});
            const QByteArray before = fileBytes(script);
            ASSERT_TRUE(open(script));
            ed->show();
            // A valid row is posted first, so there is unsaved work before the refused row.
            typeRow(u"A - "_s, {{TestAccess::Ui(*ed).eActionZone, u"590"_s},
                                {TestAccess::Ui(*ed).eActionValue, u"$a x"_s}});
            ASSERT_TRUE(ed->PostRow());
            // Add begins a new row, which is then left incomplete according to the case.
            ed->bNewClick();
            if (!c.action.isEmpty())
                chooseAction(c.action);
            for (const auto &[box, text] : c.boxes)
                QTest::keyClicks(TestAccess::Ui(*ed).*box, text);
            leave(*ed);
            EXPECT_TRUE(ed->isVisible());
            EXPECT_EQ(main.messages.value(0), c.message);
            EXPECT_EQ(fileBytes(script), before);
            EXPECT_TRUE(ed->CDS.Active());
            // At least two rows remain: the one from the file and the one posted above.
            EXPECT_GE(TestAccess::Ui(*ed).Grid->rowCount(), 2);
        }
    }
}

// Closing a changed script whose save dialog was cancelled asks first: No
// keeps the window, Yes closes it and leaves the file as it was.
TEST_F(ScriptEditor, ClosingWithoutSavingIsAskedFirst)
{
    // Runs once answering No and once answering Yes.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        newEditor();
        const QString script = writeScript(u"T_asked.xml"_s, {{u"D "_s, u"500"_s}});
        const QByteArray before = fileBytes(script);
        ASSERT_TRUE(open(script));
        ed->show();
        typeRow(u"D - "_s, {{TestAccess::Ui(*ed).eActionZone, u"650"_s}});
        ASSERT_TRUE(ed->PostRow());
        QStringList asked;
        // The save dialog is cancelled by returning an empty name, so closing must fall back to
        // the yes/no question.
        ed->AskSaveFileName = [](const QString &) { return QString(); };
        ed->AskYes = [&](const QString &question) {
            asked << question;
            return yes;
        };
        ed->close();
        EXPECT_EQ(asked.size(), 1);
        // The window stays visible only when the answer was No.
        EXPECT_EQ(ed->isVisible(), !yes);
        EXPECT_EQ(fileBytes(script), before);
    }
}

// Save writes the script and keeps it open for more work.
TEST_F(ScriptEditor, SaveKeepsTheScriptOpen)
{
    const QString script = writeScript(u"T_open.xml"_s, {{u"D "_s, u"500"_s}});
    ASSERT_TRUE(open(script));
    typeRow(u"D - "_s, {{TestAccess::Ui(*ed).eActionZone, u"650"_s}});
    // Panel 0 shows "Modif." while there are unsaved changes, and Save clears it.
    EXPECT_EQ(ed->StatusPanel(0), u"Modif."_s);
    ed->aSaveExecute();
    EXPECT_TRUE(ed->CDS.Active());
    EXPECT_EQ(TestAccess::Ui(*ed).Grid->rowCount(), 2);
    EXPECT_TRUE(TestAccess::Ui(*ed).aApply->isEnabled());
    EXPECT_TRUE(ed->StatusPanel(0).isEmpty());
    EXPECT_EQ(ed->StatusPanel(2), script);
    EXPECT_FALSE(ed->ScriptChanged());
    TClientDataSet saved;
    saved.DeclareFields(ScriptFieldDefs());
    saved.LoadFromFile(script);
    EXPECT_EQ(saved.RecordCount(), 2);
}

TEST_F(ScriptEditor, AFileThatIsNoScriptIsReportedAndLeftAsItIs)
{
    // older holds the bytes of the older script format and current those of a freshly written one,
    // so cut-short versions of both can be built.
    const QByteArray older = testsupport::readData(u"dialogs/T_older.xml"_s);
    const QByteArray current = fileBytes(writeScript(u"T_current.xml"_s, {{u"D "_s, u"500"_s}}));
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"an XML file of another kind", "<?xml version=\"1.0\"?><catalogue><book/></catalogue>"},
        {"a datapacket cut short", current.left(current.size() / 2)},
        {"an older script cut short", older.left(older.size() - 40)},
        {"a table of other columns",
         "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD "
         "attrname=\"Name\" fieldtype=\"string\" WIDTH=\"255\"/></FIELDS><PARAMS/></METADATA>"
         "<ROWDATA><ROW Name=\"x\"/></ROWDATA></DATAPACKET>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        newEditor();
        const QString fileName = path(u"T_bad.xml"_s);
        writeBytes(fileName, c.bytes);
        // Every broken file is refused, gives exactly one message naming the file, and leaves its
        // bytes untouched.
        EXPECT_FALSE(open(fileName));
        ASSERT_EQ(main.messages.size(), 1);
        EXPECT_TRUE(main.messages.first().contains(u"T_bad.xml"_s))
            << main.messages.first().toStdString();
        EXPECT_EQ(fileBytes(fileName), c.bytes);
        // Save stays disabled, since no script was opened.
        EXPECT_FALSE(TestAccess::Ui(*ed).aSave->isEnabled());
    }
}

// The same script is run two ways: through TZ3950::TransformScript by way of a profile, and
// through the editor's Apply. The results must match record for record.
TEST_F(ScriptEditor, ApplyGivesWhatTheImportsScriptDriverGives)
{
    // A script made in the window, row by row.
    saveAnswer = path(u"T_made.xml"_s);
    ed->aNewExecute();
    typeRow(u"DS - "_s, {{TestAccess::Ui(*ed).eActionZone, u"650"_s},
                         {TestAccess::Ui(*ed).eActionCode, u"x"_s}});
    typeRow(u"A - "_s, {{TestAccess::Ui(*ed).eActionZone, u"590"_s},
                        {TestAccess::Ui(*ed).eActionValue, u"$a added"_s}});
    typeRow(u"AL - "_s, {{TestAccess::Ui(*ed).eActionValue, u"Tome"_s},
                         {TestAccess::Ui(*ed).eNewValue, u"Volume"_s}});
    typeRow(u"M - "_s, {{TestAccess::Ui(*ed).eActionZone, u"245"_s},
                        {TestAccess::Ui(*ed).eActionI1, u"1"_s},
                        {TestAccess::Ui(*ed).eNewZone, u"246"_s}});
    typeRow(u"S - "_s, {{TestAccess::Ui(*ed).eActionZone, u"245"_s},
                        {TestAccess::Ui(*ed).eActionValue, u"ab"_s}});
    // The last typed row has no later Add after it, so it is posted here.
    ASSERT_TRUE(ed->PostRow());
    ed->aSaveExecute();
    const QString script = path(u"T_made.xml"_s);
    ASSERT_TRUE(QFile::exists(script));
    // xmllint checks that the saved script is well-formed XML.
    const auto lint = testsupport::runProgram(u"xmllint"_s, {u"--noout"_s, script});
    ASSERT_TRUE(lint.started) << "xmllint is in scripts/setup-deps";
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();

    const QStringList records = {
        u"001 A1\r\n245 10 $b Tome 2 $a Titre\r\n650  0 $a Sujet $x Sous\r\n"_s,
        u"001 A2\r\n245 00 $a Autre\r\n650  0 $a Sujet\r\n700 1  $a Nom\r\n"_s,
        u"001 A3\r\n100 1  $a Auteur\r\n245 14 $c resp. $a The Tome\r\n"_s,
    };
    // The import's driver, through a profile that names the script.
    TZ3950 &z = main.search;
    // The profile for host SCRIPTED is edited to name the script through FieldsToAdd.
    z.HostName = u"SCRIPTED"_s;
    TClientDataSet &profiles = *z.Notice->CfgTable();
    profiles.LoadFromFile(testsupport::dataPath(u"search/transform_profiles.xml"_s));
    ASSERT_TRUE(profiles.Locate(u"HostName"_s, u"SCRIPTED"_s));
    profiles.Edit();
    profiles.FieldByName(u"FieldsToAdd"_s).SetAsString(u"#SCRIPTFILE=T_made.xml"_s);
    profiles.Post();
    QStringList expected;
    for (const QString &record : records) {
        QString text = record;
        QString leader = kLeader;
        // Each record is transformed with its own copy of the leader.
        z.TransformScript(text, leader, z);
        expected.append(text);
    }
    // The script must change at least one record, otherwise the comparison below would pass with
    // no effect at all.
    ASSERT_NE(expected, records);

    for (const QString &record : records)
        addEntry(record);
    ASSERT_TRUE(open(script));
    ed->aApplyExecute();
    for (int i = 0; i < records.size(); ++i)
        EXPECT_EQ(entryText(i), expected.at(i)) << i;
}

TEST_F(ScriptEditor, ApplyEndsOnAnUnclosedDateMacroAndLeavesIt)
{
    // The 590 row's value holds an unclosed date macro.
    addEntry(u"001 D1\r\n245 10 $a Titre\r\n"_s);
    // With a leader row that changes position 06.
    ASSERT_TRUE(open(writeScript(
        u"T_date.xml"_s,
        {{u"A "_s, u"590"_s, u"$a @DATEyyyy"_s},
         {u"LD"_s, u"LDR"_s, u"c"_s, {}, {}, {}, {}, u"#"_s, u"#"_s, u"0"_s, u"6"_s}})));
    ed->aApplyExecute();
    // The macro text is left as typed. The leader row still runs: position 06 goes from 'a' to
    // 'c', so "00000nam" becomes "00000ncm".
    EXPECT_EQ(entryText(0), u"001 D1\r\n245 10 $a Titre\r\n590    $a @DATEyyyy\r\n"_s);
    EXPECT_EQ(main.search.GetRecord(0)->Leader(), u"00000ncm a2200000 a 4500"_s);
    EXPECT_EQ(ed->result(), QDialog::Accepted);
}

TEST_F(ScriptEditor, ApplyWithoutEntriesSaysSo)
{
    // The record list is empty, so Apply only reports that there is nothing to change and shows no
    // grid.
    ASSERT_TRUE(open(writeScript(u"T_none.xml"_s, {{u"D "_s, u"500"_s}})));
    ed->aApplyExecute();
    EXPECT_EQ(main.messages, QStringList{u"Aucune notice à modifier"_s});
    EXPECT_EQ(main.gridShown, 0);
}

TEST_F(ScriptEditor, TheExportShowsValuesAsText)
{
    if (!testsupport::haveProgram(u"python3"_s))
        FAIL() << "python3 is in scripts/setup-deps";
    ASSERT_TRUE(open(
        writeScript(u"T_export.xml"_s, {{u"A "_s, u"500"_s, u"$a <b>&"_s}, {u"D "_s, u"700"_s}})));
    QList<QUrl> opened;
    // The shell-open handler records the URL instead of launching a browser.
    SetShellOpenHandler([&opened](const QUrl &url) { opened.append(url); });
    const QString exported = program::Folder() + u"/export.htm"_s;
    // python's parser gives the page's text and its tags, as a browser sees
    // them.
    const QString parser = uR"(
import sys, html.parser
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(); self.tags = 0; self.text = []
    def handle_starttag(self, tag, attrs):
        if tag == 'b': self.tags += 1
    def handle_data(self, data): self.text.append(data)
p = P(); p.feed(open(sys.argv[1], encoding='utf-8-sig').read())
print(p.tags); print(''.join(p.text))
)"_s;
    const struct
    {
        int type;
        int boldTags; // the table's column names only
        QString sentence;
    } cases[] = {
        {0, 0, u"For zone 500 do ADD FIELD  value=\"$a <b>&\"  (A )"_s},
        {1, 18, u"$a <b>&"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        QFile::remove(exported);
        // The export type is answered by the case instead of a dialog.
        ed->AskExportType = [&c] { return c.type; };
        ed->BExportClick();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.takeFirst(), QUrl::fromLocalFile(exported));
        const auto read = testsupport::runProgram(u"python3"_s, {u"-c"_s, parser, exported});
        ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
        const QString out = QString::fromUtf8(read.out);
        // The parser's first output line is the tag count.
        EXPECT_EQ(out.section(u'\n', 0, 0).toInt(), c.boldTags);
        EXPECT_TRUE(out.contains(c.sentence)) << out.toStdString();
        if (c.type == 0) {
            QTextBrowser page;
            page.resize(700, 200);
            page.setHtml(QString::fromUtf8(fileBytes(exported)));
            saveScreenshot(&page, u"script_editor_code_export"_s);
        }
    }
    // The default shell-open handler is restored.
    SetShellOpenHandler({});

    // Without a browser the page is still written, and the cataloguer
    // learns where.
    if (QStandardPaths::findExecutable(u"xdg-mime"_s).isEmpty())
        FAIL() << "xdg-mime is missing (scripts/setup-deps installs xdg-utils)";
    QFile::remove(exported);
    main.messages.clear();
    {
        // The bare desktop applies only inside this block, so only this export runs without
        // applications.
        const testsupport::DesktopWithoutApplications bare(
            QDir::current().filePath(u"no-applications"_s));
        ed->BExportClick();
    }
    EXPECT_TRUE(QFileInfo::exists(exported));
    ASSERT_EQ(main.messages.size(), 1);
    EXPECT_TRUE(main.messages.at(0).startsWith(u"La page a été écrite sous "_s + exported))
        << main.messages.at(0).toStdString();
}

// One row per action. Selecting each row in turn shows which boxes its action displays and what
// panel 1 says.
TEST_F(ScriptEditor, TheActionDecidesWhichBoxesShow)
{
    ASSERT_TRUE(open(writeScript(
        u"T_show.xml"_s,
        {{u"A "_s, u"500"_s, u"$a x"_s},
         {u"LD"_s,
          u"LDR"_s,
          u"c"_s,
          {},
          u"245"_s,
          u"%"_s,
          u"Tit"_s,
          u"#"_s,
          u"#"_s,
          u"0"_s,
          u"5"_s},
         {u"AL"_s, {}, u"Tome"_s, u"a"_s, {}, {}, {}, u"#"_s, u"#"_s, u"#"_s, u"#"_s, {}, u"Vol"_s},
         {u"RA"_s, u"245"_s, {}, u"a"_s}})));
    // The fixed size gives the screenshots taken below a stable layout.
    ed->resize(1100, 640);
    ed->show();
    const struct
    {
        int row;
        bool becomes, actionCode, newCode;
        QString panel;
    } cases[] = {
        {0, false, false, false, u"A - Ajouter une zone"_s},
        {1, false, false, false, u"LD - Modifier le guide (leader)"_s},
        {2, true, true, true, u"AL - Remplacer une chaîne (zone ou toutes)"_s},
        // "RA" shows its code and leaves the other as it was.
        {3, false, true, true,
         u"RA - Supprimer l'article initial (avec caractère de non-classement)"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        TestAccess::Ui(*ed).Grid->setCurrentCell(c.row, 0);
        EXPECT_EQ(TestAccess::Ui(*ed).gNew->isVisible(), c.becomes);
        EXPECT_EQ(TestAccess::Ui(*ed).eActionCode->isVisible(), c.actionCode);
        // isVisibleTo gNew checks eNewCode's own flag, regardless of whether gNew is shown. On the
        // RA row it stays as the AL row left it.
        EXPECT_EQ(TestAccess::Ui(*ed).eNewCode->isVisibleTo(TestAccess::Ui(*ed).gNew), c.newCode);
        EXPECT_EQ(ed->StatusPanel(1), c.panel);
        if (c.row == 0)
            saveScreenshot(ed.get(), u"script_editor_open"_s);
        if (c.row == 1)
            saveScreenshot(ed.get(), u"script_editor_leader_row"_s);
    }
    // With the last row (RA, Sequence 4) current, Up is enabled and Down is not.
    EXPECT_TRUE(TestAccess::Ui(*ed).BUp->isEnabled());
    EXPECT_FALSE(TestAccess::Ui(*ed).BDown->isEnabled());
    // Up swaps the RA and AL rows: RA takes Sequence 3, AL takes 4, and the script is marked
    // changed.
    ed->BUpClick();
    EXPECT_EQ(ed->CDS.FieldByName(u"Action"_s).AsString(), u"RA"_s);
    EXPECT_EQ(ed->CDS.FieldByName(u"Sequence"_s).AsInteger(), 3);
    ed->CDS.Locate(u"Sequence"_s, 4);
    EXPECT_EQ(ed->CDS.FieldByName(u"Action"_s).AsString(), u"AL"_s);
    EXPECT_TRUE(ed->ScriptChanged());
}
