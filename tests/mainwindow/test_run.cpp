// scripts/run and its demonstration catalogue: the program starts with DEMO
// pointed at a Zebra server of the project's own records and ticked by the
// default request the script writes; once the program has ended the server
// answers a Z39.50 search (zoomsh, run by the script), and then it is gone.
// The catalogue answers each criterion of the search page with the records
// that hold its term.

#include "GuiTestSupport.h"

#include "support/CatalogueServers.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace guitest;

namespace {

// The demonstration records as the project's generator writes them
// (yaz-marcdump's line form): each record's 001 and its fields, a control
// field with its data, a data field with its subfields.
struct DemoField
{
    QString tag;
    QString data;
    QList<std::pair<QChar, QString>> subfields;
};
struct DemoRecord
{
    QString id;
    QList<DemoField> fields;
};

QList<DemoRecord> demoRecords()
{
    const QString text =
        QString::fromUtf8(testsupport::readFile(sourcePath(u"resources/demo/records.txt"_s)));
    QList<DemoRecord> records;
    static const QRegularExpression subfield(u"\\$(.) "_s);
    for (const QString &block : text.split(u"\n\n"_s, Qt::SkipEmptyParts)) {
        DemoRecord record;
        for (const QString &line : block.split(u'\n', Qt::SkipEmptyParts).mid(1)) {
            DemoField field{line.left(3), line.mid(4), {}};
            if (field.tag == u"001"_s)
                record.id = field.data;
            if (field.tag >= u"010"_s) {
                const QString rest = line.mid(7);
                auto it = subfield.globalMatch(rest);
                QList<QRegularExpressionMatch> codes;
                while (it.hasNext())
                    codes.append(it.next());
                for (qsizetype i = 0; i < codes.size(); ++i) {
                    const qsizetype end =
                        i + 1 < codes.size() ? codes[i + 1].capturedStart() : rest.size();
                    field.subfields.append(
                        {codes[i].captured(1).at(0),
                         rest.mid(codes[i].capturedEnd(), end - codes[i].capturedEnd()).trimmed()});
                }
            }
            record.fields.append(field);
        }
        records.append(record);
    }
    return records;
}

// The words of a text as the catalogue's word register splits them: at
// blanks and ASCII punctuation, without regard to case or accents.
QStringList words(const QString &text)
{
    static const QRegularExpression separators(u"[\\x00-\\x20!-/:-@\\[-`{-~]+"_s);
    QString folded = text.toLower().normalized(QString::NormalizationForm_D);
    folded.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return folded.split(separators, Qt::SkipEmptyParts);
}

// The leaders of the records zoomsh shows: the line after each record's
// database and syntax.
QStringList shownLeaders(const QString &out)
{
    QStringList leaders;
    const QStringList lines = out.split(u'\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines.at(i).contains(u" database="_s))
            leaders.append(lines.at(i + 1));
    return leaders;
}

bool holdsWords(const QString &text, const QStringList &term)
{
    const QStringList w = words(text);
    for (qsizetype i = 0; i + term.size() <= w.size(); ++i)
        if (w.mid(i, term.size()) == term)
            return true;
    return false;
}

// Where a criterion looks: "245" every subfield of the field, "264b" only
// those named, "245-c" all but those, "6XX" an "X" for any digit of the tag,
// "008/7-10" positions of a control field.
bool fieldHolds(const DemoField &field, const QString &where, const QStringList &term)
{
    const QString tag = where.left(3);
    for (qsizetype i = 0; i < 3; ++i)
        if (tag.at(i) != u'X' && tag.at(i) != field.tag.at(i))
            return false;
    const QString codes = where.mid(3);
    if (codes.startsWith(u'/')) {
        const QStringList range = codes.mid(1).split(u'-');
        const int from = range.value(0).toInt();
        return holdsWords(field.data.mid(from, range.value(1).toInt() - from + 1), term);
    }
    if (field.tag < u"010"_s)
        return false;
    const bool except = codes.startsWith(u'-');
    for (const auto &[code, value] : field.subfields) {
        const bool named = codes.contains(code);
        if ((codes.isEmpty() || named != except) && holdsWords(value, term))
            return true;
    }
    return false;
}

// The 001s of the records that hold the term where the criterion looks.
QStringList holding(const QList<DemoRecord> &records, const QString &where, const QString &term)
{
    const QStringList places = where.split(u' ');
    const QStringList t = words(term);
    QStringList ids;
    for (const DemoRecord &record : records) {
        const bool holds =
            std::any_of(record.fields.begin(), record.fields.end(), [&](const DemoField &field) {
                return std::any_of(places.begin(), places.end(), [&](const QString &where) {
                    return fieldHolds(field, where, t);
                });
            });
        if (holds)
            ids.append(record.id);
    }
    ids.sort();
    return ids;
}

// The fields of the titles: the title proper without its statement of
// responsibility, uniform, varying and added titles, and the titles of
// name-title entries.
const QString kTitleFields = u"130 240 245-c 246-i 730 740 700t 710t 711t"_s;
// Every data field.
const QString kDataFields = u"0XX 1XX 2XX 3XX 4XX 5XX 6XX 7XX 8XX 9XX"_s;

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

// Each criterion of the search page finds, in the demonstration catalogue,
// exactly the records that hold its term where a cataloguer expects it, as
// zoomsh asks the Zebra server. The terms are chosen where fields differ: a
// name in a statement of responsibility is no title, a word of a subject is
// no title, a publisher's name is no issuing body, and so on.
TEST(DemonstrationCatalogue, EachCriterionFindsTheRecordsThatHoldItsTerm)
{
    const QByteArray iso2709 = testsupport::readFile(sourcePath(u"resources/demo/records.mrc"_s));
    testsupport::ZebraServer server;
    QString why;
    if (!server.start(iso2709, u"utf-8"_s, &why))
        GTEST_FAIL() << why.toStdString();
    const QList<DemoRecord> records = demoRecords();
    const QString names = u"100-e4 110-e4 111-j4 700-e4t 710-e4t 711-j4t"_s;
    const struct
    {
        const char16_t *criterion;
        int use;
        const char16_t *term;
        QString where;
    } cases[] = {
        {u"ISBN (7)", 7, u"9782990000024", u"020a"_s},
        {u"Titre (4)", 4, u"Sonates", kTitleFields},
        {u"Titre (4)", 4, u"Lévêque", kTitleFields},
        {u"Auteur (1003)", 1003, u"LÉVÊQUE", names},
        {u"Auteur - nom seulement (1004)", 1004, u"Lévêque", u"100-e4 700-e4t"_s},
        {u"Auteur (1002)", 1002, u"Venoge", names},
        {u"Collectivité auteur (1005)", 1005, u"Venoge", u"110-e4 710-e4t"_s},
        {u"Collectivité (2)", 2, u"Venoge", u"110-e4 710-e4t"_s},
        {u"Sujets (21)", 21, u"Jardins", u"6XX-2"_s},
        {u"Sujets (21)", 21, u"hlvdemo", u"6XX-2"_s},
        {u"Général (1016)", 1016, u"Quai", kDataFields},
        {u"ISSN (8)", 8, u"2950-001X", u"022a"_s},
        {u"Editeur (1018)", 1018, u"Venoge", u"260b 264b"_s},
        {u"Année de publication (31)", 31, u"2009", u"008/7-10 260c 264c"_s},
        {u"LCCN (9)", 9, u"2002003761", u"010a"_s},
        {u"Langue (54)", 54, u"ita", u"008/35-37 041a"_s},
        {u"Publication place (59)", 59, u"Lyon", u"260a 264a"_s},
        {u"Notes (63)", 63, u"Nocturnes", u"5XX"_s},
        {u"Titre de série (5)", 5, u"Quai", u"440a 490a 830a"_s},
        // Case and accents do not matter; each script keeps its own records.
        {u"Titre (4)", 4, u"etoiles", kTitleFields},
        {u"Titre (4)", 4, u"ÉTOILES", kTitleFields},
        {u"Auteur (1003)", 1003, u"Ελενη", names},
        {u"Auteur (1003)", 1003, u"смирнов", names},
        {u"Titre (4)", 4, u"φωτα", kTitleFields},
    };
    static const QRegularExpression hitsLine(u": (\\d+) hits"_s);
    static const QRegularExpression idLine(u"^001 (\\S+)$"_s, QRegularExpression::MultilineOption);
    for (const auto &c : cases) {
        const QString criterion = QString::fromUtf16(c.criterion);
        const QString term = QString::fromUtf16(c.term);
        SCOPED_TRACE((criterion + u' ' + term).toStdString());
        // The term is in the records somewhere, so that finding nothing says
        // something.
        ASSERT_FALSE(holding(records, kDataFields, term).isEmpty());
        const QStringList expected = holding(records, c.where, term);

        const testsupport::ProgramResult answer = testsupport::runProgram(
            u"zoomsh"_s, {u"connect tcp:127.0.0.1:%1/Default"_s.arg(server.port()),
                          u"set preferredRecordSyntax usmarc"_s,
                          u"search @attr 1=%1 \"%2\""_s.arg(c.use).arg(term),
                          u"show 0 %1"_s.arg(records.size()), u"quit"_s});
        const QString out = QString::fromUtf8(answer.out);
        const QRegularExpressionMatch hits = hitsLine.match(out);
        ASSERT_TRUE(hits.hasMatch()) << out.toStdString();
        QStringList found;
        for (auto it = idLine.globalMatch(out); it.hasNext();)
            found.append(it.next().captured(1));
        found.sort();
        EXPECT_EQ(hits.captured(1).toInt(), expected.size());
        EXPECT_EQ(found, expected);
        // The records come as MARC 21 writes them.
        for (const QString &leader : shownLeaders(out))
            EXPECT_TRUE(leader.size() == 24 && leader.endsWith(u"4500"_s)) << leader.toStdString();
    }
}

// scripts/run --check once; its output.
QString runCheck()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"HALVIK_BUILD_DIR"_s, QStringLiteral(HALVIK_BUILD_DIR));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(u"bash"_s, {sourcePath(u"scripts/run"_s), u"--check"_s});
    EXPECT_TRUE(run.waitForFinished(240000));
    const QString out = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
    return out;
}

