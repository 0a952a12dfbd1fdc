// The unattended run: the program started as a process with a request file
// and export switches, without a display and without a platform named,
// against a Zebra catalogue of the demonstration records. It searches,
// exports beside the style sheet and ends; each failure ends with its own
// exit status and one line on stderr, without a window.

#include "SearchWindow.h"

#include "mainwindow/Halvik.h"
#include "mainwindow/uMain.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "support/CatalogueServers.h"
#include "support/CutZ3950Server.h"
#include "support/SmallDisk.h"
#include "support/TrickleServer.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;
using namespace searchtest;

namespace {

struct ProgramRun
{
    bool finished = false;
    int exitCode = -1;
    QString err;
};

// The program under timeout, without DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM.
ProgramRun runHalvik(const QStringList &arguments, const QByteArray &lang = "C.UTF-8")
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s,
                                u"LC_ALL"_s, u"LANGUAGE"_s, u"HALVIK_QUIT_WHEN_SHOWN"_s})
        env.remove(name);
    env.insert(u"LANG"_s, QString::fromLatin1(lang));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(u"timeout"_s, QStringList{u"120"_s, QStringLiteral(HALVIK_PROGRAM)} + arguments);
    ProgramRun run;
    run.finished = p.waitForFinished(150000);
    if (!run.finished)
        p.kill();
    p.waitForFinished();
    run.exitCode = p.exitCode();
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// A request of the title word on the sites named.
QByteArray request(const QString &sites, const QString &word)
{
    QStringList lines(42);
    lines[0] = u"Z39.50"_s;
    for (int n : {2, 7, 11, 13, 22, 23, 37, 38, 40})
        lines[n - 1] = u"0"_s;
    lines[13] = u"20"_s;
    lines[14] = sites;
    lines[15] = u"Titre (4)"_s;
    lines[16] = u"Titre (4)"_s;
    lines[17] = u"Titre (4)"_s;
    lines[18] = word;
    lines[28] = u"0"_s;
    return (lines.join(u"\r\n"_s) + u"\r\n"_s).toLatin1();
}

QStringList filesIn(const QString &folder, const QString &pattern)
{
    QStringList files;
    QDirIterator it(folder, {pattern}, QDir::Files);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

class Unattended : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QString why;
        const QByteArray demo = readFile(guitest::sourcePath(u"resources/demo/records.mrc"_s));
        s_zebra = new ZebraServer;
        if (demo.isEmpty() || !s_zebra->start(demo, u"utf-8"_s, &why)) {
            s_why = u"the demonstration catalogue did not start: "_s + why;
            delete std::exchange(s_zebra, nullptr);
            return;
        }
        s_cut = new CutZ3950Server;
        if (!s_cut->start(25)) {
            s_why = u"no port for the server that cuts its connections"_s;
            delete std::exchange(s_zebra, nullptr);
        }
    }
    static void TearDownTestSuite()
    {
        delete std::exchange(s_zebra, nullptr);
        delete std::exchange(s_cut, nullptr);
    }

    void SetUp() override
    {
        if (!s_zebra)
            GTEST_FAIL() << s_why.toStdString();
        // The program's own folder and settings, DEMO on the catalogue,
        // CLOSED on a port nothing listens on, CUT on a server that resets
        // the connection after the search.
        LayOutProgramFolder({{u"DEMO"_s, s_zebra->port()},
                             {u"CLOSED"_s, freeLoopbackPort()},
                             {u"CUT"_s, s_cut->port()}});
        // The folder is laid out for this test program: the program reads
        // its settings and translations under its own name.
        const QDir folder(program::Folder());
        const QString mine = QFileInfo(TZ3950::GetModuleName()).completeBaseName();
        for (const QString &suffix : {u".ini"_s, u".sib"_s})
            QFile::copy(folder.filePath(mine + suffix), folder.filePath(u"halvik"_s + suffix));
        m_sheets.reset(new QTemporaryDir);
        writeFile(m_sheets->filePath(u"req.src"_s), request(u"DEMO"_s, u"jardin"_s));
        writeFile(m_sheets->filePath(u"fo.xsl"_s),
                  readFile(guitest::sourcePath(u"tests/data/export/catalogue_fo.xsl"_s)));
    }

    QString sheetPath(const QString &name) const { return m_sheets->filePath(name); }

    static inline ZebraServer *s_zebra = nullptr;
    static inline CutZ3950Server *s_cut = nullptr;
    static inline QString s_why;
    std::unique_ptr<QTemporaryDir> m_sheets;
};

