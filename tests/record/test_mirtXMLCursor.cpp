/*
 * Tests TXMLCursor, a cursor over an XML document: loading from text, files and pipes, XPath
 * selection (checked against xmllint), walking with First, Next, Last, MoveTo, Position and Eof,
 * error texts, and building, editing and saving documents. Tests are paired with helpers: loaded
 * builds a cursor from text, walkValues reads one path at each node of a selection, FilledPipe
 * feeds a named pipe from a forked writer, and loadOutcome turns a load into one comparable
 * string. Files are written with relative names into the current directory, so several tests reuse
 * names such as in.xml and out.xml, each rewriting it before use.
 */
#include "record/mirtXMLCursor.h"

#include "platform/XmlLimits.h"
#include "support/HostileInputs.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using testsupport::errorOf;

namespace {

// LoadXML throws EXMLCursorError on text that is malformed or refused, so tests call this inside
// errorOf lambdas to capture the message.
std::unique_ptr<TXMLCursor> loaded(const QString &xml)
{
    auto cursor = std::make_unique<TXMLCursor>();
    cursor->LoadXML(xml);
    return cursor;
}

// Walks from First until Eof and reads the path relative to each node, leaving the cursor at Eof;
// a node where the path matches nothing adds an empty string, so the list always has Count entries
// (the marc:controlfield walk gives one empty value).
QStringList walkValues(IXMLCursor &cursor, const QString &xpath)
{
    QStringList values;
    for (cursor.First(); !cursor.Eof(); cursor.Next())
        values.append(cursor.GetValue(xpath));
    return values;
}

// A named pipe that a child process fills, as a shell pipe or a process
// substitution would: the reader sees a device that tells no size and
// cannot seek.
class FilledPipe
{
public:
    // The child's open for writing blocks until a reader opens the pipe, so the parent returns at
    // once and the test's load is what unblocks it; the child leaves with _exit so the forked copy
    // runs no destructors or test teardown.
    FilledPipe(const QString &path, const std::function<void(QFile &)> &fill)
    {
        EXPECT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        m_child = fork();
        if (m_child == 0) {
            QFile pipe(path);
            if (pipe.open(QIODevice::WriteOnly))
                fill(pipe);
            pipe.close();
            _exit(0);
        }
    }
    // The reader is done: a writer still blocked (the reader stopped early,
    // or never opened the pipe) has nothing left to do.
    ~FilledPipe()
    {
        // The child is killed and then reaped with waitpid, whether it finished or is still
        // blocked on a full or unopened pipe, so no child is left behind.
        kill(m_child, SIGKILL);
        waitpid(m_child, nullptr, 0);
    }

private:
    pid_t m_child = -1;
};

// What loading the file gives: its XML, or the error with name in place of
// the file's name.
QString loadOutcome(const QString &file, const QString &name)
{
    TXMLCursor cursor;
    try {
        cursor.Load(file);
    } catch (const EXMLCursorError &e) {
        // Putting name in place of the path makes the errors of a file and of a pipe with
        // different paths compare equal; a successful load gives the document's XML text instead.
        return QString(e.message()).replace(file, name);
    }
    return cursor.XML();
}

} // namespace

TEST(XMLCursor, OaiRecordsInADefaultNamespaceAreFound)
{
    TXMLCursor cursor;
    // After Load the cursor stands on the root element at position 0; the unprefixed steps of the
    // Select below still find records that sit in a default namespace.
    cursor.Load(testsupport::dataPath(u"xml/oai_listrecords_default_ns.xml"_s));
    EXPECT_EQ(cursor.NodeName(), u"OAI-PMH"_s);
    EXPECT_EQ(cursor.Position(), 0);
    auto records = cursor.Select(u"ListRecords/record/metadata/record"_s);
    ASSERT_EQ(records->Count(), 3);
    EXPECT_EQ(walkValues(*records, u"controlfield[@tag='001']"_s),
              (QStringList{u"rec-1"_s, u"rec-2"_s, u"rec-3"_s}));
    // walkValues left the list at Eof, so it is rewound before reading the first record.
    records->First();
    EXPECT_EQ(records->GetValue(u"leader"_s), u"00000nam a2200000 i 4500"_s);
    // Element text is trimmed; attribute values are kept as they are.
    EXPECT_EQ(records->GetValue(u"datafield/subfield[@code='a']"_s), u"Les misérables /"_s);
    EXPECT_EQ(records->GetValue(u"datafield/@ind2"_s), u" "_s);
    EXPECT_EQ(records->GetValue(u"datafield/@tag"_s), u"245"_s);
    // The walk ends on the last node.
    records->Last();
    records->Next();
    EXPECT_TRUE(records->Eof());
    EXPECT_EQ(records->GetValue(u"controlfield"_s), u"rec-3"_s);
}

TEST(XMLCursor, SruRecordsAreFoundWhateverTheirPrefix)
{
    TXMLCursor cursor;
    cursor.Load(testsupport::dataPath(u"xml/sru_searchretrieve_prefixed.xml"_s));
    // A leading "./" is relative to the current node, here the root element.
    auto records = cursor.Select(u"./records/record/recordData/record"_s);
    ASSERT_EQ(records->Count(), 2);
    EXPECT_EQ(walkValues(*records, u"controlfield/@tag"_s), (QStringList{u"001"_s, u"001"_s}));
    EXPECT_EQ(walkValues(*records, u"controlfield"_s), (QStringList{u"sru-1"_s, u"sru-2"_s}));
    // A prefixed step matches the qualified name only.
    EXPECT_EQ(walkValues(*records, u"marc:controlfield"_s), (QStringList{QString(), u"sru-2"_s}));
    EXPECT_EQ(cursor.GetValue(u"zs:numberOfRecords"_s), u"2"_s);
    EXPECT_EQ(cursor.Select(u"zs:*"_s)->Count(), 3);
}

