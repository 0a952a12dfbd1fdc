// PDF and RTF through the real Apache FOP (/usr/bin/fop) with the small
// XSL-FO sheet of tests/data/export, read back by pdftotext and unrtf; the
// FOP message window on a failing sheet; the stop of a FOP that ignores
// SIGINT. A JVM starts in seconds: the cases are few and each does much.

#include "DialogTest.h"

#include "dialogs/uExportDLG.h"
#include "dialogs/uFopMsg.h"
#include "gui/ShellOpen.h"
#include "platform/ProgramFolder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace dialogtest;
using testsupport::dataPath;
using testsupport::readFile;
using testsupport::runProgram;

namespace {

const QString kLeader = u"00000nam a2200000 a 4500"_s;
const QString kFop = u"/usr/bin/fop"_s;

class FopExport : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        if (!QFileInfo(kFop).isExecutable())
            GTEST_FAIL() << "Apache FOP is not installed (scripts/setup-deps installs fop)";
        main.search.FopProgram = kFop;
        main.search.FopDirectory = QDir::current().absoluteFilePath(u"FOP"_s);
        SetShellOpenHandler([this](const QUrl &url) { opened << url.toLocalFile(); });
    }
    void TearDown() override { SetShellOpenHandler({}); }

    void add(const QString &id, const QString &title, const QString &sort)
    {
        auto entry = std::make_unique<TRecord>();
        entry->setMARC(u"001 %1\r\n245 10 $a %2"_s.arg(id, title));
        entry->setLeader(kLeader);
        entry->setBibID(id);
        entry->setSort(sort);
        main.search.RecordList.AddObject(sort, std::move(entry));
    }

    void prepare(TfExportDLG &dialog, int saveFormat, const QString &sheet, const QString &file)
    {
        dialog.show();
        dialog.SetSaveFormatIndex(saveFormat);
        TestAccess::Ui(dialog).eStyleSheet->setText(sheet);
        dialog.AskSaveFileName = [file](const QString &, const QString &) { return file; };
    }

    // An export through FOP run hidden, with the custom node
    // "yearIssueNumber"; the file it opened.
    QString exportHidden(int saveFormat, const QString &xmlName, const QString &toc = {})
    {
        opened.clear();
        TfExportDLG dialog(main);
        prepare(dialog, saveFormat, dataPath(u"export/catalogue_fo.xsl"_s), absolute(xmlName));
        TestAccess::Ui(dialog).cFopMessages->setChecked(false);
        TestAccess::Ui(dialog).MCustomNodes->setPlainText(u"yearIssueNumber=2024"_s);
        TestAccess::Ui(dialog).eToc->setText(toc);
        EXPECT_TRUE(dialog.bExportClick()) << sink.messages().join(u'\n').toStdString();
        EXPECT_EQ(opened.size(), 1);
        return opened.value(0);
    }

    QString absolute(const QString &name) const { return QDir::current().absoluteFilePath(name); }

    QStringList opened;
    testsupport::RecordingMessageSink sink;
};

QString pdfText(const QString &file)
{
    const auto r = runProgram(u"pdftotext"_s, {u"-layout"_s, file, u"-"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

// Positions of the texts in order; -1 where one is missing or out of order.
bool inOrder(const QString &text, const QStringList &parts)
{
    qsizetype from = 0;
    for (const QString &part : parts) {
        from = text.indexOf(part, from);
        if (from < 0)
            return false;
        from += part.size();
    }
    return true;
}

// The processes of a group that have not ended (zombies aside), from /proc.
QStringList liveMembers(qint64 group)
{
    QStringList members;
    for (const QString &pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid pgrp ...: the name may hold blanks.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[2].toLongLong() == group && fields[0] != "Z")
            members << pid;
    }
    return members;
}

TEST_F(FopExport, PdfAndRtfShowTheTitlesTheNodesAndTheTableOfContents)
{
    add(u"T1"_s, u"Zèbres du Sahel"_s, u"110$z"_s);
    add(u"T2"_s, u"Avant-propos"_s, u"100$a"_s);
    add(u"T3"_s, u"Grammaire"_s, u"200$g"_s);
    add(u"T4"_s, u"Sans code"_s, u"900$s"_s);

    // PDF, in list order, with the custom node.
    const QString pdf = exportHidden(TfExportDLG::Pdf, u"list.xml"_s);
    EXPECT_EQ(pdf, absolute(u"list.pdf"_s));
    QString text = pdfText(pdf);
    EXPECT_TRUE(
        inOrder(text, {u"Zèbres du Sahel"_s, u"Avant-propos"_s, u"Grammaire"_s, u"Sans code"_s}))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"yearIssueNumber=2024"_s));
    EXPECT_TRUE(main.xmlPane.contains(u"list.pdf"_s));

    // RTF: the titles, and no custom node, which only PDF exports carry.
    const QString rtf = exportHidden(TfExportDLG::Rtf, u"list_rtf.xml"_s);
    EXPECT_EQ(rtf, absolute(u"list_rtf.rtf"_s));
    text = QString::fromUtf8(runProgram(u"unrtf"_s, {u"--text"_s, rtf}).out);
    EXPECT_TRUE(inOrder(text, {u"Avant-propos"_s, u"Grammaire"_s, u"Sans code"_s}))
        << text.toStdString();
    EXPECT_FALSE(text.contains(u"yearIssueNumber"_s));

    // The table of contents: levels by code, the label's two parts, and the
    // record whose code is missing listed in errors_index.txt.
    testsupport::writeFile(u"toc.txt"_s, readFile(dataPath(u"export/toc.txt"_s)));
    text = pdfText(exportHidden(TfExportDLG::Pdf, u"toc.xml"_s, absolute(u"toc.txt"_s)));
    EXPECT_TRUE(inOrder(text, {u"[level_1] 100 | Philosophie | Philosophy"_s, u"Avant-propos"_s,
                               u"[level_2] 110 | Métaphysique | Metaphysics"_s,
                               u"Zèbres du Sahel"_s, u"[level_1] 200"_s, u"Grammaire"_s}))
        << text.toStdString();
    EXPECT_FALSE(text.contains(u"Sans code"_s));
    EXPECT_EQ(readFile(program::Folder() + u"/errors_index.txt"_s), "900 manque : 3\tT4\r\n");
}

