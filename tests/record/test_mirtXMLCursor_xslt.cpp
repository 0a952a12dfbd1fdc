/*
 * Tests TXSLProc, which loads and compiles an XSLT style sheet with its imports and transforms the
 * tree of a TXMLCursor into text. Output is compared with the xsltproc program for each output
 * method. Other tests check documents built through the cursor and that white-space stripping
 * leaves the source tree untouched. Further tests check that style sheets cannot write files, read
 * external entities, load entity-declaring documents through document() or fetch imports over the
 * network. The rest cover import tracking and IsUpToDate, the wording of load errors, and
 * independent processors and cursors running on several threads.
 */
#include "record/mirtXMLCursor.h"

#include "platform/XmlLimits.h"

#include "support/HostileInputs.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using testsupport::errorOf;

namespace {

QString xsltPath(const QString &name)
{
    return testsupport::dataPath(u"xml/xslt/"_s + name);
}

// For HTML output xsltproc inserts a Content-Type meta line; it is removed so the expected text
// matches TXSLProc, which must not emit one.
QString withoutMetaLine(QString text)
{
    static const QRegularExpression metaLine(u"^<meta http-equiv=\"Content-Type\"[^\n]*\n"_s,
                                             QRegularExpression::MultilineOption |
                                                 QRegularExpression::CaseInsensitiveOption);
    return text.remove(metaLine);
}

} // namespace

TEST(XSLProc, OutputEqualsXsltprocForEveryOutputMethod)
{
    // The reference output comes from the external xsltproc program, so the test is skipped
    // without it.
    if (!testsupport::haveProgram(u"xsltproc"_s))
        GTEST_SKIP() << "xsltproc not installed";
    struct Case
    {
        const char16_t *styleSheet;
        const char *encoding;
    };
    const Case cases[] = {
        {u"html.xsl", "UTF-8"}, {u"html_latin1.xsl", "ISO-8859-1"},
        {u"xml.xsl", "UTF-8"},  {u"xml_latin1.xsl", "ISO-8859-1"},
        {u"text.xsl", "UTF-8"}, {u"main_imports.xsl", "UTF-8"},
    };
    TXMLCursor cursor;
    cursor.Load(xsltPath(u"record.xml"_s));
    for (const Case &c : cases) {
        const QString styleSheet = QString::fromUtf16(c.styleSheet);
        SCOPED_TRACE(styleSheet.toStdString());
        // --nonet keeps xsltproc off the network, as TXSLProc is.
        const auto r = testsupport::runProgram(
            u"xsltproc"_s, {u"--nonet"_s, xsltPath(styleSheet), xsltPath(u"record.xml"_s)});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        // xsltproc writes bytes in the encoding the sheet declares; decoding with that encoding
        // gives text comparable with TXSLProc's QString, and a decode error fails the case.
        QStringDecoder decode(c.encoding);
        const QString expected = withoutMetaLine(decode(r.out));
        ASSERT_FALSE(decode.hasError());

        TXSLProc proc;
        proc.Load(xsltPath(styleSheet));
        const QString output = proc.Process(cursor);
        // Compared as std::string so a mismatch prints readably.
        EXPECT_EQ(output.toStdString(), expected.toStdString());
        EXPECT_FALSE(output.contains(u"Content-Type"_s, Qt::CaseInsensitive));
        // The same compiled style sheet serves again.
        EXPECT_EQ(proc.Process(cursor), output);
    }
}

TEST(XSLProc, TransformsADocumentBuiltThroughTheCursor)
{
    TXMLCursor cursor;
    // The records are added by cursor calls after loading and inherit the MARC namespace, which
    // text.xsl must match.
    cursor.LoadXML(
        u"<?xml version=\"1.0\"?><collection xmlns=\"http://www.loc.gov/MARC21/slim\"/>"_s);
    auto record = cursor.AppendChild(u"record"_s, QString());
    record->AppendChild(u"controlfield"_s, u"built-1"_s)->SetAttribute(u"tag"_s, u"001"_s);
    auto field = record->AppendChild(u"datafield"_s, QString());
    field->SetAttribute(u"tag"_s, u"245"_s);
    field->AppendChild(u"subfield"_s, u"Titre & co"_s)->SetAttribute(u"code"_s, u"a"_s);
    TXSLProc proc;
    proc.Load(xsltPath(u"text.xsl"_s));
    // The ampersand appears unescaped because the text output method does no escaping.
    EXPECT_EQ(proc.Process(cursor), u"built-1\tTitre & co\n"_s);
}

