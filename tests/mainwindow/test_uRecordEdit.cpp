// Editing and converting the current record: the conversion to the local
// format with the site's scripts, and its use on selection and by callers
// that convert entries one after the other.

#include "MainWindowTest.h"

#include "dialogs/uConfig.h"
#include "dialogs/uVericat.h"
#include "mainwindow/RecordEditing.h"
#include "mainwindow/Validation.h"
#include "platform/Ansi.h"
#include "platform/ClientDataSet.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace guitest;
using testsupport::dataPath;
using testsupport::readFile;
using testsupport::RecordingMessageSink;
using testsupport::runProgram;
using testsupport::writeFile;

namespace {

const QString kLeader = u"00000nam a2200000 a 4500"_s;

// Site profiles: FORMAT 1 is MARC 21, 2 UNIMARC; the scripts are the
// engine's fixtures.
QString profilesXml()
{
    const auto row = [](const QString &host, const QString &format, const QString &add) {
        return u"<ROW HostName=\"%1\" FORMAT=\"%2\" FieldsToAdd=\"%3\"/>"_s.arg(host, format, add);
    };
    const QString nl = u"&#13;&#10;"_s;
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA>"
           "<FIELDS><FIELD attrname=\"HostName\" fieldtype=\"string.uni\" WIDTH=\"40\"/>"
           "<FIELD attrname=\"FORMAT\" fieldtype=\"string\" WIDTH=\"10\"/>"
           "<FIELD attrname=\"FieldsToAdd\" fieldtype=\"bin.hex\" SUBTYPE=\"WideText\"/>"
           "</FIELDS><PARAMS/></METADATA><ROWDATA>"_s +
           row(u"PLAIN"_s, u"1"_s, u"040    $a ZZ"_s + nl) + row(u"UNI"_s, u"2"_s, QString()) +
           row(u"SCRIPTED"_s, u"1"_s,
               u"#SCRIPTFILE=T_first.xml"_s + nl + u"#SCRIPTFILE=T_second.xml"_s + nl) +
           row(u"MISSING"_s, u"1"_s,
               u"#SCRIPTFILE=T_missing.xml"_s + nl + u"#SCRIPTFILE=T_first.xml"_s + nl) +
           row(u"REFUSE"_s, u"1"_s, u"#SCRIPTFILE=T_refuse.xml"_s + nl) +
           u"</ROWDATA></DATAPACKET>"_s;
}

} // namespace

class Conversion : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        QDir().mkpath(u"cfg"_s);
        const QDir fixtures(dataPath(u"search"_s));
        for (const QString &name : fixtures.entryList({u"T_*.xml"_s}, QDir::Files)) {
            QFile::remove(u"cfg/"_s + name);
            ASSERT_TRUE(QFile::copy(fixtures.filePath(name), u"cfg/"_s + name));
        }
        QFile::remove(u"cfg/FieldsToAccept.txt"_s);
        ASSERT_TRUE(QFile::copy(sourcePath(u"resources/config/FieldsToAccept.txt"_s),
                                u"cfg/FieldsToAccept.txt"_s));
        z->CfgFilePath = QDir(u"cfg"_s).absolutePath() + u'/';
        z->Notice->CfgFilePath = z->CfgFilePath;
        z->Notice->Initialize();
        z->Notice->CfgTable()->SetXMLData(profilesXml());
        record().cSite->clear();
        record().cSite->addItems({u"PLAIN"_s, u"UNI"_s, u"SCRIPTED"_s, u"MISSING"_s, u"REFUSE"_s});
        z->TransformByScript = false;
        z->ApplyFilterAfter = false;
        z->Notice->CheckISBN = false;
        main->FromOAI = false;
        main->ExportCanceled = false;
    }

    // The conversion of a text for a site, as the callers run it: MemoX in,
    // MemoX out.
    QString convert(const QString &site, const QString &text)
    {
        record().cSite->setCurrentText(site);
        record().MemoX->setPlainText(text);
        main->ExportCanceled = false;
        main->RecordEditing->aTransformExecute();
        return record().MemoX->toPlainText();
    }

    // What the import's script driver makes of the same text and leader,
    // then the copy-time changes.
    QString importScripts(const QString &site, const QString &text)
    {
        EXPECT_TRUE(z->LoadFromProfile(site));
        QString raw = text;
        QString leader = kLeader;
        z->TransformScript(raw, leader, *z);
        return z->TransformNotice(rtl::SplitListText(raw)).join(u'\n');
    }

    // The texts of the message boxes shown since count, without line breaks.
    QStringList boxesSince(qsizetype count) const
    {
        QStringList texts = boxes.texts().mid(count);
        for (QString &t : texts)
            t.remove(u"<br>"_s);
        return texts;
    }

    // Every message box is answered and kept, so that a case that shows one
    // it should not fails instead of waiting.
    ModalWatcher boxes;
    const QString record1 = u"001 R1\n245 10 $c X $b Y $a Titre\n500    $a Note"_s;
};