TEST(XMLCursor, PathsAgreeWithXmllintOnTheSameDocumentWithoutNamespaces)
{
    if (!testsupport::haveProgram(u"xmllint"_s))
        GTEST_SKIP() << "xmllint not installed";
    // %1 is empty in the file given to xmllint and a default namespace in the text the cursor
    // loads, so equal counts show that unprefixed steps ignore a default namespace; elements named
    // and, or and mod check that operator words still read as names.
    const QString body =
        u"<catalog%1><book id=\"1\" lang=\"fr\"><title>Un</title><price>10</price></book>"
        u"<book id=\"2\"><title>Deux</title><price>25</price><note>text<b>bold</b></note></book>"
        u"<div><book id=\"3\"><title>Trois</title><price>5</price></book></div>"
        u"<and>x</and><or/><mod/></catalog>"_s;
    testsupport::writeFile(u"plain.xml"_s, body.arg(QString()).toUtf8());
    auto cursor = loaded(body.arg(u" xmlns=\"urn:example:catalog\""_s));
    const QStringList paths = {
        u"book"_s,
        u"book/title"_s,
        u"//book"_s,
        u".//title"_s,
        u"book[@id='2']/price"_s,
        u"book[price > 9 and @lang]"_s,
        u"book[price div 5 = 2 or price mod 2 = 1]"_s,
        u"book[title = 'Deux']/note/b"_s,
        u"book[last()]"_s,
        u"book[position() = 1]/@id"_s,
        u"child::book/attribute::id"_s,
        u"descendant::*"_s,
        u"descendant::book[not(@lang)]"_s,
        u"book/title/.."_s,
        u"book/note/text()"_s,
        u"book/note/node()"_s,
        u"//and | //or | //mod"_s,
        u"*[local-name() = 'div']/book"_s,
        u"book[count(title) = 1][2]"_s,
        u"//book[contains(title, 'e')]"_s,
        u"book/@*"_s,
        u"ancestor-or-self::catalog"_s,
    };
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        // xmllint evaluates from the document node while the cursor stands on the root element, so
        // relative paths get "/catalog/" in front: "book" becomes count(/catalog/book), which
        // prints 2, since the third book sits inside div.
        const auto r = testsupport::runProgram(
            u"xmllint"_s,
            {u"--xpath"_s, u"count(%1)"_s.arg(path.startsWith(u'/') ? path : u"/catalog/"_s + path),
             u"plain.xml"_s});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(cursor->Select(path)->Count(), r.out.trimmed().toInt());
    }
}

TEST(XMLCursor, MoveToOutOfRangeIsAnError)
{
    auto cursor = loaded(u"<a><b/><b/><b/></a>"_s);
    auto list = cursor->Select(u"b"_s);
    ASSERT_EQ(list->Count(), 3);
    // MoveTo accepts 0 to Count - 1; with 3 nodes, 3 and -1 both throw with index/count in the
    // message and leave the list at Eof with Position -1, after which a valid MoveTo(2) works
    // again.
    EXPECT_EQ(errorOf<EXMLCursorError>([&] { list->MoveTo(3); }),
              u"TXMLCursor.MoveTo - Index out of range: 3/3"_s);
    EXPECT_TRUE(list->Eof());
    EXPECT_EQ(list->Position(), -1);
    EXPECT_EQ(errorOf<EXMLCursorError>([&] { list->MoveTo(-1); }),
              u"TXMLCursor.MoveTo - Index out of range: -1/3"_s);
    list->MoveTo(2);
    EXPECT_FALSE(list->Eof());
    EXPECT_EQ(list->Position(), 2);

    // An empty list or no list at all: at the end, no error.
    auto empty = cursor->Select(u"missing"_s);
    EXPECT_EQ(empty->Count(), 0);
    // An empty selection or a cursor with no document accepts any MoveTo and Last without throwing
    // and stays at Eof.
    empty->MoveTo(0);
    EXPECT_TRUE(empty->Eof());
    TXMLCursor fresh;
    fresh.MoveTo(5);
    fresh.Last();
    EXPECT_TRUE(fresh.Eof());
    EXPECT_EQ(fresh.Count(), 0);
    EXPECT_FALSE(fresh.XMLDOMDocument());
    EXPECT_EQ(fresh.XML(), QString());
}

TEST(XMLCursor, MalformedXmlGivesTheLoadErrorText)
{
    const QString message = errorOf<EXMLCursorError>([] { loaded(u"<a>"_s); });
    static const QRegularExpression form(
        u"^Error (\\d+) on line (\\d+), char (\\d+) in \"\"\r\n<a>\r\n(.+)$"_s,
        QRegularExpression::DotMatchesEverythingOption);
    const auto match = form.match(message);
    ASSERT_TRUE(match.hasMatch()) << message.toStdString();
    EXPECT_GT(match.captured(1).toInt(), 0);
    EXPECT_EQ(match.captured(2), u"1"_s);

    // The line of the error is quoted from the source, and a file names itself.
    testsupport::writeFile(u"broken.xml"_s, "<?xml version=\"1.0\"?>\n<a>\n  <b></c>\n</a>\n");
    TXMLCursor cursor;
    const QString fileMessage = errorOf<EXMLCursorError>([&] { cursor.Load(u"broken.xml"_s); });
    EXPECT_TRUE(fileMessage.startsWith(u"Error "_s)) << fileMessage.toStdString();
    EXPECT_TRUE(fileMessage.contains(u" on line 3, char "_s)) << fileMessage.toStdString();
    EXPECT_TRUE(fileMessage.contains(u" in \"broken.xml\"\r\n  <b></c>\r\n"_s))
        << fileMessage.toStdString();

    EXPECT_TRUE(
        errorOf<EXMLCursorError>([&] { cursor.Load(u"missing.xml"_s); }).startsWith(u"Error "_s));

    // The error that stopped the parser is reported, not an earlier namespace slip.
    const QString fatal = errorOf<EXMLCursorError>([] { loaded(u"<m:a><b></a>"_s); });
    EXPECT_TRUE(fatal.contains(u"mismatch"_s)) << fatal.toStdString();
}