// The input is read where it stands, but for a style sheet that strips
// white space from a document that has some: that one runs on a copy, and
// the document keeps its blank text and the cursors on it.
TEST(XSLProc, StrippingWhiteSpaceLeavesTheCursorsDocumentAsItWas)
{
    // The two sheets differ only in strip-space. Counting text nodes gives 1 when the blank text
    // of a is stripped and 2 when it is kept.
    const auto styleSheet = [](bool strip) {
        return u"<xsl:stylesheet version=\"1.0\" "
               u"xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"_s +
               (strip ? u"<xsl:strip-space elements=\"*\"/>"_s : QString()) +
               u"<xsl:output method=\"text\"/><xsl:template match=\"/\">"
               u"<xsl:value-of select=\"count(//text())\"/></xsl:template></xsl:stylesheet>"_s;
    };
    testsupport::writeFile(u"strip.xsl"_s, styleSheet(true).toUtf8());
    testsupport::writeFile(u"keep.xsl"_s, styleSheet(false).toUtf8());
    TXMLCursor document;
    XMLCursorPtr root = document.AppendChild(u"c"_s, QString());
    root->AppendChild(u"a"_s, u"  "_s);
    root->AppendChild(u"b"_s, u"x"_s);
    // A cursor on the blank text node that stripping would remove; it must still stand there after
    // each run.
    XMLCursorPtr blank = document.Select(u"a/text()"_s);
    const QString before = document.XML();
    ASSERT_EQ(before, u"<c><a>  </a><b>x</b></c>\r\n"_s);
    // Each pair is a sheet and its expected count of text nodes.
    for (const auto &[file, count] : {std::pair{u"strip.xsl"_s, u"1"_s}, {u"keep.xsl"_s, u"2"_s}}) {
        SCOPED_TRACE(file.toStdString());
        TXSLProc proc;
        proc.Load(file);
        EXPECT_EQ(proc.Process(document), count);
        // The source tree must not change, whichever sheet runs.
        EXPECT_EQ(document.XML(), before);
        EXPECT_EQ(blank->NodeName(), u"#text"_s);
        EXPECT_EQ(blank->XML(), u"  "_s);
    }
}

TEST(XSLProc, TheNodeSetFunctionOfTheOtherEngineIsKnown)
{
    TXMLCursor cursor;
    cursor.Load(xsltPath(u"record.xml"_s));
    TXSLProc proc;
    proc.Load(xsltPath(u"msxsl_node_set.xsl"_s));
    // The sheet uses the msxsl node-set function, which must resolve like the EXSLT one; the
    // expected output lists the records in reverse.
    EXPECT_EQ(proc.Process(cursor), u"rec-2 rec-1 "_s);
}

TEST(XSLProc, StyleSheetsCannotWriteFiles)
{
    TXMLCursor cursor;
    cursor.LoadXML(u"<a/>"_s);
    for (const QString &name : {u"exsl_document.xsl"_s, u"exsl_document_folder.xsl"_s}) {
        SCOPED_TRACE(name.toStdString());
        TXSLProc proc;
        proc.Load(xsltPath(name));
        // Writing a file or a folder through an extension element makes Process throw, and the
        // message names the sheet that tried.
        const QString message = errorOf<EXMLCursorError>([&] { proc.Process(cursor); });
        EXPECT_TRUE(
            message.startsWith(u"TXSLProc.Process - XSL processing - %1\r\n"_s.arg(xsltPath(name))))
            << message.toStdString();
    }
    // Neither the target file nor the folder may exist afterwards.
    EXPECT_FALSE(QFile::exists(u"written.txt"_s));
    EXPECT_FALSE(QDir(u"made"_s).exists());
}