// Each pair is a pasted text and the leader expected afterwards: the first text carries an LDR
// line and that line becomes the leader, while the second has none and keeps kLeader.
TEST_F(Conversion, TheRecordKeepsItsLeaderOrTheRecordObjects)
{
    for (const auto &[text, leader] :
         {std::pair{u"LDR 01234cam a2200301 i 4500\n001 A\n245 10 $a T"_s,
                    u"01234cam a2200301 i 4500"_s},
          {u"001 A\n245 10 $a T"_s, kLeader}}) {
        SCOPED_TRACE(text.toStdString());
        // Reset on every pass so the second case cannot inherit the leader the first case set.
        z->Notice->SetLeader(kLeader);
        const QStringList out = convert(u"PLAIN"_s, text).split(u'\n');
        EXPECT_EQ(z->Notice->Leader(), leader);
        EXPECT_TRUE(out.contains(u"001 A"_s));
        EXPECT_TRUE(out.contains(u"245 10 $a T"_s));
        // Both texts gain the 040 field that the PLAIN row of profilesXml adds, whatever their
        // leader.
        EXPECT_TRUE(out.contains(u"040    $a ZZ"_s)); // the site's added field
    }
}

// The UNI row has FORMAT 2, so its record goes through TransformMarc21. The test rebuilds that
// path by hand and requires the same lines, which shows that the conversion ran once and not
// twice.
TEST_F(Conversion, AUnimarcRecordIsConvertedOnce)
{
    // TransformMarc21 needs this conversion table in the configuration folder. The copy fails if
    // the file is already there, and the assertion reports that.
    ASSERT_TRUE(QFile::copy(sourcePath(u"resources/config/unimarc.cds"_s), u"cfg/unimarc.cds"_s));
    const QString unimarc = u"001 U1\n200 1  $a Le titre $f Un auteur\n700  1 $a Auteur $b Un"_s;
    z->Notice->SetLeader(kLeader);
    const QStringList out = convert(u"UNI"_s, unimarc).split(u'\n');
    // A conversion that could not find its table or hit a fault would show a box, so no box may
    // have been recorded.
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();

    // Cleared so that the reference conversion starts from an empty record rather than the one
    // just converted.
    z->Notice->Clear();
    // The reference gives the leader as an LDR line ended by CR LF, as TransformMarc21 is fed
    // here, and must yield a MARC 21 245 for the comparison to mean anything.
    const QString once = z->Notice->TransformMarc21(u"LDR "_s + kLeader + u"\r\n"_s + unimarc);
    ASSERT_TRUE(once.contains(u"245 1"_s)) << once.toStdString();
    z->TransformByScript = true; // the conversion is done: no second one
    const QStringList expected = z->TransformNotice(rtl::SplitListText(once));
    EXPECT_EQ(out, expected);
}

// Runs the SCRIPTED and REFUSE sites through convert. For each, the outcome is checked: the text
// produced, the ExportCanceled flag, boxes and messages.
TEST_F(Conversion, SiteScripts)
{
    z->TransformByScript = true;
    struct Case
    {
        QString site;
        bool oai;
        QString expected;      // empty: the record is gone
        QString message;       // part of the one plain message, empty for none
        bool canceled = false; // ExportCanceled afterwards
    };
    // The expected result for SCRIPTED comes from the import's own script driver on the same
    // record. The assertion that it contains Title proves the scripts changed the record, so the
    // equality below is not a comparison of two untouched texts.
    const QString both = importScripts(u"SCRIPTED"_s, record1);
    ASSERT_TRUE(both.contains(u"Title"_s)) << both.toStdString();
    // SCRIPTED from a search must match the driver. REFUSE from a search drops the record, cancels
    // the export and sends one message. REFUSE from OAI drops the record silently and does not
    // cancel.
    const QList<Case> cases{
        {u"SCRIPTED"_s, false, both, QString()},
        {u"REFUSE"_s, false, QString(), u"Condition: contains"_s, true},
        {u"REFUSE"_s, true, QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.site.toStdString() + (c.oai ? " OAI" : ""));
        main->FromOAI = c.oai;
        RecordingMessageSink messages;
        // Counted before convert, so that boxesSince looks only at boxes this case raised.
        const qsizetype before = boxes.seen().size();
        const QString out = convert(c.site, u"LDR "_s + kLeader + u'\n' + record1);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(main->ExportCanceled, c.canceled);
        // A refusal is reported through the message sink, never as a box, so no case may add one.
        EXPECT_TRUE(boxesSince(before).isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.messages().isEmpty())
                << messages.messages().join(u'|').toStdString();
        } else {
            ASSERT_EQ(messages.messages().size(), 1);
            EXPECT_TRUE(messages.messages().first().contains(c.message));
            // The message quotes the value the condition matched, in lower case, while record1 has
            // Titre.
            EXPECT_TRUE(messages.messages().first().contains(u"Value: titre"_s));
        }
    }
    // The scripts took the leader line off; the leader's position 06 was
    // changed by the first script.
    main->FromOAI = false;
    // A fresh conversion outside the loop, so the leader label reflects only SCRIPTED's scripts
    // and not a refused case.
    convert(u"SCRIPTED"_s, u"LDR "_s + kLeader + u'\n' + record1);
    EXPECT_EQ(record().LLeader->text(), u"00000ncm a2200000 a 4500"_s);
}

// MISSING lists an absent script before T_first.xml. One box names the missing file and says no
// transformation was done.
TEST_F(Conversion, AMissingFirstScriptStopsBoth)
{
    z->TransformByScript = true;
    const QString out = convert(u"MISSING"_s, record1);
    ASSERT_EQ(boxesSince(0).size(), 1);
    EXPECT_TRUE(boxesSince(0).first().contains(u"T_missing.xml missing"_s));
    EXPECT_TRUE(boxesSince(0).first().contains(u"No transformation"_s));
    // The record comes back with its own $a Titre and no Title, so the second, present script did
    // not run either.
    EXPECT_TRUE(out.contains(u"$a Titre"_s)) << out.toStdString();
    EXPECT_FALSE(out.contains(u"Title"_s));
}