QString tickedSites(const QString &out)
{
    return QRegularExpression(u"^Halvik: sites ticked: (.*)$"_s,
                              QRegularExpression::MultilineOption)
        .match(out)
        .captured(1);
}

TEST(Run, StartsTheCatalogueAndTheProgramAndStopsTheCatalogueAfterwards)
{
    // A first run: the script writes the user's settings.
    const QString settings = QStringLiteral(HALVIK_BUILD_DIR "/run/config/Brelum/halvik4.conf");
    QFile::remove(settings);
    const QString out = runCheck();
    ASSERT_FALSE(HasFailure()) << out.toStdString();

    const QRegularExpressionMatch started =
        QRegularExpression(u"Demonstration catalogue on 127\\.0\\.0\\.1:(\\d+)"_s).match(out);
    ASSERT_TRUE(started.hasMatch()) << out.toStdString();
    const int port = started.captured(1).toInt();
    EXPECT_TRUE(out.contains(u"Halvik: main window shown"_s)) << out.toStdString();
    // The default request that the script writes ticks DEMO, and only DEMO.
    EXPECT_EQ(tickedSites(out), u"DEMO"_s) << out.toStdString();

    // zoomsh's answer, asked before the catalogue was stopped.
    const QRegularExpressionMatch hits =
        QRegularExpression(u"tcp:127\\.0\\.0\\.1:%1/Default: (\\d+) hits"_s.arg(port)).match(out);
    ASSERT_TRUE(hits.hasMatch()) << out.toStdString();
    EXPECT_EQ(hits.captured(1).toInt(), holding(demoRecords(), kTitleFields, u"jardin"_s).size());
    EXPECT_GT(hits.captured(1).toInt(), 0);

    // DEMO of the program folder was pointed at it; it is gone now.
    const QByteArray profile =
        testsupport::readFile(QStringLiteral(HALVIK_BUILD_DIR "/run/program/cfgDEMO.xml"));
    EXPECT_TRUE(profile.contains("Z3950PORT=\"" + QByteArray::number(port) + "\""));
    EXPECT_FALSE(testsupport::portAnswers(port));

    // The same catalogue answers SRU and gives its records to OAI-PMH.
    EXPECT_TRUE(out.contains(u"SRU: %1 hits"_s.arg(hits.captured(1)))) << out.toStdString();
    EXPECT_TRUE(out.contains(u"OAI: 200 records"_s)) << out.toStdString();
    for (const QString &profile : {u"cfgDEMO-SRU.xml"_s, u"cfgDEMO-OAI.xml"_s})
        EXPECT_TRUE(
            testsupport::readFile(QStringLiteral(HALVIK_BUILD_DIR "/run/program/") + profile)
                .contains("http://127.0.0.1:"))
            << profile.toStdString();

    // The first start kept the demonstration settings, and the next start
    // finds them so; a profile the cataloguer edited stays as edited.
    EXPECT_TRUE(testsupport::readFile(settings).contains("\nLocalSite=DEMO\n"))
        << testsupport::readFile(settings).toStdString();
    const QString loc = QStringLiteral(HALVIK_BUILD_DIR "/run/program/cfgLOC.xml");
    QByteArray edited = testsupport::readFile(loc);
    ASSERT_TRUE(edited.contains("Z3950PORT=\"210\""));
    edited.replace("Z3950PORT=\"210\"", "Z3950PORT=\"7090\"");
    testsupport::writeFile(loc, edited);
    const QString again = runCheck();
    EXPECT_EQ(tickedSites(again), u"DEMO"_s) << again.toStdString();
    EXPECT_TRUE(testsupport::readFile(settings).contains("\nLocalSite=DEMO\n"))
        << testsupport::readFile(settings).toStdString();
    EXPECT_EQ(testsupport::readFile(loc), edited);
    // The project's version comes back when the cataloguer removes the copy.
    QFile::remove(loc);
    runCheck();
    EXPECT_EQ(testsupport::readFile(loc),
              testsupport::readFile(sourcePath(u"resources/config/cfgLOC.xml"_s)));
}