// A document that a style sheet reads with document() is outside XML: one
// that declares entities stops the transformation instead of expanding them
// (here to 2.5 G characters).
TEST(XSLProc, DocumentsThatDeclareEntitiesStopTheTransformation)
{
    // 50000 expansions of 50000 characters would give 2.5 G characters if the entities were
    // expanded.
    testsupport::writeFile(u"amplified.xml"_s, hostile::entityXml(50000, 50000));
    testsupport::writeFile(u"plain.xml"_s, "<a>four</a>");
    TXMLCursor cursor;
    cursor.LoadXML(u"<x/>"_s);
    for (const char *file : {"plain.xml", "amplified.xml"}) {
        SCOPED_TRACE(file);
        // The sheet is rewritten for each file and prints the string length of the loaded document
        // in brackets.
        testsupport::writeFile(u"read.xsl"_s,
                               "<xsl:stylesheet version=\"1.0\" "
                               "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                               "<xsl:output method=\"text\"/><xsl:template match=\"/\">["
                               "<xsl:value-of select=\"string-length(document('" +
                                   QByteArray(file) + "'))\"/>]</xsl:template></xsl:stylesheet>");
        TXSLProc proc;
        proc.Load(u"read.xsl"_s);
        if (QByteArray(file) == "plain.xml") {
            // The plain document's content is four characters long.
            EXPECT_EQ(proc.Process(cursor), u"[4]"_s);
            continue;
        }
        // The amplified one must stop the transformation; the message names the sheet first and
        // then the reason.
        const QString message = errorOf<EXMLCursorError>([&] { proc.Process(cursor); });
        EXPECT_TRUE(message.startsWith(u"TXSLProc.Process - XSL processing - read.xsl\r\n"_s))
            << message.toStdString();
        EXPECT_TRUE(message.contains(u"amplified.xml declares entities"_s))
            << message.toStdString();
    }
}

// A style sheet's own entities expand; one naming a file or an address
// (general or parameter, in the sheet or in one it imports) refuses the
// sheet, and the file is never read into the result.
TEST(XSLProc, StyleSheetsReadNoEntityFromOutside)
{
    testsupport::writeFile(u"secret.txt"_s, "SECRET");
    const QString secret = QDir::current().absoluteFilePath(u"secret.txt"_s);
    // Builds a sheet whose internal DTD subset and template body are filled in per case.
    const auto sheet = [](const QString &doctype, const QString &body) {
        return (u"<!DOCTYPE xsl:stylesheet [%1]><xsl:stylesheet version=\"1.0\" "
                u"xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:output "
                u"method=\"text\"/><xsl:template match=\"/\">[%2]</xsl:template>"
                u"</xsl:stylesheet>"_s.arg(doctype, body))
            .toUtf8();
    };
    TXMLCursor cursor;
    cursor.LoadXML(u"<x/>"_s);

    // An internal entity with literal text is allowed and expands normally.
    testsupport::writeFile(u"own.xsl"_s, sheet(u"<!ENTITY who \"me\">"_s, u"&who;"_s));
    TXSLProc own;
    own.Load(u"own.xsl"_s);
    EXPECT_EQ(own.Process(cursor), u"[me]"_s);

    const struct
    {
        const char *name;
        QString doctype;
        QString body;
    } refused[] = {
        {"file.xsl", u"<!ENTITY x SYSTEM \"file://%1\">"_s.arg(secret), u"&x;"_s},
        {"bare.xsl", u"<!ENTITY x SYSTEM \"secret.txt\">"_s, u"&x;"_s},
        {"parameter.xsl", u"<!ENTITY % p SYSTEM \"file://%1\"> %p;"_s.arg(secret), QString()},
        {"unused.xsl", u"<!ENTITY x SYSTEM \"secret.txt\">"_s, QString()},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(QString::fromLatin1(c.name), sheet(c.doctype, c.body));
        const QString message =
            errorOf<EXMLCursorError>([&] { TXSLProc().Load(QString::fromLatin1(c.name)); });
        EXPECT_TRUE(message.startsWith(u"TXSLProc.Load - %1\r\n"_s.arg(QLatin1StringView(c.name))))
            << message.toStdString();
        EXPECT_TRUE(message.contains(u"declares an entity from outside"_s))
            << message.toStdString();
        // The message must not include the external file's contents.
        EXPECT_FALSE(message.contains(u"SECRET"_s));
    }

    // Through an import as well.
    testsupport::writeFile(u"imports.xsl"_s, "<xsl:stylesheet version=\"1.0\" "
                                             "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                             "<xsl:import href=\"file.xsl\"/></xsl:stylesheet>");
    // The same refusal applies when the offending sheet is reached through an import.
    const QString message = errorOf<EXMLCursorError>([] { TXSLProc().Load(u"imports.xsl"_s); });
    EXPECT_TRUE(message.contains(u"declares an entity from outside"_s)) << message.toStdString();
}