// Adds a site whose only script is a copy of T_refuse.xml. In the copy, the row with Action PP
// gets another action, and the text it adds becomes the @BIBID@ macro, so the script adds a 590
// field naming the record.
TEST_F(Conversion, BibIdMacroAndIsbnCheck)
{
    // A script after the site's rules adds a field that names the record.
    writeFile(u"cfg/T_bibid.xml"_s, readFile(dataPath(u"search/T_refuse.xml"_s))
                                        .replace("<ROW Action=\"PP\"", "<ROW Action=\"XX\"")
                                        .replace("$a added", "$a @BIBID@"));
    // Append, the field setters and Post add a sixth row to the profile table that SetUp filled.
    z->Notice->CfgTable()->Append();
    z->Notice->CfgTable()->FieldByName(u"HostName"_s).SetAsString(u"BIBID"_s);
    z->Notice->CfgTable()->FieldByName(u"FORMAT"_s).SetAsString(u"1"_s);
    z->Notice->CfgTable()->FieldByName(u"FieldsToAdd"_s).SetAsString(u"#SCRIPTFILE=T_bibid.xml"_s);
    z->Notice->CfgTable()->Post();
    // The site box must also list the name, or setCurrentText in convert would not select it.
    record().cSite->addItem(u"BIBID"_s);
    z->TransformByScript = true;
    // With the filter and the ISBN check on, the site's rules run before the script and ISBNs are
    // checked.
    z->ApplyFilterAfter = true;
    z->Notice->CheckISBN = true;
    struct Case
    {
        QString text;
        QString line;
        QStringList messages;
    };
    // With 001 B7, the macro is replaced by B7. Without a 001 it stays as written. In the third
    // record, the first 020 raises no box and the second, with its trailing colon, raises exactly
    // the one box listed; 001 B8 only shows that the record survived.
    const QList<Case> cases{
        {u"001 B7\n245 10 $a T"_s, u"590    $a B7"_s, {}},
        {u"245 10 $a T"_s, u"590    $a @BIBID@"_s, {}},
        {u"001 B8\n020    $a 978-2-07-036822-8 (br.)\n020    $a 2070368221 :\n245 10 $a T"_s,
         u"001 B8"_s,
         {u"ISBN 2070368221 invalid"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const qsizetype before = boxes.seen().size();
        const QString out = convert(u"BIBID"_s, c.text);
        EXPECT_TRUE(out.split(u'\n').contains(c.line)) << out.toStdString();
        // The comparison is with the whole list, so the number of boxes and their order both
        // count.
        EXPECT_EQ(boxesSince(before), c.messages);
    }
}

// Converts two of three stored entries as the record page would, checking each against the import
// driver. It then requires every stored MARC text to be byte for byte what it was, so the
// conversion works on MemoX and not on the list.
TEST_F(Conversion, EntriesConvertedInTurnLeaveTheStoredTextsAlone)
{
    z->TransformByScript = true;
    addEntry(*z, u"e1"_s, QString(), u"Titre un"_s, kLeader);
    addEntry(*z, u"e2"_s, QString(), u"Titre deux"_s, kLeader);
    addEntry(*z, u"e3"_s, QString(), u"Titre trois"_s, kLeader);
    // Copies taken before any conversion, compared at the end with the entries.
    QStringList stored;
    for (int i = 0; i < 3; ++i)
        stored << z->GetRecord(i)->MARC();
    // Left on 3 while entries 0 and 1 are converted, so the conversion cannot rely on the
    // converted text being the active entry's.
    z->ActiveRecord = 3;
    for (int i = 0; i < 2; ++i) {
        const QString text = z->GetRecord(i)->MARC();
        const QString expected = importScripts(u"SCRIPTED"_s, text);
        EXPECT_EQ(convert(u"SCRIPTED"_s, text), expected);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(z->GetRecord(i)->MARC(), stored.at(i));
}

// Selecting a received entry shows it converted by its host's scripts, as SCRIPTED turns Titre
// into Title. The entry itself and the grid's cell keep the text as received.
TEST_F(Conversion, SelectionConvertsTheRecord)
{
    z->TransformByScript = true;
    addEntry(*z, u"s1"_s, QString(), u"Titre"_s, kLeader);
    // The host name decides which profile's scripts run on selection, so this entry goes through
    // SCRIPTED.
    z->GetRecord(0)->setHostName(u"SCRIPTED"_s);
    main->ResultTree->ShowGrid();
    main->ui.PControl->setCurrentWidget(main->RecordPage);
    z->ActiveRecord = 1;
    const QString received = z->GetRecord(0)->MARC();
    main->aSelectNoticeExecute();
    EXPECT_TRUE(record().MemoX->toPlainText().contains(u"245 10 $a Title"_s))
        << record().MemoX->toPlainText().toStdString();
    EXPECT_EQ(z->GetRecord(0)->MARC(), received);
    EXPECT_EQ(cell(2, 4), u"$a Titre"_s);
}

// ---------------------------------------------------------------------------
// Validation by the outside validator, here a stand-in script that keeps
// what it was given and answers as the case says.

class Validation : public MainWindowTest
{
protected:
    // Every path made here has a blank in it, so the test catches any argument the validator gets
    // split in two. The script writes its arguments one per line to args.txt and copies the record
    // file to got.rec. What it writes into its third argument depends on STANDIN_ANSWER: hang
    // sleeps 30 seconds, none writes nothing, and any other value goes through printf.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        const QDir here(QDir::currentPath());
        files = here.filePath(u"vericat files/"_s);
        program = here.filePath(u"vericat program/"_s);
        QDir().mkpath(files);
        QDir().mkpath(program);
        writeFile(files + u"vtlsbimo.val"_s, "default rules");
        writeFile(files + u"books.val"_s, "book rules");
        const QString script = program + u"stand in.sh"_s;
        // printf turns the backslash sequences in STANDIN_ANSWER into real line breaks. A test's C
        // string "\\r\\n" thus reaches the error file as CR LF.
        writeFile(script, "#!/bin/sh\n"
                          "here=$(dirname \"$0\")\n"
                          "printf '%s\\n' \"$@\" > \"$here/args.txt\"\n"
                          "cp \"$1\" \"$here/got.rec\"\n"
                          "case \"$STANDIN_ANSWER\" in\n"
                          "  hang) exec sleep 30 ;;\n"
                          "  none) ;;\n"
                          "  *) printf \"$STANDIN_ANSWER\" > \"$3\" ;;\n"
                          "esac\n");
        // Without owner execute permission the program could not be started, and every case would
        // end as not validated.
        QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
        z->VericatFilesDirectory = files.chopped(1); // the final "/" is put back
        z->VericatDirectory = program;
        z->VericatProgram = script;
        z->VericatTimeout = 20;
        z->CfgFilePath = here.filePath(u"config folder/"_s);
        QDir().mkpath(z->CfgFilePath);
        // The mapping table picks the rules file from the leader. kLeader, with a at 06 and m at
        // 07, matches this one row and gets books.val. A leader with c at 06 matches no row and
        // gets the default vtlsbimo.val (see the Answers cases).
        TClientDataSet &table = z->MappingTables.Vericat;
        table.EmptyDataSet();
        table.Append();
        table.FieldByName(u"BibLevel"_s).SetAsString(u"m"_s);
        table.FieldByName(u"DocType"_s).SetAsString(u"a"_s);
        table.FieldByName(u"FileName"_s).SetAsString(u"books.val"_s);
        table.Post();
        main->ui.PControl->setCurrentWidget(main->RecordPage);
    }
    // Unset so that a later test does not start the script with this test's answer.
    void TearDown() override
    {
        qunsetenv("STANDIN_ANSWER");
        MainWindowTest::TearDown();
    }

    // The record of the record page validated, the stand-in answering.
    void validate(const QByteArray &answer, const QString &leader = kLeader)
    {
        // Set before validation starts, since the script reads it when it runs.
        qputenv("STANDIN_ANSWER", answer);
        record().MemoX->setPlainText(u"001 B1\n245 10 $a "_s + title + u"\n650  0 $a Jardins"_s);
        record().LLeader->setText(leader);
        // The status panel is cleared so that a status left by an earlier case cannot pass for
        // this one's.
        main->SetStatusPanel(1, QString());
        main->Validation->aValidateExecute();
        waitForValidation();
    }
    // What the validator found is told once it has ended.
    void waitForValidation() const
    {
        // Validation ends after aValidateExecute returns, so results are read only once Validating
        // is false. A failed wait is reported, and the checks that follow still run.
        EXPECT_TRUE(waitUntil([this] { return !main->Validation->Validating(); }));
    }
    QString gridCell(int row, int column) const
    {
        // A cell never filled has no item; it reads as an empty string rather than dereferencing
        // null.
        const QTableWidgetItem *item = TestAccess::Ui(*FVericat).SGV->item(row, column);
        return item ? item->text() : QString();
    }

    QString files;
    QString program;
    // 50 characters.
    const QString title = u"Les jardins suspendus de la ville haute, tome un !"_s;
    // Declared as a member so that its handlers are in place while every validation in the test
    // runs.
    ModalWatcher boxes;
};

// One validation whose answer holds a 001 line, one error and a No errors line. The grid must show
// only the error, in one row, with the record number, its 001, the title cut to 40 characters plus
// "...", and the rules file.
TEST_F(Validation, ErrorsAreListedAndTheRecordIsOneIso2709Record)
{
    QStringList grids;
    // The handler records the grid's row count at the moment the result dialog opens. A list of
    // exactly "1" means it opened once, already filled.
    boxes.setHandler([&](QDialog *dialog) {
        if (dialog == FVericat) {
            saveScreenshot(dialog, u"validation"_s);
            grids << QString::number(TestAccess::Ui(*FVericat).SGV->rowCount());
        }
        dialog->accept();
    });
    validate("001 B1\\r\\nField 245: first indicator\\r\\nNo errors\\r\\n\\r\\n");
    EXPECT_EQ(grids, QStringList{u"1"_s});
    ASSERT_EQ(TestAccess::Ui(*FVericat).SGV->rowCount(), 1);
    EXPECT_EQ(gridCell(0, 0), QString::number(z->ActiveRecord));
    EXPECT_EQ(gridCell(0, 1), u"B1"_s);
    EXPECT_EQ(gridCell(0, 2), title.left(40) + u"..."_s);
    EXPECT_EQ(gridCell(0, 3), u"books.val"_s);
    EXPECT_EQ(gridCell(0, 4), u"Field 245: first indicator"_s);

    // The three files arrive whole, blanks and all.
    const QStringList args = QString::fromUtf8(readFile(program + u"args.txt"_s)).split(u'\n');
    ASSERT_GE(args.size(), 3);
    EXPECT_TRUE(args.at(0).startsWith(z->CfgFilePath)) << args.at(0).toStdString();
    EXPECT_EQ(args.at(1), files + u"books.val"_s);
    EXPECT_TRUE(args.at(2).endsWith(u".err"_s));
    // The error file named in the arguments must be gone once the answer has been read.
    EXPECT_FALSE(QFileInfo::exists(args.at(2))); // the error file is deleted

    // What the validator got is one record for YAZ.
    const auto dump = runProgram(u"yaz-marcdump"_s, {u"-o"_s, u"line"_s, program + u"got.rec"_s});
    const QStringList lines = QString::fromUtf8(dump.out).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.filter(u"001 B1"_s).size(), 1) << dump.out.toStdString();
    EXPECT_EQ(lines.filter(u"245 10 $a "_s + title).size(), 1) << dump.out.toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression(u"^[0-9]{5}nam"_s)).size(), 1);
}