TEST_F(Unattended, APdfOfTheRecordsIsWrittenBesideTheStyleSheet)
{
    if (!haveProgram(u"fop"_s) || !haveProgram(u"pdftotext"_s))
        GTEST_SKIP() << "fop or pdftotext is missing";
    for (const QByteArray lang : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(lang.constData());
        for (const QString &old : filesIn(m_sheets->path(), u"List_*"_s))
            QFile::remove(old);
        const ProgramRun run = runHalvik({u"-src"_s, sheetPath(u"req.src"_s), u"\u2013xsl"_s,
                                          sheetPath(u"fo.xsl"_s), u"-t"_s, u"PDF"_s},
                                         lang);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, TfMain::UnattendedWritten) << run.err.toStdString();
        // Qt's notes on the platform are not the cataloguer's business.
        for (const QString &note : {u"propagateSizeHints"_s, u"QStandardPaths"_s, u"qt."_s})
            EXPECT_FALSE(run.err.contains(note)) << run.err.toStdString();
        const QStringList pdfs = filesIn(m_sheets->path(), u"*.pdf"_s);
        ASSERT_EQ(pdfs.size(), 1) << run.err.toStdString();
        const ProgramResult text = testsupport::runProgram(u"pdftotext"_s, {pdfs[0], u"-"_s});
        const QString shown = QString::fromUtf8(text.out);
        EXPECT_TRUE(shown.contains(u"Le jardin des étoiles"_s)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(u"Le jardin du marché"_s)) << shown.toStdString();
    }
}

TEST_F(Unattended, TheFormatIsComparedFoldedAndAnyOtherGivesPdf)
{
    if (!haveProgram(u"fop"_s))
        GTEST_SKIP() << "fop is missing";
    const struct
    {
        QString format;
        QString made;
    } cases[] = {{u"rtf"_s, u"*.rtf"_s}, {u"doc"_s, u"*.pdf"_s}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        for (const QString &old : filesIn(m_sheets->path(), u"List_*"_s))
            QFile::remove(old);
        const ProgramRun run = runHalvik({u"-src"_s, sheetPath(u"req.src"_s), u"\u2013xsl"_s,
                                          sheetPath(u"fo.xsl"_s), u"-t"_s, c.format});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, TfMain::UnattendedWritten) << run.err.toStdString();
        EXPECT_EQ(filesIn(m_sheets->path(), c.made).size(), 1);
    }
}