TEST(XMLCursor, LoadXMLReadsTheTextAsUtf8WhateverTheDeclarationSays)
{
    // LoadXML takes characters, not bytes, so the declared ISO-8859-1 is not applied and the C1
    // control characters come back unchanged; XML() writes a declaration without an encoding.
    auto cursor =
        loaded(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>é Ω \u0098Le\u009C</a>"_s);
    EXPECT_EQ(cursor->GetValue(u"."_s), u"é Ω \u0098Le\u009C"_s);
    EXPECT_EQ(cursor->XML(), u"<?xml version=\"1.0\"?>\r\n<a>é Ω \u0098Le\u009C</a>\r\n"_s);

    // A file keeps its declared encoding.
    testsupport::writeFile(u"latin1.xml"_s,
                           "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9t\xE9</a>");
    TXMLCursor file;
    // From a file the declaration is applied: the byte E9 reads as é.
    file.Load(u"latin1.xml"_s);
    EXPECT_EQ(file.GetValue(u"."_s), u"été"_s);
}

// References expand whenever their text is read, without bound (one 50 KB
// entity referenced 50,000 times reads as 2.5 G characters), and external
// ones may name local files: outside XML that declares entities is refused,
// from a text and from a file alike.
TEST(XMLCursor, OutsideXmlThatDeclaresEntitiesIsRefused)
{
    testsupport::writeFile(u"secret.txt"_s, "SECRET");
    const QString dir = QDir::currentPath();
    // Every case declares an entity, used or not, so refusal rests on the declaration alone; the
    // external case names the secret file by its absolute path under the current directory.
    const struct
    {
        const char *name;
        QByteArray xml;
    } refused[] = {
        {"external",
         u"<!DOCTYPE a [<!ENTITY x SYSTEM \"file://%1/secret.txt\">]><a>[&x;]</a>"_s.arg(dir)
             .toUtf8()},
        {"internal", "<!DOCTYPE a [<!ENTITY x \"text\">]><a>&x;</a>"},
        {"unused", "<!DOCTYPE a [<!ENTITY x \"text\">]><a/>"},
        {"parameter", "<!DOCTYPE a [<!ENTITY % p \"<!ELEMENT a ANY>\"> %p;]><a/>"},
        {"amplified", hostile::entityXml(50000, 50000)},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        const QString fromText =
            errorOf<EXMLCursorError>([&] { loaded(QString::fromUtf8(c.xml)); });
        EXPECT_TRUE(fromText.endsWith(u"The document declares entities, which XML from outside "
                                      u"may not."_s))
            << fromText.toStdString();
        testsupport::writeFile(u"entities.xml"_s, c.xml);
        TXMLCursor file;
        const QString fromFile = errorOf<EXMLCursorError>([&] { file.Load(u"entities.xml"_s); });
        EXPECT_TRUE(fromFile.startsWith(u"Error 0 on line 0, char 0 in \"entities.xml\""_s))
            << fromFile.toStdString();
        EXPECT_TRUE(fromFile.contains(u"declares entities"_s));
        EXPECT_EQ(file.Count(), 0);
    }

    // Entities that expand too far are stopped by the parser already; the
    // error names the file, which the parser's own report leaves out.
    QByteArray laughs = "<!DOCTYPE a [<!ENTITY e0 \"xxxxxxxxxx\">";
    // Each entity refers ten times to the one before it, and e0 is 10 characters long, so e3
    // stands for 10 * 10 * 10 * 10 = 10,000 characters.
    for (int i = 1; i < 4; ++i) {
        laughs += "<!ENTITY e" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&e" + QByteArray::number(i - 1) + ';';
        laughs += "\">";
    }
    testsupport::writeFile(u"laughs.xml"_s, laughs + "]><a>&e3;</a>");
    TXMLCursor laughing;
    const QString loop = errorOf<EXMLCursorError>([&] { laughing.Load(u"laughs.xml"_s); });
    EXPECT_TRUE(loop.contains(u" in \"laughs.xml\"\r\n<!DOCTYPE"_s)) << loop.toStdString();

    // A document type without entities is read; its DTD is not loaded.
    testsupport::writeFile(u"evil.dtd"_s, "<!ENTITY leak SYSTEM \"secret.txt\">");
    // The document type names evil.dtd, which declares an entity on secret.txt; since the DTD is
    // not read, the document loads and its XML never holds the secret's text.
    testsupport::writeFile(u"external.xml"_s, "<!DOCTYPE a SYSTEM \"evil.dtd\"><a>x</a>");
    TXMLCursor external;
    external.Load(u"external.xml"_s);
    EXPECT_EQ(external.GetValue(u"."_s), u"x"_s);
    EXPECT_FALSE(external.XML().contains(u"SECRET"_s));
    EXPECT_EQ(loaded(u"<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><a>y</a>"_s)->GetValue(u"."_s), u"y"_s);
}

// The source line of an error is quoted as a readable piece around the
// error, however long the line (here a one-line document of 5 MB).
// A document larger than one may be is refused before it is parsed, with
// its name.
TEST(XMLCursor, ADocumentLargerThanOneMayBeIsRefusedAtOnce)
{
    QFile large(u"large.xml"_s);
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // resize makes a file one byte over the limit without writing its content; refusal comes from
    // the size alone, which the message states as 268435457 against 268435456 bytes.
    ASSERT_TRUE(large.resize(xmllimits::DocumentBytes + 1));
    large.close();
    TXMLCursor cursor;
    EXPECT_EQ(errorOf<EXMLCursorError>([&] { cursor.Load(u"large.xml"_s); }),
              u"Error 0 on line 0, char 0 in \"large.xml\"\r\n\r\nlarge.xml is 268435457 bytes "
              u"long, more than the 268435456 bytes an XML document may be."_s);
    EXPECT_EQ(cursor.Count(), 0);
}

// A document through a pipe reads as the same bytes from a file: with its
// declaration, and with the line of an error quoted.
TEST(XMLCursor, ADocumentThroughAPipeReadsAsFromAFile)
{
    const struct
    {
        const char *what;
        QByteArray xml;
    } cases[] = {
        {"declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a><b>é</b></a>\n"},
        {"broken", "<?xml version=\"1.0\"?>\n<a>\n  <b></c>\n</a>\n"},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(u"in.xml"_s, c.xml);
        const QString fromFile = loadOutcome(u"in.xml"_s, u"NAME"_s);
        // Each case gets its own pipe path, so one mkfifo never meets the path of an earlier case.
        const QString fifo = u"in%1.fifo"_s.arg(QString::fromLatin1(c.what));
        // The pipe is made after the file outcome, and its destructor at the end of each iteration
        // reaps the writer.
        const FilledPipe pipe(fifo, [&](QFile &out) { out.write(c.xml); });
        EXPECT_EQ(loadOutcome(fifo, u"NAME"_s), fromFile);
    }
}

// A pipe longer than a document may be is refused before it is parsed, as
// a file of that size is: the reader never holds more than a piece of it.
// Small elements make the parsed tree some thirty times the text, so that
// parsing up to the limit would take gigabytes; the reading runs in a child
// whose address space is capped (not under AddressSanitizer, which needs
// its shadow memory), so that a fault cannot take the machine down.
TEST(XMLCursor, APipeLongerThanADocumentMayBeIsRefusedBeforeItIsParsed)
{
    const QString fifo = u"long.fifo"_s;
    const FilledPipe pipe(fifo, [](QFile &out) {
        // 2^18 copies of the 4-byte element make 1 MiB per write, and the loop offers at least
        // DocumentBytes + 1 bytes; a failed write ends the fill early.
        const QByteArray elements = QByteArray("<a/>").repeated(1 << 18); // 1 MiB
        out.write("<r>");
        for (qint64 left = xmllimits::DocumentBytes + 1; left > 0; left -= elements.size())
            if (out.write(elements) < 0)
                return;
        out.write("</r>");
    });
    // The reading runs in a forked child, so its address-space cap and any crash stay out of the
    // test process.
    const pid_t reader = fork();
    if (reader == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The first field of /proc/self/statm is the process size in pages; the cap is that size
        // plus 1 GiB, for example 50,000 pages of 4096 bytes give about 205 MB + 1 GiB, and an
        // unreadable statm leaves a cap of 1 GiB.
        long pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
        const rlimit limit{cap, cap};
        setrlimit(RLIMIT_AS, &limit);
#endif
        // ru_maxrss is the peak resident size in kilobytes, so the difference divided by 1024
        // gives the megabytes the load added to the peak.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        QString outcome;
        try {
            outcome = loadOutcome(fifo, u"NAME"_s);
        } catch (const std::bad_alloc &) {
            outcome = u"out of memory"_s;
        }
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const QByteArray text = QByteArray::number((after.ru_maxrss - before.ru_maxrss) / 1024) +
                                '\n' + outcome.toUtf8();
        // Results cross to the parent through a file, since test assertions in the forked child
        // would not reach the parent's report: first line the megabytes, then the outcome.
        testsupport::writeFile(u"outcome.txt"_s, text);
        _exit(0);
    }
    int status = 0;
    waitpid(reader, &status, 0);
    // A crash or a kill of the child shows here as an abnormal status.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const QByteArray received = testsupport::readFile(u"outcome.txt"_s);
    const qsizetype cut = received.indexOf('\n');
    ASSERT_GT(cut, 0) << received.toStdString();
    EXPECT_EQ(QString::fromUtf8(received.mid(cut + 1)),
              u"Error 0 on line 0, char 0 in \"NAME\"\r\n\r\nNAME is longer than the "
              u"268435456 bytes an XML document may be."_s);
    // Megabytes the reading added to the child's peak.
    EXPECT_LT(received.left(cut).toLong(), 64);
}

TEST(XMLCursor, ErrorInALongLineQuotesAPieceOfIt)
{
    // 5 MiB of text on one line, then é, a closing tag that mismatches <a>, and 1000 blanks, so
    // the line goes on past the error.
    const QByteArray head = "<a>" + QByteArray(5 * 1024 * 1024, 'x');
    const QByteArray xml = "<?xml version=\"1.0\"?>\n" + head + "é</b>" + QByteArray(1000, ' ');
    testsupport::writeFile(u"long.xml"_s, xml);
    TXMLCursor file;
    const QString fromFile = errorOf<EXMLCursorError>([&] { file.Load(u"long.xml"_s); });
    const QString fromText = errorOf<EXMLCursorError>([&] { loaded(QString::fromUtf8(xml)); });
    for (const QString &message : {fromFile, fromText}) {
        SCOPED_TRACE(message.left(300).toStdString());
        // Both the file and the text load must give at most 500 characters in three CRLF-separated
        // lines, despite the 5 MB line.
        EXPECT_LT(message.size(), 500);
        EXPECT_TRUE(message.contains(u" on line 2, char "_s));
        const QStringList lines = message.split(u"\r\n"_s);
        ASSERT_EQ(lines.size(), 3);
        // The piece ends where the error is and the line goes on.
        EXPECT_TRUE(lines.at(1).startsWith(u"...xxxx"_s));
        EXPECT_TRUE(lines.at(1).contains(u"xxé</b>"_s));
        EXPECT_TRUE(lines.at(1).endsWith(u"..."_s));
        EXPECT_TRUE(lines.at(2).contains(u"mismatch"_s));
    }
}

TEST(XMLCursor, BlankTextIsDroppedUnlessPreserved)
{
    // Blank-only text between elements is dropped, but under xml:space="preserve" the two blank
    // runs around d stay, so c has 3 child nodes and its value is their four blanks, not trimmed;
    // b keeps " one " in XML while GetValue trims it.
    auto cursor = loaded(u"<a>\n  <b> one </b>\n  <c xml:space=\"preserve\">  <d/>  </c>\n</a>"_s);
    EXPECT_EQ(cursor->Select(u"*"_s)->Count(), 2);
    EXPECT_EQ(cursor->GetValue(u"b"_s), u"one"_s);
    EXPECT_EQ(cursor->Select(u"c/node()"_s)->Count(), 3);
    EXPECT_EQ(cursor->GetValue(u"c"_s), u"    "_s);
    EXPECT_EQ(cursor->XML(), u"<a><b> one </b><c xml:space=\"preserve\">  <d/>  </c></a>\r\n"_s);
}

TEST(XMLCursor, TextKeepsTheBlanksThatGetValueTrims)
{
    auto cursor =
        loaded(u"<r><c tag=\"008\">      s1999    fr  </c><c tag=\"001\"> 12 <!--x--></c></r>"_s);
    XMLCursorPtr fields = cursor->Select(u"c"_s);
    EXPECT_EQ(fields->GetValue(u"."_s), u"s1999    fr"_s);
    EXPECT_EQ(fields->Text(), u"      s1999    fr  "_s);
    fields->Next();
    EXPECT_EQ(fields->Text(), u" 12 "_s);
}

TEST(XMLCursor, BuildingADocument)
{
    TXMLCursor cursor;
    // On a cursor with no document, AppendChild creates the document with this element as root and
    // moves the cursor itself onto it.
    auto collection = cursor.AppendChild(u"collection"_s, QString());
    ASSERT_TRUE(collection);
    EXPECT_EQ(cursor.NodeName(), u"collection"_s);
    EXPECT_EQ(collection->NodeName(), u"collection"_s);
    EXPECT_EQ(collection->XMLDOMDocument(), cursor.XMLDOMDocument());
    auto record = collection->AppendChild(u"record"_s, QString());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->NodeName(), u"record"_s);
    auto leader = record->AppendChild(u"leader"_s, u"00000nam"_s);
    // InsertAfter and InsertBefore return cursors on the new sibling, at positions 1 and 0, each
    // counting all 3 siblings.
    auto field = leader->InsertAfter(u"controlfield"_s, u"A & B <C> \"d\""_s);
    field->SetAttribute(u"tag"_s, u"001"_s);
    EXPECT_EQ(field->Position(), 1);
    auto first = leader->InsertBefore(u"comment"_s, QString());
    EXPECT_EQ(first->Position(), 0);
    EXPECT_EQ(first->Count(), 3);
    // Element text escapes &, < and >, but not the double quote.
    EXPECT_EQ(collection->XML(),
              u"<collection><record><comment/><leader>00000nam</leader>"
              u"<controlfield tag=\"001\">A &amp; B &lt;C&gt; \"d\"</controlfield>"
              u"</record></collection>\r\n"_s);
    EXPECT_EQ(record->GetValue(u"controlfield"_s), u"A & B <C> \"d\""_s);
    EXPECT_EQ(field->XML(),
              u"<controlfield tag=\"001\">A &amp; B &lt;C&gt; \"d\"</controlfield>"_s);
    EXPECT_EQ(field->ContainerXML(), record->XML());

    // Text round-trips through the XML text.
    TXMLCursor copy;
    copy.LoadXML(cursor.XML());
    EXPECT_EQ(copy.GetValue(u"record/controlfield[@tag='001']"_s), u"A & B <C> \"d\""_s);

    // No current node: nothing to append to.
    auto nothing = cursor.Select(u"missing"_s);
    // A selection with no current node gives nullptr for AppendChild and InsertBefore instead of
    // throwing.
    EXPECT_EQ(nothing->AppendChild(u"x"_s, QString()), nullptr);
    EXPECT_EQ(nothing->InsertBefore(u"x"_s, QString()), nullptr);
    // Only one element at the top.
    EXPECT_TRUE(errorOf<EXMLCursorError>([&] {
                    cursor.InsertAfter(u"second"_s, QString());
                }).startsWith(u"TXMLCursor.InsertAfter - "_s));
}