// Three answers, with the rows, the status and the rules file each should give. A program that
// does not exist is tried at the end.
TEST_F(Validation, Answers)
{
    struct Case
    {
        QByteArray answer;
        QString leader;
        int rows;
        QString status;
        QString validationFile;
    };
    // Must not be empty, or the status comparisons against it would pass for any blank panel.
    const QString notValidated = TLanguageDispatcher::Instance().Text(u"TFVericat"_s, u"IDS_1"_s);
    ASSERT_FALSE(notValidated.isEmpty());
    // No errors gives no row and "Verif. ok...". An error under a leader with c at 06 gives one
    // row and uses the default rules. "none" writes no error file and ends as not validated.
    const QList<Case> cases{
        {"001 B1\\r\\nNo errors\\r\\n", kLeader, 0, u"Verif. ok..."_s, u"books.val"_s},
        {"Tag 001 missing\\n", u"00000ncm a2200000 a 4500"_s, 1, QString(), u"vtlsbimo.val"_s},
        {"none", kLeader, 0, notValidated, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        validate(c.answer, c.leader);
        EXPECT_EQ(TestAccess::Ui(*FVericat).SGV->rowCount(), c.rows);
        // An empty status in a case means that status is not checked.
        if (!c.status.isEmpty()) {
            EXPECT_EQ(main->StatusPanel(1), c.status);
        }
        // The "none" case skips the argument check.
        if (!c.validationFile.isEmpty()) {
            const QStringList args =
                QString::fromUtf8(readFile(program + u"args.txt"_s)).split(u'\n');
            EXPECT_EQ(args.value(1), files + c.validationFile);
        }
    }
    // A program that is not there.
    z->VericatProgram = program + u"absent"_s;
    validate("001 B1\\r\\n");
    EXPECT_EQ(main->StatusPanel(1), notValidated);
}

// A validator that never answers is ended in two ways, each within 15 seconds and each leaving the
// not-validated status: by the time-out, and by the Stop button.
TEST_F(Validation, AHangingValidatorIsEnded)
{
    const QString notValidated = TLanguageDispatcher::Instance().Text(u"TFVericat"_s, u"IDS_1"_s);
    // By the time-out.
    z->VericatTimeout = 1;
    QElapsedTimer clock;
    clock.start();
    validate("hang");
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(main->StatusPanel(1), notValidated);

    // By Stop, while a timer of the window's thread keeps ticking: pressed
    // once the validator runs (it has written its arguments) and the timer
    // has ticked a few times.
    z->VericatTimeout = 600;
    // Removed so that its reappearance proves this run's script has started.
    QFile::remove(program + u"args.txt"_s);
    int ticks = 0;
    QTimer ticker;
    // The ticker runs on the window's thread. More than five ticks shows the event loop kept
    // turning during validation. StopValidate being false stops the handler from clicking a second
    // time.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks > 5 && !FVericat->StopValidate && QFile::exists(program + u"args.txt"_s))
            TestAccess::Ui(*FVericat).BStop->click();
    });
    ticker.start(20);
    clock.restart();
    validate("hang");
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_GT(ticks, 5);
    EXPECT_EQ(main->StatusPanel(1), notValidated);
    EXPECT_TRUE(FVericat->StopValidate);
}