TEST_F(Unattended, EachFailureEndsWithItsStatusAndOneLine)
{
    writeFile(sheetPath(u"closed.src"_s), request(u"CLOSED"_s, u"jardin"_s));
    writeFile(sheetPath(u"noword.src"_s), request(u"DEMO"_s, QString()));
    writeFile(sheetPath(u"broken_fo.xsl"_s),
              readFile(guitest::sourcePath(u"tests/data/export/broken_fo.xsl"_s)));
    struct Case
    {
        const char *what;
        QStringList arguments;
        int status;
        QString line; // a part of the line on stderr
    } cases[] = {
        {"a missing request file",
         {u"-src"_s, sheetPath(u"missing.src"_s), u"\u2013xsl"_s, sheetPath(u"fo.xsl"_s)},
         TfMain::UnattendedRequestUnreadable,
         u"Export error : "_s},
        {"no word", {u"-src"_s, sheetPath(u"noword.src"_s)}, TfMain::UnattendedLaunchRefused, {}},
        {"only a closed port",
         {u"-src"_s, sheetPath(u"closed.src"_s), u"\u2013xsl"_s, sheetPath(u"fo.xsl"_s)},
         TfMain::UnattendedAllSitesFailed,
         u"CLOSED"_s},
        {"a sheet FOP refuses",
         {u"-src"_s, sheetPath(u"req.src"_s), u"\u2013xsl"_s, sheetPath(u"broken_fo.xsl"_s),
          u"-t"_s, u"PDF"_s},
         TfMain::UnattendedExportFailed,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = runHalvik(c.arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.status) << run.err.toStdString();
        EXPECT_FALSE(run.err.trimmed().isEmpty());
        EXPECT_TRUE(run.err.contains(c.line)) << run.err.toStdString();
    }
}

// A catalogue that sends its answer a byte now and then never reaches the
// idle time-out: the run ends at the exchange's deadline of the settings,
// the site named on stderr, not at the process's outer time-out.
TEST_F(Unattended, ACatalogueThatTricklesItsAnswerEndsAtTheDeadline)
{
    using namespace std::chrono_literals;
    // The start of a Z39.50 answer whose length says 4 KB more will come.
    testsupport::TrickleServer slow(QByteArray("\xB5\x82\x10\x00", 4) + QByteArray(4096, '\x01'),
                                    500ms);
    QString why;
    ASSERT_TRUE(slow.start(&why)) << why.toStdString();
    LayOutProgramFolder({{u"DEMO"_s, s_zebra->port()}, {u"SLOW"_s, slow.port()}});
    const QDir folder(program::Folder());
    const QString mine = QFileInfo(TZ3950::GetModuleName()).completeBaseName();
    for (const QString &suffix : {u".ini"_s, u".sib"_s})
        QFile::copy(folder.filePath(mine + suffix), folder.filePath(u"halvik"_s + suffix));
    {
        TRegistry settings;
        ASSERT_TRUE(settings.OpenKey(QString::fromUtf16(TZ3950::UserSettingsKey), true));
        settings.WriteString(u"NetworkDeadline"_s, u"3"_s);
    }
    writeFile(sheetPath(u"slow.src"_s), request(u"SLOW"_s, u"jardin"_s));
    QElapsedTimer timer;
    timer.start();
    const ProgramRun run =
        runHalvik({u"-src"_s, sheetPath(u"slow.src"_s), u"\u2013xsl"_s, sheetPath(u"fo.xsl"_s)});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, TfMain::UnattendedAllSitesFailed) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(u"SLOW"_s)) << run.err.toStdString();
    // Far below the two minutes of the outer time-out.
    EXPECT_LT(timer.elapsed(), 60000);
    EXPECT_GT(slow.bytesSent(), 0);
}

TEST_F(Unattended, ASecondInstanceEndsWithItsStatusAndAnInteractiveOneWithZero)
{
    guitest::FirstInstance first;
    ASSERT_TRUE(first.holdsLock());
    const ProgramRun unattended = runHalvik({u"-src"_s, sheetPath(u"req.src"_s)});
    ASSERT_TRUE(unattended.finished);
    EXPECT_EQ(unattended.exitCode, TfMain::UnattendedAlreadyRunning);
    EXPECT_EQ(unattended.err.trimmed(), u"Application still running"_s);
    const ProgramRun interactive = runHalvik({});
    ASSERT_TRUE(interactive.finished);
    EXPECT_EQ(interactive.exitCode, 0);
}