// A cursor that AppendChild returns stands among all the children of its
// parent, those added after it included.
TEST(XMLCursor, AppendedCursorsWalkTheirSiblings)
{
    TXMLCursor document;
    auto collection = document.AppendChild(u"collection"_s, QString());
    auto first = collection->AppendChild(u"r"_s, u"1"_s);
    auto second = collection->AppendChild(u"r"_s, u"2"_s);
    auto third = collection->AppendChild(u"r"_s, u"3"_s);
    // This adds a child to the second r, not a sibling, so the walk still counts 3 nodes.
    second->AppendChild(u"x"_s, QString());
    EXPECT_FALSE(first->Eof());
    EXPECT_EQ(first->Count(), 3);
    EXPECT_EQ(second->Position(), 1);
    first->Next();
    EXPECT_EQ(first->Position(), 1);
    EXPECT_EQ(first->GetValue(u"."_s), u"2"_s);
    first->Next();
    first->Next();
    EXPECT_TRUE(first->Eof());
    // Deleting the last leaves the cursor on the one before it; the deleted
    // node's own cursor stays usable.
    third->Delete();
    EXPECT_EQ(third->Position(), 1);
    EXPECT_EQ(third->GetValue(u"."_s), u"2"_s);
    EXPECT_EQ(collection->XML(), u"<collection><r>1</r><r>2<x/></r></collection>\r\n"_s);
}