// aSetValidateExecute validates every listed entry, one after the other. Each gets the same
// one-error answer, so the grid must hold one row per entry, numbered 1 and 2 with their 001s, and
// the counter reads 2/2.
TEST_F(Validation, EveryResultInTurn)
{
    addEntry(*z, u"v1"_s, QString(), u"Un"_s, kLeader);
    addEntry(*z, u"v2"_s, QString(), u"Deux"_s, kLeader);
    main->ResultTree->ShowGrid();
    // Any question box with a No button is answered No, and every other dialog is accepted, so no
    // step waits on the screen.
    boxes.setHandler([](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog); box && box->button(QMessageBox::No))
            box->button(QMessageBox::No)->click();
        else
            dialog->accept();
    });
    qputenv("STANDIN_ANSWER", "001 x\\nField 650: missing\\n");
    main->Validation->aSetValidateExecute();
    waitForValidation();
    ASSERT_EQ(TestAccess::Ui(*FVericat).SGV->rowCount(), 2);
    EXPECT_EQ(gridCell(0, 0), u"1"_s);
    EXPECT_EQ(gridCell(0, 1), u"v1"_s);
    EXPECT_EQ(gridCell(1, 0), u"2"_s);
    EXPECT_EQ(gridCell(1, 1), u"v2"_s);
    EXPECT_FALSE(FVericat->transf);
    EXPECT_EQ(TestAccess::Ui(*FVericat).LCount->text(), u"2/2"_s);
    // The dialog is closed here so that it does not stay open after this test.
    FVericat->close();
}