// The program folder's lay-out: what the folder lacks is copied, the
// cataloguer's changes stay, the project's changes replace only copies left
// as they were laid out, and changes of the run itself (--settled) are no
// cataloguer's. A project of a few files of its own, beside the script.
TEST(LayOut, KeepsTheCataloguersChangesAndTakesTheProjectsOthers)
{
    QTemporaryDir project;
    ASSERT_TRUE(project.isValid());
    const QDir root(project.path());
    for (const QString &folder :
         {u"scripts"_s, u"resources/config/XSL"_s, u"resources/web"_s, u"resources/demo"_s})
        root.mkpath(folder);
    QFile::copy(sourcePath(u"scripts/lay-out-program"_s),
                root.filePath(u"scripts/lay-out-program"_s));
    const auto ship = [&root](const QString &file, const QByteArray &text) {
        testsupport::writeFile(root.filePath(u"resources/"_s + file), text);
    };
    ship(u"config/cfgA.xml"_s, "A1");
    ship(u"config/cfgB.xml"_s, "B1");
    ship(u"config/XSL/list.xsl"_s, "S1");
    ship(u"web/start.htm"_s, "W1");
    ship(u"demo/cfgDEMO-X.xml"_s, "port 9999");
    ship(u"halvik.sib"_s, "T1");
    const QString folder = root.filePath(u"program"_s);
    const QDir program(folder);
    const auto layOut = [&](const QStringList &arguments = {}) {
        const testsupport::ProgramResult r = testsupport::runProgram(
            u"bash"_s, QStringList{root.filePath(u"scripts/lay-out-program"_s)} + arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.err);
    };
    const auto copy = [&program](const QString &name) {
        return testsupport::readFile(program.filePath(name));
    };

    layOut({folder});
    EXPECT_EQ(copy(u"cfgA.xml"_s), "A1");
    EXPECT_EQ(copy(u"XSL/list.xsl"_s), "S1");
    EXPECT_EQ(copy(u"start.htm"_s), "W1");
    EXPECT_EQ(copy(u"cfgDEMO-X.xml"_s), "port 9999");
    EXPECT_EQ(copy(u"halvik.sib"_s), "T1");

    // The cataloguer edits A, the run sets its port in the demonstration
    // profile; the project changes A, B and the demonstration profile.
    testsupport::writeFile(program.filePath(u"cfgA.xml"_s), "A mine");
    testsupport::writeFile(program.filePath(u"cfgDEMO-X.xml"_s), "port 4711");
    layOut({u"--settled"_s, folder, u"cfgDEMO-X.xml"_s});
    layOut({folder});
    EXPECT_EQ(copy(u"cfgA.xml"_s), "A mine");
    ship(u"config/cfgA.xml"_s, "A2");
    ship(u"config/cfgB.xml"_s, "B2");
    ship(u"demo/cfgDEMO-X.xml"_s, "port 9999, new");
    QFile::remove(program.filePath(u"start.htm"_s));
    const QString said = layOut({folder});
    EXPECT_EQ(copy(u"cfgA.xml"_s), "A mine");
    EXPECT_TRUE(said.contains(u"kept cfgA.xml"_s)) << said.toStdString();
    EXPECT_EQ(copy(u"cfgB.xml"_s), "B2");
    EXPECT_EQ(copy(u"cfgDEMO-X.xml"_s), "port 9999, new");
    EXPECT_EQ(copy(u"start.htm"_s), "W1");
    // Said once: the next lay-out of the same versions is quiet.
    EXPECT_TRUE(layOut({folder}).isEmpty());
    EXPECT_EQ(copy(u"cfgA.xml"_s), "A mine");
}
