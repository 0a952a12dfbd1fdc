// scripts/run and its demonstration catalogue: the program starts with DEMO
// pointed at a Zebra server of the project's own records; once the program
// has ended the server answers a Z39.50 search (zoomsh, run by the script),
// and then it is gone.

#include "GuiTestSupport.h"

#include "support/CatalogueServers.h"

#include <QProcess>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace guitest;

namespace {

// The demonstration records whose title holds the word, as the line form
// written by the project's generator says.
int titlesWithWord(const QString &word)
{
    const QString text =
        QString::fromUtf8(testsupport::readFile(sourcePath(u"resources/demo/records.txt"_s)));
    int count = 0;
    const QRegularExpression wordRe(u"\\b"_s + word + u"\\b"_s,
                                    QRegularExpression::CaseInsensitiveOption);
    for (const QString &line : text.split(u'\n'))
        if (line.startsWith(u"245 "_s) && wordRe.match(line).hasMatch())
            ++count;
    return count;
}

} // namespace

TEST(DemonstrationRecords, TheIso2709FileIsWhatYazMarcdumpMakesOfTheLineForm)
{
    const testsupport::ProgramResult made =
        testsupport::runProgram(u"yaz-marcdump"_s, {u"-i"_s, u"line"_s, u"-o"_s, u"marc"_s,
                                                    sourcePath(u"resources/demo/records.txt"_s)});
    ASSERT_EQ(made.exitCode, 0);
    EXPECT_TRUE(made.out == testsupport::readFile(sourcePath(u"resources/demo/records.mrc"_s)))
        << "run scripts/make-demo-records";
    const QString lines = QString::fromUtf8(
        testsupport::runProgram(u"yaz-marcdump"_s,
                                {u"-f"_s, u"utf8"_s, u"-t"_s, u"utf8"_s, u"-o"_s, u"line"_s,
                                 sourcePath(u"resources/demo/records.mrc"_s)})
            .out);
    EXPECT_EQ(lines.count(QRegularExpression(u"^001 "_s, QRegularExpression::MultilineOption)),
              200);
    // Books, serials, scores and sound recordings; Greek and Cyrillic titles.
    for (const QString &leader : {u"nam a"_s, u"nas a"_s, u"ncm a"_s, u"njm a"_s})
        EXPECT_TRUE(lines.contains(leader)) << leader.toStdString();
    EXPECT_TRUE(lines.contains(
        QRegularExpression(u"^245 .*[\u0391-\u03c9]"_s, QRegularExpression::MultilineOption)));
    EXPECT_TRUE(lines.contains(
        QRegularExpression(u"^245 .*[\u0410-\u044f]"_s, QRegularExpression::MultilineOption)));
}

TEST(Run, StartsTheCatalogueAndTheProgramAndStopsTheCatalogueAfterwards)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"HALVIK_BUILD_DIR"_s, QStringLiteral(HALVIK_BUILD_DIR));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(u"bash"_s, {sourcePath(u"scripts/run"_s), u"--check"_s});
    ASSERT_TRUE(run.waitForFinished(240000));
    const QString out = QString::fromLocal8Bit(run.readAll());
    ASSERT_EQ(run.exitCode(), 0) << out.toStdString();

    const QRegularExpressionMatch started =
        QRegularExpression(u"Demonstration catalogue on 127\\.0\\.0\\.1:(\\d+)"_s).match(out);
    ASSERT_TRUE(started.hasMatch()) << out.toStdString();
    const int port = started.captured(1).toInt();
    EXPECT_TRUE(out.contains(u"Halvik: main window shown"_s)) << out.toStdString();

    // zoomsh's answer, asked before the catalogue was stopped.
    const QRegularExpressionMatch hits =
        QRegularExpression(u"tcp:127\\.0\\.0\\.1:%1/Default: (\\d+) hits"_s.arg(port)).match(out);
    ASSERT_TRUE(hits.hasMatch()) << out.toStdString();
    EXPECT_EQ(hits.captured(1).toInt(), titlesWithWord(u"jardin"_s));
    EXPECT_GT(hits.captured(1).toInt(), 0);

    // DEMO of the program folder was pointed at it; it is gone now.
    const QByteArray profile =
        testsupport::readFile(QStringLiteral(HALVIK_BUILD_DIR "/run/program/cfgDEMO.xml"));
    EXPECT_TRUE(profile.contains("Z3950PORT=\"" + QByteArray::number(port) + "\""));
    EXPECT_FALSE(testsupport::portAnswers(port));
}