// ---------------------------------------------------------------------------
// Pasting, macros, the XML page's tools and transliteration

TEST(NormalizePastedMarc, WebDisplaysBecomeMarcText)
{
    struct Case
    {
        QString pasted;
        QString expected;
    };
    const QList<Case> cases{
        // Tags alone on their lines; the last field ends with the text.
        {u"001\r\nR123\r\n245\r\n10 $a Titre $b sous-titre"_s,
         u"001 R123\r\n245 10 $a Titre $b sous-titre"_s},
        // A control number of digits is data, not a tag.
        {u"001\r\n123456\r\n245\r\n10 $a Titre"_s, u"001 123456\r\n245 10 $a Titre"_s},
        // Indicators apart, a double blank in the subfields.
        {u"001 X\r\n245 1 0 $a Titre  long"_s, u"001 X\r\n245 10 $a Titre long"_s},
        {u"001 X\r\n650   7 $a Jardins"_s, u"001 X\r\n650  7 $a Jardins"_s},
        // Header lines dropped, the leader kept.
        {u"Notice\r\nLeader 00000nam a2200000 a 4500\r\n001 X\r\n245 00 $a T"_s,
         u"LDR 00000nam a2200000 a 4500\r\n001 X\r\n245 00 $a T"_s},
        // A bare leader as the first line is the leader, not a field "000".
        {u"00714cam a2200205 i 4500\r\n001 X\r\n245 00 $a T"_s,
         u"LDR 00714cam a2200205 i 4500\r\n001 X\r\n245 00 $a T"_s},
        {u"00714cam a2200205 i 4500\r\n001\r\nX\r\n245\r\n00 $a T"_s,
         u"LDR 00714cam a2200205 i 4500\r\n001 X\r\n245 00 $a T"_s},
        // Marks of the display.
        {u"001 X\r\n245\t10 \u2021a Tom &amp; Jerry\u200E &#233;t&#xE9;"_s,
         u"001 X\r\n245 10 $a Tom & Jerry été"_s},
    };
    // NormalizePastedMarc is static, so these cases need no window or record.
    for (const Case &c : cases)
        EXPECT_EQ(TRecordEditing::NormalizePastedMarc(c.pasted), c.expected)
            << c.pasted.toStdString();
}

// Derives from Conversion so that the pasted records find the same site profiles and scripts.
class Editing : public Conversion
{
protected:
    void paste(const QString &text)
    {
        // The paste action reads the system clipboard, so the text is put there first.
        QApplication::clipboard()->setText(text);
        main->RecordEditing->aPasteFromClipboardExecute();
    }
};

// Three pastes of one record: plain UTF-8, UTF-8 read as single bytes, and a record with a short
// LDR line. Each must be the only entry, with é restored. A bare leader line and a refused plain
// text follow.
TEST_F(Editing, PasteOfOneRecord)
{
    main->ui.PControl->setCurrentWidget(main->RecordPage);
    for (const auto &[pasted, title] :
         {std::pair{u"001 P1\n245 10 $a Café au jardin"_s, u"245 10 $a Café au jardin"_s},
          {u"001 P1\n245 10 $a CafÃ© au jardin"_s, u"245 10 $a Café au jardin"_s},
          {u"LDR 01234cam\n001 P1\n245 10 $a Été"_s, u"245 10 $a Été"_s}}) {
        SCOPED_TRACE(pasted.toStdString());
        record().cSite->setCurrentText(u"PLAIN"_s);
        paste(pasted);
        // The list page shows the pasted record as received.
        EXPECT_TRUE(main->RecordCopy.Lines().contains(title))
            << main->RecordCopy.Lines().join(u'|').toStdString();
        // One entry after each paste: a paste replaces the list rather than adding to it.
        ASSERT_EQ(z->RecordList.Count(), 1);
        EXPECT_TRUE(z->GetRecord(0)->MARC().contains(title));
    }
    // The leader's type and level came with the short LDR line.
    EXPECT_EQ(z->GetRecord(0)->Leader(), u"xxxxxcam a22yyyyy a 4500"_s);

    // A whole leader as the first line is the record's leader.
    record().cSite->setCurrentText(u"PLAIN"_s);
    paste(u"00714cam a2200205 i 4500\n001 P2\n245 10 $a Été"_s);
    ASSERT_EQ(z->RecordList.Count(), 1);
    EXPECT_EQ(z->GetRecord(0)->Leader(), u"00714cam a2200205 i 4500"_s);
    // The bare leader line must not be read as a field with tag 000.
    EXPECT_FALSE(z->GetRecord(0)->MARC().contains(u"000 "_s))
        << z->GetRecord(0)->MARC().toStdString();
    // Selected, it is the record of the record page.
    main->ui.PControl->setCurrentWidget(main->RecordPage);
    main->aSelectNoticeExecute();
    EXPECT_TRUE(record().MemoX->toPlainText().split(u'\n').contains(u"245 10 $a Été"_s))
        << record().MemoX->toPlainText().toStdString();
    saveScreenshot(main, u"record_page_after_paste"_s);
    // Checked over every paste above, since the watcher has seen all of them.
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();

    // Plain text is refused and nothing changes.
    record().MemoX->setPlainText(u"001 P1\n245 10 $a Garde"_s);
    RecordingMessageSink messages;
    paste(u"Bonjour, voici la notice"_s);
    EXPECT_EQ(messages.messages(), QStringList{u"Not a MARC or MarcXML record"_s});
    EXPECT_EQ(record().MemoX->toPlainText(), u"001 P1\n245 10 $a Garde"_s);
    EXPECT_EQ(z->RecordList.Count(), 1);
}