// The demonstration records (resources/demo) as entries: the leader, and
// the fields as the MARC text of the list. Their titles (245 $a without its
// closing punctuation) in order.
QStringList addDemonstrationRecords(TZ3950 &search)
{
    const QString text = QString::fromUtf8(
        readFile(QStringLiteral(HALVIK_SOURCE_DIR "/resources/demo/records.txt")));
    QStringList titles;
    for (const QString &block : text.split(u"\n\n"_s, Qt::SkipEmptyParts)) {
        QStringList lines = block.split(u'\n', Qt::SkipEmptyParts);
        auto entry = std::make_unique<TRecord>();
        entry->setLeader(lines.takeFirst());
        entry->setMARC(lines.join(u"\r\n"_s));
        for (const QString &line : std::as_const(lines))
            if (line.startsWith(u"245 "_s)) {
                QString title = line.mid(line.indexOf(u"$a "_s) + 3);
                title = title.left(title.indexOf(u" $"_s)).trimmed();
                while (title.endsWith(u'/') || title.endsWith(u':') || title.endsWith(u' '))
                    title.chop(1);
                titles << title;
            }
        search.RecordList.AddObject(u"x"_s, std::move(entry));
    }
    return titles;
}

// A first export, with nothing but what the program ships: the demonstration
// records to PDF through the shipped XSL-FO bibliography and FOP's shipped
// configuration, whose embedded DejaVu fonts print the Greek and Cyrillic
// titles (pdftotext reads them back); to HTML through the shipped list,
// where xmllint finds every title and the page's character set.
TEST_F(FopExport, TheShippedSheetsPrintTheDemonstrationRecords)
{
    const QString config = QStringLiteral(HALVIK_SOURCE_DIR "/resources/config/");
    main.search.CfgFilePath = config;
    main.search.FopDirectory = config + u"FOP"_s;
    const QStringList titles = addDemonstrationRecords(main.search);
    ASSERT_EQ(titles.size(), 200);

    TfExportDLG pdfDialog(main);
    pdfDialog.show();
    pdfDialog.SetSaveFormatIndex(TfExportDLG::Pdf);
    TestAccess::Ui(pdfDialog).cFopMessages->setChecked(false);
    pdfDialog.AskSaveFileName = [this](const QString &, const QString &) {
        return absolute(u"demo.pdf"_s);
    };
    ASSERT_TRUE(pdfDialog.bExportClick()) << sink.messages().join(u'\n').toStdString();
    ASSERT_EQ(opened, QStringList{absolute(u"demo.pdf"_s)});
    // pdftotext breaks long lines: the words are compared without them.
    const QString text = pdfText(absolute(u"demo.pdf"_s)).simplified();
    for (const QString &title : {u"Τα φώτα του λιμανιού"_s, u"Ο κήπος της θάλασσας"_s,
                                 u"Северные огни"_s, u"Сад у реки"_s, u"La mappa della sera"_s})
        EXPECT_TRUE(text.contains(title)) << title.toStdString();
    EXPECT_FALSE(text.contains(u'#'));

    opened.clear();
    TfExportDLG htmlDialog(main);
    htmlDialog.show();
    htmlDialog.SetSaveFormatIndex(TfExportDLG::SourceHtml);
    htmlDialog.AskSaveFileName = [this](const QString &, const QString &) {
        return absolute(u"demo.html"_s);
    };
    ASSERT_TRUE(htmlDialog.bExportClick()) << sink.messages().join(u'\n').toStdString();
    ASSERT_EQ(opened, QStringList{absolute(u"demo.html"_s)});
    const auto cells =
        runProgram(u"xmllint"_s, {u"--html"_s, u"--xpath"_s, u"//td[@class='title']"_s,
                                  absolute(u"demo.html"_s)});
    ASSERT_EQ(cells.exitCode, 0) << cells.err.toStdString();
    const QString listed = QString::fromUtf8(cells.out);
    EXPECT_EQ(listed.count(u"<td class=\"title\">"_s), titles.size());
    for (const QString &title : titles)
        EXPECT_TRUE(listed.contains(title.toHtmlEscaped())) << title.toStdString();
    const auto charset =
        runProgram(u"xmllint"_s, {u"--html"_s, u"--xpath"_s, u"string(/html/head/meta/@charset)"_s,
                                  absolute(u"demo.html"_s)});
    EXPECT_EQ(QString::fromUtf8(charset.out).trimmed(), u"UTF-8"_s);
}

