/*
 * Checks that TXMLTreeWriter, which streams elements as UTF-8 text below an element cursor, gives
 * the same document as building nodes one by one with AppendChild and SetAttribute. The helpers
 * build matching records both ways inside a collection that binds a default and a prefixed
 * namespace. The tests then compare saved bytes and XML(), and check that selects, walks, edits,
 * copies and XSL transformations all see the written elements in order. Further tests cover
 * another document encoding, prefixes bound nowhere, misuse and invalid characters, and reloading
 * the document. Each error must leave no partial element behind.
 */
#include "record/mirtXMLCursor.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using testsupport::errorOf;

namespace {

// Saves to a fixed file in the current directory and reads it back, so each call overwrites the
// last. An unreadable file yields a marker that cannot equal real output, so a comparison fails
// instead of passing on two empty arrays.
QByteArray saved(const IXMLCursor &cursor)
{
    cursor.Save(u"saved.xml"_s);
    QFile file(u"saved.xml"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A collection in a default namespace with a second, prefixed one.
XMLCursorPtr newCollection(TXMLCursor &document)
{
    // The child gets no namespace of its own; the xmlns attributes set next make its descendants'
    // unprefixed names fall in urn:x and bind m: for the m:s child.
    XMLCursorPtr collection = document.AppendChild(u"c"_s, QString());
    collection->SetAttribute(u"xmlns"_s, u"urn:x"_s);
    collection->SetAttribute(u"xmlns:m"_s, u"urn:m"_s);
    return collection;
}

// Holds characters that must be escaped in text, a CR LF pair, and a character outside the Basic
// Multilingual Plane (two UTF-16 units, four UTF-8 bytes), so encoding and escaping are both
// exercised.
const QString Text = u"é <>&\"\r\nΩ \U0001D11E"_s;
// The tab, CR and LF must come back unchanged from an attribute, so they have to be written as
// character references rather than raw characters.
const QString Value = u"é <&\"\r\n\t>"_s;

// The same records below a collection, built node by node through cursors.
void buildWithCursors(IXMLCursor &collection, int count)
{
    // Ids run from 1 to count, matching buildWithWriter's default first of 1, so both builders
    // give identical records.
    for (int i = 1; i <= count; ++i) {
        XMLCursorPtr r = collection.AppendChild(u"r"_s, QString());
        r->SetAttribute(u"id"_s, QString::number(i));
        r->SetAttribute(u"a"_s, Value);
        r->AppendChild(u"t"_s, Text + QString::number(i));
        r->AppendChild(u"m:s"_s, QString());
        XMLCursorPtr e = r->AppendChild(u"e"_s, QString());
        e->SetAttribute(u"b"_s, QString());
        // Blank-only text checks that whitespace content is treated the same by both builders.
        e->AppendChild(u"f"_s, u"  "_s);
    }
}

// ... and written as text.
void buildWithWriter(IXMLCursor &collection, int count, int first = 1)
{
    // Names are checked once, before the loop; ElementName and AttributeName throw on invalid
    // names.
    const auto r = TXMLTreeWriter::ElementName(u"r"_s);
    const auto t = TXMLTreeWriter::ElementName(u"t"_s);
    const auto s = TXMLTreeWriter::ElementName(u"m:s"_s);
    const auto e = TXMLTreeWriter::ElementName(u"e"_s);
    const auto f = TXMLTreeWriter::ElementName(u"f"_s);
    const auto id = TXMLTreeWriter::AttributeName(u"id"_s);
    const auto a = TXMLTreeWriter::AttributeName(u"a"_s);
    const auto b = TXMLTreeWriter::AttributeName(u"b"_s);
    // Every Open below is matched by a Close, so each record is complete by the end of the loop.
    TXMLTreeWriter writer(collection);
    for (int i = first; i < first + count; ++i) {
        writer.Open(r);
        // std::string arguments are taken as UTF-8; QString::toStdString converts to UTF-8.
        writer.Attribute(id, QByteArray::number(i).toStdString());
        writer.Attribute(a, Value.toStdString());
        writer.Open(t);
        writer.Text((Text + QString::number(i)).toStdString());
        writer.Close();
        writer.Open(s);
        writer.Close();
        writer.Open(e);
        writer.Attribute(b, "");
        writer.Open(f);
        writer.Text("  ");
        writer.Close();
        writer.Close();
        writer.Close();
    }
}

} // namespace

// Written records are saved byte for byte as the same records built node by
// node, before and after anything turns them into nodes, and read the same.
TEST(XMLTreeWriter, WrittenElementsAreTheElementsBuiltThroughCursors)
{
    TXMLCursor built;
    buildWithCursors(*newCollection(built), 3);
    TXMLCursor written;
    XMLCursorPtr collection = newCollection(written);
    buildWithWriter(*collection, 3);

    // The built document is the reference; the byte check pins the escaped form of Value, with CR,
    // LF and tab as character references.
    const QByteArray expected = saved(built);
    EXPECT_TRUE(expected.contains("<r id=\"2\" a=\"\xC3\xA9 &lt;&amp;&quot;&#13;&#10;&#9;&gt;\">"));
    EXPECT_EQ(saved(written), expected);
    // XML() turns the written text into nodes; comparing the saved bytes again after it shows that
    // this does not change the output.
    EXPECT_EQ(written.XML(), built.XML());
    EXPECT_EQ(saved(written), expected);
    // An element's own text names the namespaces it uses from outside.
    EXPECT_EQ(written.Select(u"r[2]"_s)->XML(), built.Select(u"r[2]"_s)->XML());
    EXPECT_EQ(written.GetValue(u"r[3]/t"_s), Text + u"3"_s);
    EXPECT_EQ(written.GetValue(u"r[1]/@a"_s), Value);
    // In both trees the blank-only text of f reads back as an empty value.
    EXPECT_EQ(written.GetValue(u"r[1]/e/f"_s), QString());
    EXPECT_EQ(written.Select(u"r/m:s"_s)->Count(), 3);
}

// Whatever reads or changes the document first sees the written elements
// as nodes, in their place.
TEST(XMLTreeWriter, EveryUseOfTheDocumentSeesTheWrittenElements)
{
    // r lives in the default namespace urn:x, so the XPath has to reach it through a bound prefix;
    // //r without one would count nothing.
    const QString count = u"<xsl:stylesheet version=\"1.0\" "
                          u"xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" xmlns:x=\"urn:x\">"
                          u"<xsl:output method=\"text\"/><xsl:template match=\"/\">"
                          u"<xsl:value-of select=\"count(//x:r)\"/></xsl:template>"
                          u"</xsl:stylesheet>"_s;
    testsupport::writeFile(u"count.xsl"_s, count.toUtf8());

    struct Case
    {
        const char *name;
        std::function<QString(TXMLCursor &document, IXMLCursor &collection,
                              IXMLCursor &selectedBefore)>
            use;
        QString expected;
    };
    // Each case gets a fresh document, so edits in one case cannot affect the next.
    const Case cases[] = {
        {"children listed before",
         [](TXMLCursor &, IXMLCursor &, IXMLCursor &before) {
             // This cursor was selected before anything was written, yet it must list the three
             // written r elements.
             before.First();
             return QString::number(before.Count()) + before.NodeName();
         },
         u"3r"_s},
        {"select",
         [](TXMLCursor &d, IXMLCursor &, IXMLCursor &) {
             return QString::number(d.Select(u"//r"_s)->Count());
         },
         u"3"_s},
        {"value",
         [](TXMLCursor &, IXMLCursor &c, IXMLCursor &) { return c.GetValue(u"r[2]/@id"_s); },
         u"2"_s},
        {"walk",
         [](TXMLCursor &, IXMLCursor &, IXMLCursor &before) {
             QString ids;
             for (before.First(); !before.Eof(); before.Next())
                 ids += before.GetValue(u"@id"_s);
             return ids;
         },
         u"123"_s},
        {"appended after",
         [](TXMLCursor &d, IXMLCursor &c, IXMLCursor &) {
             XMLCursorPtr x = c.AppendChild(u"x"_s, QString());
             // Positions count from zero: after the three records the new x element is at 3 and is
             // the last child.
             return QString::number(x->Position()) + d.Select(u"*[last()]"_s)->NodeName();
         },
         u"3x"_s},
        {"inserted before",
         [](TXMLCursor &d, IXMLCursor &, IXMLCursor &) {
             d.Select(u"r[1]"_s)->InsertBefore(u"x"_s, QString());
             return d.Select(u"*[1]"_s)->NodeName();
         },
         u"x"_s},
        {"deleted",
         [](TXMLCursor &d, IXMLCursor &, IXMLCursor &) {
             d.Select(u"r[2]"_s)->Delete();
             // Checks the saved text rather than the node count, so the deletion must reach the
             // serialised output.
             return QString::fromUtf8(saved(d)).count(u"<r "_s) == 2 ? u"2 left"_s : u"?"_s;
         },
         u"2 left"_s},
        {"copied",
         [](TXMLCursor &, IXMLCursor &c, IXMLCursor &) {
             TXMLCursor other;
             // Copying the collection into another document must carry the written records with
             // it.
             other.AppendChild(u"o"_s, QString())->AppendXMLCursor(&c);
             return QString::number(other.Select(u"//r"_s)->Count());
         },
         u"3"_s},
        {"transformed",
         [](TXMLCursor &d, IXMLCursor &, IXMLCursor &) {
             TXSLProc processor;
             processor.Load(u"count.xsl"_s);
             return processor.Process(d);
         },
         u"3"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TXMLCursor document;
        XMLCursorPtr collection = newCollection(document);
        // Selected while the collection is still empty, to test that the writer updates cursors
        // taken earlier.
        XMLCursorPtr before = collection->Select(u"*"_s);
        buildWithWriter(*collection, 3);
        EXPECT_EQ(c.use(document, *collection, *before), c.expected);
    }
}

// Writers that follow one another, cursors in between, and more text than
// one block holds keep the document order.
TEST(XMLTreeWriter, DocumentOrderIsKept)
{
    TXMLCursor document;
    XMLCursorPtr collection = newCollection(document);
    buildWithWriter(*collection, 2, 1);
    // A second writer continues after the first; ids 1 to 3 must stay in order.
    buildWithWriter(*collection, 1, 3);
    (void)saved(document); // saving leaves the text as it is
    collection->AppendChild(u"between"_s, QString());
    // 400 records at roughly 250 bytes each is about 100 KB, enough to span more than one internal
    // text block.
    buildWithWriter(*collection, 400, 4); // about 100 KB
    buildWithWriter(*collection, 1, 404);

    // Non-r children are recorded by name, so the between element's place in the sequence is
    // checked too.
    XMLCursorPtr children = collection->Select(u"*"_s);
    QStringList seen;
    for (children->First(); !children->Eof(); children->Next())
        seen << (children->NodeName() == u"r"_s ? children->GetValue(u"@id"_s)
                                                : children->NodeName());
    QStringList expected{u"1"_s, u"2"_s, u"3"_s, u"between"_s};
    for (int i = 4; i <= 404; ++i)
        expected << QString::number(i);
    EXPECT_EQ(seen, expected);
}

// Text is read as UTF-8 in a document loaded from another encoding, and
// saved in that encoding.
TEST(XMLTreeWriter, ADocumentInAnotherEncoding)
{
    // The byte after c is one Latin-1 character, not valid UTF-8 on its own.
    testsupport::writeFile(u"latin1.xml"_s,
                           "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><c>\xE9</c>");
    TXMLCursor document;
    document.Load(u"latin1.xml"_s);
    {
        TXMLTreeWriter writer(document);
        const auto t = TXMLTreeWriter::ElementName(u"t"_s);
        writer.Open(t);
        // The writer always takes UTF-8 input, whatever encoding the document was loaded from.
        writer.Text("\xC3\xA9\xCE\xA9");
        writer.Close();
    }
    // Saving re-encodes into ISO-8859-1, so the character without a Latin-1 form is written as a
    // character reference.
    EXPECT_EQ(saved(document), QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                          "<c>\xE9<t>\xE9&#937;</t></c>\n"));
    EXPECT_EQ(document.GetValue(u"t"_s), u"éΩ"_s);
}

// A prefix bound nowhere gives the element the name it is written with, as
// AppendChild does.
TEST(XMLTreeWriter, AnUnboundPrefixIsKeptInTheName)
{
    TXMLCursor built;
    // No ancestor binds marc, so AppendChild keeps the colon name as it is; the writer must do the
    // same.
    built.AppendChild(u"c"_s, QString())->AppendChild(u"marc:record"_s, u"x"_s);
    TXMLCursor written;
    XMLCursorPtr collection = written.AppendChild(u"c"_s, QString());
    {
        TXMLTreeWriter writer(*collection);
        writer.Open(TXMLTreeWriter::ElementName(u"marc:record"_s));
        writer.Text("x");
        writer.Close();
    }
    EXPECT_EQ(saved(written), saved(built));
    EXPECT_EQ(written.XML(), built.XML());
    EXPECT_EQ(written.Select(u"*"_s)->NodeName(), u"marc:record"_s);
}

TEST(XMLTreeWriter, MisuseIsRefusedAndAnUnfinishedElementLeftOut)
{
    TXMLCursor document;
    XMLCursorPtr collection = document.AppendChild(u"c"_s, QString());
    const auto r = TXMLTreeWriter::ElementName(u"r"_s);
    const auto a = TXMLTreeWriter::AttributeName(u"a"_s);
    // After each misuse the writer is destroyed and the document must still be an empty c, so an
    // unfinished r is dropped.
    struct Case
    {
        const char *name;
        std::function<void(TXMLTreeWriter &)> misuse;
        QString error;
    };
    const Case cases[] = {
        {"attribute after text",
         [&](TXMLTreeWriter &w) {
             w.Open(r);
             w.Text("x");
             w.Attribute(a, "1");
         },
         u"TXMLTreeWriter - The attribute \"a\" does not follow the start of an element"_s},
        {"attribute after a child",
         [&](TXMLTreeWriter &w) {
             w.Open(r);
             w.Open(r);
             w.Close();
             w.Attribute(a, "1");
         },
         u"TXMLTreeWriter - The attribute \"a\" does not follow the start of an element"_s},
        {"attribute twice",
         [&](TXMLTreeWriter &w) {
             w.Open(r);
             w.Attribute(a, "1");
             w.Attribute(a, "2");
         },
         u"TXMLTreeWriter - The attribute \"a\" is given twice"_s},
        {"close without open", [&](TXMLTreeWriter &w) { w.Close(); },
         u"TXMLTreeWriter - No element is open"_s},
        {"text outside an element", [&](TXMLTreeWriter &w) { w.Text("x"); },
         u"TXMLTreeWriter - Text is written inside an element only"_s},
        {"control character in text",
         [&](TXMLTreeWriter &w) {
             w.Open(r);
             // The embedded zero byte is passed through an explicit length; a plain C string would
             // stop before it.
             w.Text(std::string_view("a\0b", 3));
         },
         u"TXMLTreeWriter - The text of the element \"r\" holds a character that XML cannot "
         u"carry"_s},
        {"control character in a value",
         [&](TXMLTreeWriter &w) {
             w.Open(r);
             w.Attribute(a, "\x1B");
         },
         u"TXMLTreeWriter - The value of the attribute \"a\" holds a character that XML cannot "
         u"carry"_s},
        {"U+FFFE",
         [&](TXMLTreeWriter &w) {
             w.Open(r);
             // The noncharacter at the end is valid UTF-8 but not allowed in XML.
             w.Text("ok \xEF\xBF\xBE");
         },
         u"TXMLTreeWriter - The text of the element \"r\" holds a character that XML cannot "
         u"carry"_s},
        {"a lone UTF-8 lead byte",
         [&](TXMLTreeWriter &w) {
             w.Open(r);
             w.Text("caf\xC3");
         },
         u"TXMLTreeWriter - The text of the element \"r\" holds a character that XML cannot "
         u"carry"_s},
        {"an overlong form",
         [&](TXMLTreeWriter &w) {
             w.Open(r);
             // An overlong two-byte form is refused even though it decodes to an ordinary
             // character.
             w.Attribute(a, "\xC0\xBC");
         },
         u"TXMLTreeWriter - The value of the attribute \"a\" holds a character that XML cannot "
         u"carry"_s},
        {"a surrogate",
         [&](TXMLTreeWriter &w) {
             w.Open(r);
             // A UTF-8-encoded surrogate is not a valid scalar value.
             w.Text("\xED\xA0\x80");
         },
         u"TXMLTreeWriter - The text of the element \"r\" holds a character that XML cannot "
         u"carry"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            TXMLTreeWriter writer(*collection);
            EXPECT_EQ(errorOf<EXMLCursorError>([&] { c.misuse(writer); }), c.error);
        }
        EXPECT_EQ(document.XML(), u"<c/>\r\n"_s);
    }

    // Names are checked on creation: a leading digit is refused, and so are xmlns attributes and
    // names containing spaces.
    EXPECT_EQ(errorOf<EXMLCursorError>([] { TXMLTreeWriter::ElementName(u"1r"_s); }),
              u"TXMLTreeWriter - Invalid element name: \"1r\""_s);
    for (const QString &name : {u"xmlns"_s, u"xmlns:p"_s, u"a b"_s})
        EXPECT_EQ(errorOf<EXMLCursorError>([&] { TXMLTreeWriter::AttributeName(name); }),
                  u"TXMLTreeWriter - Invalid attribute name: \"%1\""_s.arg(name));
    // The select matches nothing, so the cursor stands on no node and cannot host a writer.
    XMLCursorPtr nowhere = document.Select(u"missing"_s);
    EXPECT_EQ(errorOf<EXMLCursorError>([&] { TXMLTreeWriter writer(*nowhere); }),
              u"TXMLTreeWriter - The cursor is on no node"_s);
    TXMLCursor text;
    text.LoadXML(u"<c>t</c>"_s);
    XMLCursorPtr textNode = text.Select(u"text()"_s);
    EXPECT_TRUE(errorOf<EXMLCursorError>([&] {
                    TXMLTreeWriter writer(*textNode);
                }).startsWith(u"TXMLTreeWriter - The current node \"#text\" is not an element"_s));
}

// A refused value leaves nothing behind: the element goes on and the
// document stays well formed.
TEST(XMLTreeWriter, ARefusedValueWritesNothing)
{
    // A refused Attribute or Text call writes nothing, so the same attribute may be given again
    // and the element can still be closed.
    TXMLCursor document;
    XMLCursorPtr collection = document.AppendChild(u"c"_s, QString());
    {
        TXMLTreeWriter writer(*collection);
        writer.Open(TXMLTreeWriter::ElementName(u"r"_s));
        EXPECT_FALSE(errorOf<EXMLCursorError>([&] {
                         writer.Attribute(TXMLTreeWriter::AttributeName(u"a"_s), "x\x01y");
                     }).isEmpty());
        writer.Attribute(TXMLTreeWriter::AttributeName(u"a"_s), "ok");
        EXPECT_FALSE(errorOf<EXMLCursorError>([&] { writer.Text("x\x01y"); }).isEmpty());
        writer.Text("text");
        writer.Close();
    }
    EXPECT_EQ(
        saved(document),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<c><r a=\"ok\">text</r></c>\n"));
    EXPECT_EQ(collection->Select(u"r"_s)->Count(), 1);
}

// Loading another document into a cursor leaves the written elements in the
// old tree, where other cursors still stand.
TEST(XMLTreeWriter, LoadingAgainKeepsWrittenElementsInTheOldTree)
{
    TXMLCursor document;
    XMLCursorPtr collection = newCollection(document);
    buildWithWriter(*collection, 2);
    // Reloading replaces the tree that document points to; collection still holds the old tree,
    // with its two written records.
    document.LoadXML(u"<other/>"_s);
    EXPECT_EQ(document.NodeName(), u"other"_s);
    EXPECT_EQ(collection->Select(u"r"_s)->Count(), 2);
    EXPECT_EQ(collection->GetValue(u"r[2]/@id"_s), u"2"_s);
}