// "Coller XML": the records are those of the site in the record page's box,
// whose profile is found.
TEST_F(Editing, PastedMarcXmlIsListedUnderTheSiteChosen)
{
    // The site in the record page's box is the one the records are listed under, and its profile
    // must be found.
    record().cSite->setCurrentText(u"PLAIN"_s);
    QApplication::clipboard()->setText(
        u"<?xml version=\"1.0\"?><collection xmlns=\"http://www.loc.gov/MARC21/slim\">"
        "<record><leader>00000nam a2200000 a 4500</leader>"
        "<controlfield tag=\"001\">X1</controlfield><datafield tag=\"245\" ind1=\"1\" "
        "ind2=\"0\"><subfield code=\"a\">Titre</subfield></datafield></record></collection>"_s);
    RecordingMessageSink messages;
    main->ui.bPaste->trigger();
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'|').toStdString();
    // A missing profile would show as a box with this text, so its absence is what is checked.
    EXPECT_FALSE(boxes.texts().join(u'|').contains(u"Profil introuvable"_s))
        << boxes.texts().join(u'|').toStdString();
    ASSERT_EQ(z->RecordList.Count(), 1);
    EXPECT_EQ(z->GetRecord(0)->HostName(), u"PLAIN"_s);
}

// F3's fields are separated by #. After MacroKey(3) they follow the record, and the lines are
// sorted by tag, so 001 comes before 245. The # inside 245's data is kept as it is.
TEST_F(Editing, MacroKeyAddsItsFieldsAndSorts)
{
    z->Notice->F3 = u"500    $a Note un#590    $a Note deux"_s;
    record().MemoX->setPlainText(u"LDR 00000nam a2200000 a 4500\n245 10 $a C#C\n001 M1"_s);
    // The cursor goes to the end after a new, empty line, where the macro's fields are inserted.
    QTextCursor end = record().MemoX->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(u"\n"_s);
    record().MemoX->setTextCursor(end);
    main->RecordEditing->MacroKey(3);
    EXPECT_EQ(record().MemoX->toPlainText(),
              u"LDR 00000nam a2200000 a 4500\n001 M1\n245 10 $a C#C\n500    $a Note un\n"
              "590    $a Note deux"_s);
    // The window registers an F3 shortcut for this macro.
    EXPECT_TRUE(main->findChild<QShortcut *>(u"F3"_s));
}

namespace {

// Turns line-form MARC into ISO 2709 bytes with yaz-marcdump, as an outside reference for the
// decoder.
QByteArray lineFormToIso(const QByteArray &lines)
{
    writeFile(u"in.txt"_s, lines);
    return runProgram(u"yaz-marcdump"_s, {u"-i"_s, u"line"_s, u"-o"_s, u"marc"_s, u"in.txt"_s}).out;
}

// Runs a Python expression on s, which is the input read from stdin as UTF-8. The result is
// written back as UTF-8.
QString python(const QString &expression, const QString &input)
{
    return QString::fromUtf8(runProgram(u"python3"_s,
                                        {u"-c"_s, u"import sys,unicodedata;"
                                                  "s=sys.stdin.buffer.read().decode();"
                                                  "sys.stdout.buffer.write(("_s +
                                                      expression + u").encode())"_s},
                                        input.toUtf8())
                                 .out);
}

} // namespace