// An element that declares the namespace it uses is written as it stands.
TEST(XMLCursor, XMLOfAnElementWithItsOwnNamespace)
{
    auto cursor = loaded(u"<a xmlns:p=\"urn:1\"><p:b xmlns:p=\"urn:2\"><p:c q=\"1\"/></p:b></a>"_s);
    // The nested element is written with the nearest declaration of its prefix, urn:2 and not the
    // root's urn:1, even though it declares nothing itself.
    EXPECT_EQ(cursor->Select(u"*"_s)->XML(), u"<p:b xmlns:p=\"urn:2\"><p:c q=\"1\"/></p:b>"_s);
    EXPECT_EQ(cursor->Select(u"*/*"_s)->XML(), u"<p:c xmlns:p=\"urn:2\" q=\"1\"/>"_s);
}

// Attributes of a built document, short and long, set again and changed
// through every way in.
TEST(XMLCursor, AttributesOfABuiltDocumentCanBeSetAgain)
{
    TXMLCursor document;
    auto field = document.AppendChild(u"datafield"_s, QString());
    field->SetAttribute(u"tag"_s, u"245"_s);
    field->SetAttribute(u"ind1"_s, QString());
    field->SetAttribute(u"note"_s, u"a value longer than a code"_s);
    // Setting tag again changes its value in place: the written attributes keep the order in which
    // they were first set.
    field->SetAttribute(u"tag"_s, u"100"_s);
    field->SetValue(u"@ind1"_s, u"1"_s);
    auto tag = field->Select(u"@tag"_s);
    ASSERT_EQ(tag->Count(), 1);
    // A cursor on the attribute itself sets it through the path ".".
    tag->SetValue(u"."_s, u"700"_s);
    EXPECT_EQ(field->GetValue(u"@tag"_s), u"700"_s);
    EXPECT_EQ(field->GetValue(u"@ind1"_s), u"1"_s);
    EXPECT_EQ(field->XML(),
              u"<datafield tag=\"700\" ind1=\"1\" note=\"a value longer than a code\"/>\r\n"_s);
}

TEST(XMLCursor, ElementNamesAreValidated)
{
    auto cursor = loaded(u"<a/>"_s);
    // Each invalid name or path throws, and the document is left as it was.
    EXPECT_EQ(errorOf<EXMLCursorError>([&] { cursor->AppendChild(u"a/b"_s, QString()); }),
              u"TXMLCursor.AppendChild - Invalid element name: \"a/b\""_s);
    EXPECT_TRUE(errorOf<EXMLCursorError>([&] {
                    cursor->SetValue(u"a/b"_s, u"x"_s);
                }).startsWith(u"TXMLCursor.SetValue - Invalid element name"_s));
    EXPECT_TRUE(errorOf<EXMLCursorError>([&] {
                    cursor->SetAttribute(u"a b"_s, u"x"_s);
                }).startsWith(u"TXMLCursor.SetAttribute - Invalid attribute name"_s));
    EXPECT_TRUE(errorOf<EXMLCursorError>([&] {
                    cursor->Select(u"a[["_s);
                }).startsWith(u"TXMLCursor.Select - Invalid XPath expression \"a[[\""_s));
    EXPECT_EQ(cursor->XML(), u"<a/>\r\n"_s);
}