TEST_F(FopExport, AFailingSheetKeepsTheMessagesOpenAndOpensNothing)
{
    add(u"T1"_s, u"Titre"_s, u"100$t"_s);
    // An older file of that name does not pass for this run's.
    testsupport::writeFile(absolute(u"bad.pdf"_s), "%PDF-1.4 old");
    TfExportDLG dialog(main);
    prepare(dialog, TfExportDLG::Pdf, dataPath(u"export/broken_fo.xsl"_s), absolute(u"bad.xml"_s));
    ASSERT_TRUE(TestAccess::Ui(dialog).cFopMessages->isChecked());

    // Each run's message window: its state once FOP has ended, then closed.
    QStringList errorLabels, errorLines;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        auto *fop = qobject_cast<TFFopMsg *>(QApplication::activeModalWidget());
        if (!fop || fop->Started || !TestAccess::Ui(*fop).BClose->isVisible())
            return;
        errorLabels << TestAccess::Ui(*fop).LError->text();
        errorLines << TestAccess::Ui(*fop).MErrors->toPlainText();
        if (errorLabels.size() == 1)
            saveScreenshot(fop, u"fop_errors"_s);
        TestAccess::Ui(*fop).BClose->click();
    });
    poll.start(50);

    EXPECT_FALSE(dialog.bExportClick());
    ASSERT_EQ(errorLabels.size(), 1);
    EXPECT_EQ(errorLabels[0], u"Messages d'erreur"_s);
    EXPECT_TRUE(errorLines[0].contains(u"Exception"_s)) << errorLines[0].toStdString();
    EXPECT_TRUE(errorLines[0].contains(u"************"_s));
    EXPECT_FALSE(QFileInfo::exists(absolute(u"bad.pdf"_s)));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(sink.messages().last().startsWith(u"L'export a échoué."_s));
    EXPECT_TRUE(main.xmlPane.contains(u"broken_fo.xsl"_s));

    // "Relancer la même commande FOP" runs the same command: the same end.
    ASSERT_TRUE(TestAccess::Ui(dialog).cSameCommand->isEnabled());
    ASSERT_TRUE(TestAccess::Ui(dialog).cSameCommand->isChecked());
    testsupport::writeFile(absolute(u"bad.pdf"_s), "%PDF-1.4 old");
    EXPECT_FALSE(dialog.bExportClick());
    ASSERT_EQ(errorLabels.size(), 2);
    EXPECT_EQ(errorLabels[1], u"Messages d'erreur"_s);
    EXPECT_FALSE(QFileInfo::exists(absolute(u"bad.pdf"_s)));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(TestAccess::Ui(dialog).BExport->isEnabled());
}

TEST_F(FopExport, AStopReachesEveryProcessOfTheGroupEvenWhenSigintIsIgnored)
{
    // A stand-in for FOP that ignores SIGINT, as do the children it starts.
    const QString script = absolute(u"stubborn_fop"_s);
    testsupport::writeFile(script, "#!/bin/sh\ntrap '' INT\necho started\n"
                                   "sleep 60 &\nsleep 60 &\nwait\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    TFFopMsg fop;
    fop.Program = script;
    fop.CmdL = script;
    fop.show();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return fop.Started && TestAccess::Ui(fop).RFopMsg->toPlainText().contains(u"started"_s);
    }));
    const qint64 group = fop.ProcessGroup();
    ASSERT_GT(group, 0);
    fop.close();
    EXPECT_TRUE(fop.isVisible()) << "a running FOP is stopped, not left behind";
    EXPECT_TRUE(fop.Abort);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fop.Started; }));
    EXPECT_GT(fop.lastStamp, 0u);
    EXPECT_TRUE(TestAccess::Ui(fop).RFopMsg->toPlainText().contains(
        u"Délai dépassé en attendant la fin du programme"_s));
    // Two seconds after the stop, nothing of the group runs (a killed child
    // stays a zombie until whoever adopted it reaps it).
    EXPECT_TRUE(testsupport::waitUntil([&] { return liveMembers(group).isEmpty(); }))
        << liveMembers(group).join(u' ').toStdString();
    EXPECT_FALSE(fop.ExitedCleanly());
    EXPECT_EQ(TestAccess::Ui(fop).LError->text(), u"Messages d'erreur"_s);
}

} // namespace