// Each button on the XML page is checked against an outside tool: ISO 2709 out and in against
// yaz-marcdump, MARC-8 against yaz-iconv, and NFC against Python's unicodedata.
TEST_F(Editing, XmlToolsAgreeWithOutsideTools)
{
    Ui::TRecordPage &r = record();
    main->ui.PControl->setCurrentWidget(main->RecordPage);
    r.PRecord->setCurrentWidget(r.TabXML);

    // ISO 2709 out, read by yaz-marcdump.
    r.MemoX->setPlainText(u"001 T1\n245 10 $a Été au jardin $c Nils"_s);
    r.LLeader->setText(kLeader);
    r.bIso->click();
    // ansi::encode gives the bytes the box stands for, which are what yaz-marcdump must read.
    writeFile(u"out.mrc"_s, ansi::encode(r.MXML->toPlainText()));
    const QString dumped =
        QString::fromUtf8(runProgram(u"yaz-marcdump"_s, {u"-o"_s, u"line"_s, u"out.mrc"_s}).out);
    EXPECT_TRUE(dumped.contains(u"245 10 $a Été au jardin $c Nils"_s)) << dumped.toStdString();

    // ISO 2709 in, as yaz-marcdump reads the same record.
    const QByteArray lines = "00000nam a2200000 a 4500\n001 T2\n245 10 $a Caf\xc3\xa9 $b du lac\n";
    const QByteArray iso = lineFormToIso(lines);
    ASSERT_FALSE(iso.isEmpty());
    r.MemoX->clear();
    // The box holds the record's bytes through ansi::decode, as the page shows ISO 2709 text.
    r.MXML->setPlainText(ansi::decode(iso));
    r.BISO2709Decode->click();
    const QStringList decoded = r.MXML->toPlainText().split(u'\n');
    ASSERT_GE(decoded.size(), 3);
    // The decoded text opens with an LDR line; the fields follow in line form.
    EXPECT_TRUE(decoded.first().startsWith(u"LDR "_s));
    EXPECT_EQ(decoded.mid(1), (QStringList{u"001 T2"_s, u"245 10 $a Café $b du lac"_s}));
    // Field data that is no UTF-8 is read as ANSI.
    const QByteArray latin = lineFormToIso("00000nam a2200000 a 4500\n001 T3\n245 10 $a Caf\xe9\n");
    ASSERT_FALSE(latin.isEmpty());
    r.MXML->setPlainText(ansi::decode(latin));
    r.BISO2709Decode->click();
    EXPECT_EQ(r.MXML->toPlainText().split(u'\n').mid(1),
              (QStringList{u"001 T3"_s, u"245 10 $a Café"_s}));

    // A damaged record is told and the page keeps it.
    const QString damaged = u"00042nam  22000"_s;
    r.MXML->setPlainText(damaged);
    const qsizetype before = boxes.seen().size();
    r.BISO2709Decode->click();
    ASSERT_EQ(boxesSince(before).size(), 1);
    EXPECT_TRUE(boxesSince(before).first().startsWith(u"Conversion error: "_s));
    // After the error the box must still hold the damaged text, so nothing was lost.
    EXPECT_EQ(r.MXML->toPlainText(), damaged);

    // ANSEL out of MARC-8 bytes, as yaz-iconv reads them.
    const QByteArray marc8 = "Caf\xe2"
                             "e, \xe1"
                             "a la m\xe8"
                             "ere";
    r.MXML->setPlainText(ansi::decode(marc8));
    r.BAnselToAnsi->click();
    writeFile(u"marc8.txt"_s, marc8);
    const QString yaz = QString::fromUtf8(
        runProgram(u"yaz-iconv"_s, {u"-f"_s, u"marc8"_s, u"-t"_s, u"utf8"_s, u"marc8.txt"_s}).out);
    ASSERT_FALSE(yaz.isEmpty());
    // yaz-iconv's output is compared after NFC, since the page gives composed characters.
    EXPECT_EQ(r.MXML->toPlainText(), yaz.normalized(QString::NormalizationForm_C));
    r.BAnsiToAnsel->click();
    // Converting back must give the original bytes, so the round trip is exact.
    EXPECT_EQ(ansi::encode(r.MXML->toPlainText()), marc8);

    // NFC, the grapheme joiner dropped after it.
    const QString decomposed = u"Cafe\u0301 e\u034F\u0301 A\u030A"_s;
    r.MXML->setPlainText(decomposed);
    r.bNFC->click();
    EXPECT_EQ(r.MXML->toPlainText(),
              python(u"unicodedata.normalize('NFC',s).replace('\\u034f','')"_s, decomposed));

    // UTF-8 shown byte by byte, and back.
    r.MXML->setPlainText(u"Été"_s);
    r.bAnsi->click();
    EXPECT_EQ(r.MXML->toPlainText(), u"Ã‰tÃ©"_s);
    r.bUTF8->click();
    EXPECT_EQ(r.MXML->toPlainText(), u"Été"_s);
    saveScreenshot(main, u"xml_tools"_s);
}

// Only the line selected in the grid is transliterated; here row 2 is the 245 line, as the
// expected lines show. The 246 keeps abc, and the entry stored in the list takes the changed
// lines.
TEST_F(Editing, TransliterationChangesOnlyTheSelectedRows)
{
    addEntry(*z, u"t1"_s, QString(), u"x"_s, kLeader,
             u"001 T1\r\n245 10 $a abc $b cab\r\n246 1  $a abc\r\n"_s);
    main->ResultTree->ShowGrid();
    main->ui.PControl->setCurrentWidget(main->ResultPage);
    // The transliteration file has one mapping per line, source=target, for a and b.
    writeFile(u"cfg/latin.trl"_s, "a=\xce\xb1\nb=\xce\xb2\n");
    QTableWidget *grid = PageWidget<QTableWidget>(&list(), u"SG"_s);
    grid->clearSelection();
    // clearSelection first, so only this row is selected.
    grid->selectRow(2);
    main->RecordEditing->MyOnClick(u"latin.trl"_s);
    EXPECT_EQ(main->RecordCopy.Lines(),
              (QStringList{u"001 T1"_s, u"245 10 $a αβc $b cαβ"_s, u"246 1  $a abc"_s}));
    // The stored entry must hold exactly the lines now shown, joined by rtl::ListText.
    EXPECT_EQ(z->GetRecord(0)->MARC(), rtl::ListText(main->RecordCopy.Lines()));

    // TransliterateLine changes subfield data but never subfield codes. With a mapped, "$b a"
    // becomes "$b α" while "$a b" keeps its code a and its data b.
    for (const auto &[line, expected] :
         {std::pair{u"245 10 $a abc $b a"_s, u"245 10 $a αbc $b α"_s},
          {u"100 1  $b a $a b"_s, u"100 1  $b α $a b"_s}})
        EXPECT_EQ(TRecordEditing::TransliterateLine(line, u"a"_s, u"α"_s), expected);
}