// Names are checked by what they say, even when the same characters change
// between two calls.
TEST(XMLCursor, ANameIsCheckedByItsText)
{
    auto cursor = loaded(u"<a/>"_s);
    char16_t characters[] = u"b c";
    // fromRawData makes name read the characters array without a copy, so editing the array
    // changes the name between calls; each call must judge the text it gets, accepting b-c and
    // refusing b c and b/c.
    const QString name = QString::fromRawData(reinterpret_cast<const QChar *>(characters), 3);
    EXPECT_EQ(errorOf<EXMLCursorError>([&] { cursor->AppendChild(name, QString()); }),
              u"TXMLCursor.AppendChild - Invalid element name: \"b c\""_s);
    characters[1] = u'-';
    ASSERT_TRUE(cursor->AppendChild(name, QString()));
    characters[1] = u'/';
    EXPECT_EQ(errorOf<EXMLCursorError>([&] { cursor->AppendChild(name, QString()); }),
              u"TXMLCursor.AppendChild - Invalid element name: \"b/c\""_s);
    // Accepted: a non-ASCII letter, one prefix with a local name, and a leading underscore with
    // dots, hyphen and digit; refused: a leading digit or hyphen, an empty prefix or local part,
    // two colons and a blank.
    for (const QString &valid : {u"é"_s, u"p:q"_s, u"_x.y-1"_s})
        EXPECT_TRUE(cursor->AppendChild(valid, QString())) << valid.toStdString();
    for (const QString &invalid : {u"1a"_s, u"p:"_s, u":q"_s, u"p:q:r"_s, u"-a"_s, u"a b"_s})
        EXPECT_TRUE(errorOf<EXMLCursorError>([&] {
                        cursor->AppendChild(invalid, QString());
                    }).startsWith(u"TXMLCursor.AppendChild - Invalid element name"_s))
            << invalid.toStdString();
    EXPECT_EQ(cursor->XML(), u"<a><b-c/><é/><p:q/><_x.y-1/></a>\r\n"_s);
}

TEST(XMLCursor, NewElementsTakeTheNamespaceInForce)
{
    auto cursor =
        loaded(u"<collection xmlns=\"http://www.loc.gov/MARC21/slim\" xmlns:m=\"urn:m\"/>"_s);
    // record takes the root's default namespace, and m:leader resolves its prefix to urn:m.
    cursor->AppendChild(u"record"_s, QString())->AppendChild(u"m:leader"_s, u"x"_s);
    EXPECT_EQ(cursor->Select(u"*[namespace-uri() = 'http://www.loc.gov/MARC21/slim']"_s)->Count(),
              1);
    EXPECT_EQ(cursor->Select(u"record/*[namespace-uri() = 'urn:m']"_s)->Count(), 1);
    auto record = cursor->Select(u"record"_s);
    // The XML text of an element below the top declares what it uses.
    EXPECT_EQ(record->XML(), u"<record xmlns=\"http://www.loc.gov/MARC21/slim\" "
                             u"xmlns:m=\"urn:m\"><m:leader>x</m:leader></record>"_s);
}

TEST(XMLCursor, SetValueAndSetCDataValue)
{
    auto cursor = loaded(u"<record><leader>old</leader><note kind=\"old\"/></record>"_s);
    // SetValue on a missing attribute or element creates it, and the values are escaped when
    // written.
    cursor->SetValue(u"note/@kind"_s, u"new & <x>"_s);
    cursor->SetValue(u"@code"_s, u"a"_s);
    cursor->SetValue(u"leader"_s, u"new & <x>"_s);
    cursor->SetValue(u"extra"_s, u"x"_s);
    // note gets a CDATA section; leader already holds text, which takes the value as plain text;
    // script is created with a CDATA section, and "a]]b" holds no "]]>" to split it.
    cursor->SetCDataValue(u"note"_s, u"<b>bold</b>"_s);
    cursor->SetCDataValue(u"leader"_s, u"first child"_s);
    cursor->SetCDataValue(u"script"_s, u"a]]b"_s);
    EXPECT_EQ(cursor->Values(u"@code"_s), u"a"_s);
    EXPECT_EQ(cursor->GetValue(u"note"_s), u"<b>bold</b>"_s);
    EXPECT_EQ(cursor->GetValue(u"note/@kind"_s), u"new & <x>"_s);
    EXPECT_EQ(cursor->GetValue(u"script"_s), u"a]]b"_s);
    EXPECT_EQ(cursor->XML(),
              u"<record code=\"a\"><leader>first child</leader>"
              u"<note kind=\"new &amp; &lt;x&gt;\"><![CDATA[<b>bold</b>]]></note><extra>x</extra>"
              u"<script><![CDATA[a]]b]]></script></record>\r\n"_s);
}

TEST(XMLCursor, SelectStarListsTextNodesToo)
{
    auto cursor = loaded(u"<p>one<b>two</b>three<!--c--></p>"_s);
    // Select("*") lists every child node, text and comments included, giving 4 where an XPath "*"
    // would give one element.
    auto children = cursor->Select(u"*"_s);
    ASSERT_EQ(children->Count(), 4);
    QStringList names;
    for (children->First(); !children->Eof(); children->Next())
        names.append(children->NodeName());
    EXPECT_EQ(names, (QStringList{u"#text"_s, u"b"_s, u"#text"_s, u"#comment"_s}));
    children->First();
    EXPECT_EQ(children->GetValue(u"."_s), u"one"_s);
    // A new cursor without a current node selects nothing.
    TXMLCursor fresh;
    EXPECT_EQ(fresh.Select(u"*"_s)->Count(), 0);
}