// A switch mistyped (a hyphen or an em dash where the EN DASH belongs, a
// switch that does not exist) stops the run before the search, with one line
// that names it and says how switches are written; a value that begins with
// a dash is no switch.
TEST_F(Unattended, AMistypedSwitchIsNamedAndTheRunStops)
{
    writeFile(sheetPath(u"-odd name.src"_s), request(u"DEMO"_s, QString()));
    const struct
    {
        QString typed;
        QStringList arguments;
        int status;
    } cases[] = {
        {u"-xsl"_s,
         {u"-src"_s, sheetPath(u"req.src"_s), u"-xsl"_s, sheetPath(u"fo.xsl"_s), u"-t"_s, u"PDF"_s},
         TfMain::UnattendedLaunchRefused},
        {u"\u2014def"_s,
         {u"-src"_s, sheetPath(u"req.src"_s), u"\u2014def"_s, sheetPath(u"x.def"_s)},
         TfMain::UnattendedLaunchRefused},
        {u"-out"_s,
         {u"-src"_s, sheetPath(u"req.src"_s), u"-out"_s},
         TfMain::UnattendedLaunchRefused},
        // The value of -t and a request file's name are no switches: this run
        // goes as far as its empty query.
        {QString(),
         {u"-t"_s, u"-pdf"_s, u"-src"_s, sheetPath(u"-odd name.src"_s)},
         TfMain::UnattendedLaunchRefused},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const ProgramRun run = runHalvik(c.arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.status) << run.err.toStdString();
        EXPECT_TRUE(filesIn(m_sheets->path(), u"*.pdf"_s).isEmpty());
        const QStringList lines = run.err.trimmed().split(u'\n');
        if (c.typed.isEmpty()) {
            EXPECT_FALSE(run.err.contains(u"U+2013"_s)) << run.err.toStdString();
            continue;
        }
        ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
        EXPECT_TRUE(lines[0].contains(c.typed)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(u"\u2013xsl"_s) && lines[0].contains(u"U+2013"_s) &&
                    lines[0].contains(u"-src"_s))
            << lines[0].toStdString();
    }
}

TEST_F(Unattended, ASiteCutAfterTheSearchIsNamedWithItsReasonAndTheStatusSaysSo)
{
    writeFile(sheetPath(u"cut.src"_s), request(u"DEMO;CUT"_s, u"jardin"_s));
    writeFile(sheetPath(u"list.xsl"_s),
              readFile(guitest::sourcePath(u"tests/data/export/list_html.xsl"_s)));
    // The connection's idle time-out is 30 s: a reset is said long before.
    const ProgramRun run = runHalvik({u"-src"_s, sheetPath(u"cut.src"_s), u"\u2013xsl"_s,
                                      sheetPath(u"list.xsl"_s), u"-t"_s, u"XML"_s});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, TfMain::UnattendedSomeSitesFailed) << run.err.toStdString();
    const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
    const auto cut = std::find_if(lines.cbegin(), lines.cend(),
                                  [](const QString &line) { return line.startsWith(u"CUT"_s); });
    ASSERT_NE(cut, lines.cend()) << run.err.toStdString();
    EXPECT_TRUE(cut->contains(u"reset"_s, Qt::CaseInsensitive)) << cut->toStdString();
    EXPECT_FALSE(run.err.contains(u"Timeout"_s, Qt::CaseInsensitive)) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(u"DEMO"_s)) << run.err.toStdString();
    // The records of the site that answered are exported all the same.
    const QStringList pages = filesIn(m_sheets->path(), u"List_*.html"_s);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(QString::fromUtf8(readFile(pages[0])).contains(u"Le jardin des étoiles"_s));
}

TEST_F(Unattended, AnExportToAFullDiskEndsWithStatusOneAndWritesNothing)
{
    // The export goes beside the style sheet: on a small disk with one page
    // free, the XML of the records cannot be written whole.
    SmallDisk disk(64);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QByteArray sheet = readFile(guitest::sourcePath(u"tests/data/export/list_html.xsl"_s));
    writeFile(disk.filePath(u"list.xsl"_s), sheet);
    const QByteArray earlier = "<html>an earlier export</html>";
    writeFile(disk.filePath(u"earlier.html"_s), earlier);
    ASSERT_TRUE(disk.fill(4096));
    const ProgramRun run = runHalvik({u"-src"_s, sheetPath(u"req.src"_s), u"\u2013xsl"_s,
                                      disk.filePath(u"list.xsl"_s), u"-t"_s, u"XML"_s});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, TfMain::UnattendedExportFailed) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(disk.path() + u"/List_"_s)) << run.err.toStdString();
    EXPECT_TRUE(filesIn(disk.path(), u"List_*"_s).isEmpty());
    EXPECT_EQ(readFile(disk.filePath(u"list.xsl"_s)), sheet);
    EXPECT_EQ(readFile(disk.filePath(u"earlier.html"_s)), earlier);
}