TEST(XSLProc, NestedImportsInSubfoldersLoadAndAreWatched)
{
    // Copies, so that the test may change a file's time.
    QDir().mkpath(u"sheets/sub/deeper"_s);
    // The fixture sheets are copied so the test can change a file's timestamp without touching the
    // shared data.
    for (const QString &name :
         {u"main_imports.xsl"_s, u"sub/common.xsl"_s, u"sub/deeper/leaf.xsl"_s}) {
        testsupport::writeFile(u"sheets/"_s + name, testsupport::readData(u"xml/xslt/"_s + name));
    }
    const QString main = QDir::currentPath() + u"/sheets/main_imports.xsl"_s;
    TXSLProc proc;
    proc.Load(main);
    QStringList files;
    // Files() pairs each loaded sheet with its time; the expected order is the main sheet first,
    // then the nested imports as they are reached.
    for (const auto &[file, time] : proc.Files())
        files.append(QDir(QDir::currentPath()).relativeFilePath(file));
    EXPECT_EQ(files, (QStringList{u"sheets/main_imports.xsl"_s, u"sheets/sub/common.xsl"_s,
                                  u"sheets/sub/deeper/leaf.xsl"_s}));
    EXPECT_TRUE(proc.IsUpToDate());

    TXMLCursor cursor;
    cursor.Load(xsltPath(u"record.xml"_s));
    EXPECT_EQ(proc.Process(cursor), u"[rec-1][rec-2]"_s);

    if (!testsupport::haveProgram(u"touch"_s))
        GTEST_SKIP() << "touch not installed";
    // Sets leaf's modification time to a fixed past moment; a change in any imported file, however
    // deep, must make IsUpToDate false.
    const auto r = testsupport::runProgram(
        u"touch"_s, {u"-d"_s, u"2001-02-03 04:05:06"_s, u"sheets/sub/deeper/leaf.xsl"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_FALSE(proc.IsUpToDate());
}

TEST(XSLProc, LoadErrors)
{
    const QString empty = xsltPath(u"empty.xsl"_s);
    EXPECT_EQ(errorOf<EXMLCursorError>([&] { TXSLProc().Load(empty); }),
              u"TXSLProc.Load - %1\r\nXSL document is empty."_s.arg(empty));

    // The import error is nested under the Load message, with an empty location because the href
    // is absent.
    const QString noHref = xsltPath(u"import_without_href.xsl"_s);
    EXPECT_EQ(errorOf<EXMLCursorError>([&] { TXSLProc().Load(noHref); }),
              u"TXSLProc.Load - %1\r\nTXSLProc.Load.ProcessImports - XSL processing - \r\n"
              u"href attribute missing on xsl:import/xsl:include"_s.arg(noHref));

    // A style sheet that does not parse tells why, not that it is empty.
    const QString malformed = xsltPath(u"malformed.xsl"_s);
    const QString message = errorOf<EXMLCursorError>([&] { TXSLProc().Load(malformed); });
    // A parse error reports its line and character instead of being mistaken for an empty sheet.
    EXPECT_TRUE(message.startsWith(u"TXSLProc.Load - %1\r\nError "_s.arg(malformed)))
        << message.toStdString();
    EXPECT_TRUE(message.contains(u" on line 5, char "_s)) << message.toStdString();
    EXPECT_FALSE(message.contains(u"empty"_s));

    // An import that cannot be read names the file as resolved.
    testsupport::writeFile(u"missing_import.xsl"_s,
                           "<xsl:stylesheet version=\"1.0\" "
                           "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                           "<xsl:include href=\"nowhere/gone.xsl\"/></xsl:stylesheet>");
    const QString missing =
        errorOf<EXMLCursorError>([] { TXSLProc().Load(u"missing_import.xsl"_s); });
    // The relative href is resolved against the including sheet's folder, here the current
    // directory, and the error shows the absolute path.
    EXPECT_TRUE(missing.startsWith(
        u"TXSLProc.Load - missing_import.xsl\r\nTXSLProc.Load.ProcessImports - XSL processing - %1\r\n"_s
            .arg(QDir::currentPath() + u"/nowhere/gone.xsl"_s)))
        << missing.toStdString();

    // A style sheet that does not compile.
    testsupport::writeFile(u"bad_xpath.xsl"_s,
                           "<xsl:stylesheet version=\"1.0\" "
                           "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                           "<xsl:template match=\"/\"><xsl:value-of select=\"a[[\"/>"
                           "</xsl:template></xsl:stylesheet>");
    const QString compile = errorOf<EXMLCursorError>([] { TXSLProc().Load(u"bad_xpath.xsl"_s); });
    EXPECT_TRUE(compile.startsWith(u"TXSLProc.Load - bad_xpath.xsl\r\n"_s))
        << compile.toStdString();
    // Only the prefix is fixed; the compiler's own message must follow it.
    EXPECT_GT(compile.size(), u"TXSLProc.Load - bad_xpath.xsl\r\n"_s.size());

    // A style sheet larger than one may be is refused before it is read (a
    // file with a hole).
    QFile large(u"large.xsl"_s);
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // resize makes a sparse file one byte past the limit, so the size check must reject it without
    // reading it. The message shows 16777217 against the 16777216 allowed.
    ASSERT_TRUE(large.resize(xmllimits::StyleSheetBytes + 1));
    large.close();
    EXPECT_EQ(errorOf<EXMLCursorError>([] { TXSLProc().Load(u"large.xsl"_s); }),
              u"TXSLProc.Load - large.xsl\r\n%1 is 16777217 bytes long, more than the 16777216 "
              u"bytes a style sheet may be."_s.arg(QDir::currentPath() + u"/large.xsl"_s));

    // Nothing loaded: processing is an error, not an empty text.
    TXMLCursor cursor;
    cursor.LoadXML(u"<a/>"_s);
    // A processor that has loaded no sheet throws on Process instead of returning an empty string.
    EXPECT_TRUE(errorOf<EXMLCursorError>([&] {
                    TXSLProc().Process(cursor);
                }).startsWith(u"TXSLProc.Process - XSL processing - "_s));
}

TEST(XSLProc, StyleSheetsAreNotFetchedFromTheNetwork)
{
    testsupport::writeFile(u"remote_import.xsl"_s,
                           "<xsl:stylesheet version=\"1.0\" "
                           "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                           "<xsl:import href=\"http://127.0.0.1:9/remote.xsl\"/></xsl:stylesheet>");
    const QString message =
        errorOf<EXMLCursorError>([] { TXSLProc().Load(u"remote_import.xsl"_s); });
    // The remote href is reported as written, and the import fails instead of being fetched.
    EXPECT_TRUE(message.startsWith(u"TXSLProc.Load - remote_import.xsl\r\n"
                                   u"TXSLProc.Load.ProcessImports - XSL processing - "
                                   u"http://127.0.0.1:9/remote.xsl\r\n"_s))
        << message.toStdString();
}

TEST(XSLProc, CursorsAndProcessorsWorkOnSeveralThreadsAtOnce)
{
    // Search workers read answers and transform records on their own threads.
    const QByteArray record = testsupport::readData(u"xml/xslt/record.xml"_s);
    // Each thread writes only its own slots in outputs and errors, so no lock is needed; they are
    // read only after every thread has joined.
    std::vector<QString> outputs(6);
    std::vector<QString> errors(6);
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < outputs.size(); ++t) {
        // t is captured by value so each thread keeps its own index, while the vectors are shared
        // by reference.
        workers.emplace_back([&, t] {
            try {
                // Each thread compiles its own processor and builds its own cursors; nothing is
                // shared between threads except the record bytes, which are only read.
                TXSLProc proc;
                proc.Load(xsltPath(u"text.xsl"_s));
                for (int round = 0; round < 20; ++round) {
                    TXMLCursor cursor;
                    cursor.LoadXML(QString::fromUtf8(record));
                    auto ids = cursor.Select(u"record/controlfield[@tag='001']"_s);
                    if (ids->Count() != 2)
                        throw EXMLCursorError(u"wrong count"_s);
                    // A malformed text on the way must not disturb the others.
                    const QString bad =
                        errorOf<EXMLCursorError>([] { TXMLCursor().LoadXML(u"<a><b></a>"_s); });
                    if (!bad.startsWith(u"Error "_s))
                        throw EXMLCursorError(bad);
                    outputs[t] = proc.Process(cursor);
                }
            } catch (const EXMLCursorError &e) {
                // An exception is stored instead of escaping, since one leaving a std::thread
                // would end the program.
                errors[t] = e.message();
            }
        });
    }
    for (std::thread &w : workers)
        w.join();
    for (std::size_t t = 0; t < outputs.size(); ++t) {
        EXPECT_EQ(errors[t], QString());
        EXPECT_EQ(outputs[t], u"rec-1\tLes misérables :\nrec-2\tZoë\n"_s);
    }
}