TEST(XMLCursor, DeleteMovesToTheNextNodeOrTheNewLast)
{
    auto cursor = loaded(u"<a><b>1</b><b>2</b></a>"_s);
    auto children = cursor->Select(u"*"_s);
    // Deleting the last node moves the cursor onto the new last, and deleting the only one left
    // leaves Count 0 and Eof.
    children->Last();
    children->Delete();
    EXPECT_EQ(children->Count(), 1);
    EXPECT_EQ(children->Position(), 0);
    EXPECT_EQ(children->GetValue(u"."_s), u"1"_s);
    children->Delete();
    EXPECT_EQ(children->Count(), 0);
    EXPECT_TRUE(children->Eof());
    EXPECT_EQ(cursor->XML(), u"<a/>\r\n"_s);

    // Walking a selection and deleting every other node.
    auto many = loaded(u"<a><b>1</b><b>2</b><b>3</b><b>4</b></a>"_s);
    auto list = many->Select(u"b"_s);
    // Delete moves to the next node and the loop's Next then skips past it, so nodes 1 and 3 go
    // and 2 and 4 stay.
    for (list->First(); !list->Eof(); list->Next())
        list->Delete();
    EXPECT_EQ(many->XML(), u"<a><b>2</b><b>4</b></a>\r\n"_s);
}

TEST(XMLCursor, RemovedNodesStayReadableFromOtherCursors)
{
    auto cursor = loaded(u"<a><b id=\"1\">one<c>deep</c></b><b id=\"2\">two</b></a>"_s);
    auto holder = cursor->Select(u"b[1]"_s);
    auto deep = cursor->Select(u"b[1]/c"_s);
    auto text = cursor->Select(u"b[2]/text()"_s);
    auto deleter = cursor->Select(u"b"_s);
    // Deleting detaches the first b and moves deleter onto the second; cursors on the detached
    // node or inside it still read it.
    deleter->Delete();
    EXPECT_EQ(deleter->GetValue(u"@id"_s), u"2"_s);
    EXPECT_EQ(holder->NodeName(), u"b"_s);
    EXPECT_EQ(holder->GetValue(u"c"_s), u"deep"_s);
    EXPECT_EQ(holder->GetValue(u"."_s), u"onedeep"_s);
    EXPECT_EQ(deep->GetValue(u"."_s), u"deep"_s);
    // The detached b has no parent, so its container is null, while c's container is the detached
    // b.
    EXPECT_TRUE(static_cast<TXMLCursor &>(*holder).ElementContainer().isNull());
    EXPECT_FALSE(static_cast<TXMLCursor &>(*deep).ElementContainer().isNull());

    // Text replaced by SetValue and an element replaced by another cursor's nodes.
    deleter->SetValue(u"."_s, u"changed"_s);
    EXPECT_EQ(text->NodeName(), u"#text"_s);
    EXPECT_EQ(text->GetValue(u"."_s), u"two"_s);
    auto replacement = loaded(u"<x><y>new</y><z/></x>"_s);
    auto parts = replacement->Select(u"*"_s);
    auto second = cursor->Select(u"b"_s);
    // The second b is replaced by copies of both nodes of parts, and the cursor then walks those
    // two, standing on y; deleter still reads the detached b with its changed text.
    second->ReplaceWithXMLCursor(parts.get());
    EXPECT_EQ(second->Count(), 2);
    EXPECT_EQ(second->NodeName(), u"y"_s);
    EXPECT_EQ(deleter->GetValue(u"@id"_s), u"2"_s);
    EXPECT_EQ(deleter->GetValue(u"."_s), u"changed"_s);
    EXPECT_EQ(cursor->XML(), u"<a><y>new</y><z/></a>\r\n"_s);
    // Deleting a node that is gone already changes nothing.
    holder->Delete();
    EXPECT_EQ(cursor->XML(), u"<a><y>new</y><z/></a>\r\n"_s);
}

TEST(XMLCursor, AppendXMLCursor)
{
    auto source = loaded(u"<x><y>1</y><z>2</z></x>"_s);
    auto two = source->Select(u"*"_s);
    TXMLCursor empty;
    // A cursor with no document can take only one element, which becomes the root; two nodes
    // throw.
    EXPECT_EQ(errorOf<EXMLCursorError>([&] { empty.AppendXMLCursor(two.get()); }),
              u"TXMLCursor.AppendXMLCursor - Cannot add XMLCursor to current since it has "
              u"more than one element."_s);
    auto one = source->Select(u"y"_s);
    // The copy of y becomes the root of a new document; the cursor itself has no current node and
    // stays at Eof, while Document() reaches the root.
    empty.AppendXMLCursor(one.get());
    EXPECT_TRUE(empty.Eof());
    ASSERT_TRUE(empty.Document());
    EXPECT_EQ(empty.Document()->XML(), u"<y>1</y>\r\n"_s);

    auto target = loaded(u"<t/>"_s);
    target->AppendXMLCursor(two.get());
    // Copies of both nodes are appended; nullptr adds nothing.
    target->AppendXMLCursor(nullptr);
    EXPECT_EQ(target->XML(), u"<t><y>1</y><z>2</z></t>\r\n"_s);
    // The copies are the target's own.
    two->First();
    two->SetValue(u"."_s, u"changed"_s);
    EXPECT_EQ(target->GetValue(u"y"_s), u"1"_s);
}

// The bytes Save writes: a built document (no encoding of its own) and a
// loaded one that names its encoding, with text and attribute values that
// need escaping and characters beyond ASCII.
TEST(XMLCursor, SaveWritesTheseBytes)
{
    struct Case
    {
        const char *name;
        QString loaded; // empty: built with AppendChild
        QByteArray expected;
    };
    // A built document gets a UTF-8 declaration; attribute values turn CR, LF and tab into
    // character references and escape the double quote, while text turns only CR into one and
    // escapes > as well.
    const Case cases[] = {
        {"built", QString(),
         QByteArrayLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<c xmlns=\"urn:x\" xmlns:m=\"urn:m\"><r a=\"\xC3\xA9 &lt;&amp;&quot;&#13;&#10;&#9;\">"
             "\xC3\xA9 &lt;&gt;&amp;\"&#13;\n\xCE\xA9</r><m:s/></c>\n")},
        {"utf-8 named", u"<?xml version=\"1.0\" encoding=\"utf-8\"?><c a=\"\u00E9\">\u00E9</c>"_s,
         QByteArrayLiteral(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<c a=\"\xC3\xA9\">\xC3\xA9</c>\n")},
        {"latin-1 named",
         u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><c a=\"\u00E9\u03A9\">\u00E9\u03A9</c>"_s,
         QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                           "<c a=\"\xE9&#937;\">\xE9&#937;</c>\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TXMLCursor document;
        if (c.loaded.isEmpty()) {
            XMLCursorPtr root = document.AppendChild(u"c"_s, QString());
            root->SetAttribute(u"xmlns"_s, u"urn:x"_s);
            root->SetAttribute(u"xmlns:m"_s, u"urn:m"_s);
            XMLCursorPtr r = root->AppendChild(u"r"_s, u"é <>&\"\r\nΩ"_s);
            r->SetAttribute(u"a"_s, u"é <&\"\r\n\t"_s);
            root->AppendChild(u"m:s"_s, QString());
            document.Save(u"out.xml"_s);
        } else {
            QFile in(u"in.xml"_s);
            ASSERT_TRUE(in.open(QIODevice::WriteOnly));
            // The bytes of "éΩ" become the Latin-1 byte of é and a reference for Ω, so the
            // ISO-8859-1 case is valid Latin-1; the other cases have no such sequence and are
            // written as UTF-8.
            in.write(c.loaded.toUtf8().replace("\xC3\xA9\xCE\xA9", "\xE9&#937;"));
            in.close();
            document.Load(u"in.xml"_s);
            document.Save(u"out.xml"_s);
        }
        QFile out(u"out.xml"_s);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_EQ(out.readAll(), c.expected);
    }
}

// What Save writes is what xmllint writes again when it reads it: the form
// libxml2 gives the same tree, whatever the tree holds.
TEST(XMLCursor, SaveWritesWhatXmllintWrites)
{
    if (!testsupport::haveProgram(u"xmllint"_s))
        GTEST_SKIP() << "xmllint is not installed";
    const QString loadedCases[] = {
        u"<?xml version=\"1.0\" standalone=\"yes\"?><a xml:space=\"preserve\"> <b/> </a>"_s,
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><m:a xmlns:m=\"urn:m\" xmlns=\"urn:d\" "
        u"m:k=\"&amp;&lt;&quot;\u00E9\"><b m:x=\"1\">t&#13;&#10;</b><m:c/></m:a>"_s,
        u"<a><!--note--><?pi x?><![CDATA[<raw>]]>&amp;</a>"_s,
        u"<!DOCTYPE a [<!ELEMENT a ANY>]><a>x</a>"_s,
        u"<a xmlns:p='urn:&quot;q'><p:b/></a>"_s,
    };
    std::vector<std::unique_ptr<TXMLCursor>> documents;
    for (const QString &xml : loadedCases) {
        documents.push_back(std::make_unique<TXMLCursor>());
        QFile in(u"in.xml"_s);
        // The file is truncated so a shorter case never keeps bytes from a longer one.
        ASSERT_TRUE(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
        in.write(xml.toUtf8());
        in.close();
        documents.back()->Load(u"in.xml"_s);
    }
    // A record as a writer builds it, with every character that needs care.
    documents.push_back(std::make_unique<TXMLCursor>());
    XMLCursorPtr collection = documents.back()->AppendChild(u"collection"_s, QString());
    collection->SetAttribute(u"xmlns"_s, u"http://www.loc.gov/MARC21/slim"_s);
    XMLCursorPtr record = collection->AppendChild(u"record"_s, QString());
    record->AppendChild(u"leader"_s, u"00000nam a2200000 a 4500"_s);
    XMLCursorPtr field = record->AppendChild(u"datafield"_s, QString());
    field->SetAttribute(u"tag"_s, u"245"_s);
    field->SetAttribute(u"ind1"_s, u"\""_s);
    field->SetAttribute(u"ind2"_s, u" "_s);
    // Markup characters, both quotes, tab, CR, LF, letters beyond ASCII, a character outside the
    // BMP and "]]>" all in one value, used both as text and as an attribute.
    const QString awkward = u"a<b>c&d\"e'f\tg\rh\ni ÉéΩ\U0001F600 ]]>"_s;
    field->AppendChild(u"subfield"_s, awkward)->SetAttribute(u"code"_s, awkward);
    field->AppendChild(u"subfield"_s, QString())->SetAttribute(u"code"_s, QString());
    record->AppendChild(u"empty"_s, QString());

    for (const auto &document : documents) {
        SCOPED_TRACE(document->XML().toStdString());
        document->Save(u"out.xml"_s);
        QFile out(u"out.xml"_s);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        const QByteArray saved = out.readAll();
        // xmllint without options parses the saved file and writes it back; the bytes must be
        // equal.
        const auto xmllint = testsupport::runProgram(u"xmllint"_s, {u"out.xml"_s});
        ASSERT_EQ(xmllint.exitCode, 0);
        EXPECT_EQ(saved, xmllint.out);
    }
}

TEST(XMLCursor, DocumentSaveAndReplaceWithoutDocument)
{
    auto cursor =
        loaded(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><collection><r>é</r></collection>"_s);
    auto document = cursor->Document();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->NodeName(), u"collection"_s);
    EXPECT_EQ(document->Count(), 1);

    const QString path = QDir::currentPath() + u"/new/folder/out.xml"_s;
    // The folders in the path do not exist yet; Save creates them, since the file reads back.
    cursor->Save(path);
    TXMLCursor reread;
    reread.Load(path);
    EXPECT_EQ(reread.XML(), cursor->XML());
    EXPECT_EQ(reread.GetValue(u"r"_s), u"é"_s);

    TXMLCursor fresh;
    // A cursor with no document throws on ReplaceWithXMLCursor, and Save writes no file.
    EXPECT_EQ(errorOf<EXMLCursorError>([&] { fresh.ReplaceWithXMLCursor(cursor.get()); }),
              u"TXMLCursor.ReplaceWithXMLCursor - FXMLDOMDocument = nil"_s);
    fresh.Save(u"never.xml"_s);
    EXPECT_FALSE(QFile::exists(u"never.xml"_s));
    EXPECT_EQ(fresh.Document(), nullptr);
}

TEST(XMLCursor, LoadingAgainKeepsOldNodesReadable)
{
    TXMLCursor cursor;
    cursor.LoadXML(u"<a><b>first</b></a>"_s);
    auto old = cursor.Select(u"b"_s);
    auto sharing = cursor.Document();
    // Loading again puts a new document in place; the cursor taken before still reads its node in
    // the old tree.
    cursor.LoadXML(u"<c><d>second</d></c>"_s);
    EXPECT_EQ(old->GetValue(u"."_s), u"first"_s);
    EXPECT_EQ(cursor.NodeName(), u"c"_s);
    // Cursors sharing the document see the new one.
    EXPECT_EQ(sharing->XMLDOMDocument(), cursor.XMLDOMDocument());
    EXPECT_EQ(sharing->Document()->GetValue(u"d"_s), u"second"_s);
}
