// Appending XML text below a cursor's element: one parse in the element's
// context gives the nodes that cursor operations would have built.

#include "record/mirtXMLCursor.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::errorOf;

namespace {

QByteArray saved(const IXMLCursor &cursor)
{
    cursor.Save(u"saved.xml"_s);
    return testsupport::readFile(u"saved.xml"_s);
}

// A collection in a default namespace with a second, prefixed one.
XMLCursorPtr newCollection(TXMLCursor &document)
{
    XMLCursorPtr collection = document.AppendChild(u"c"_s, QString());
    collection->SetAttribute(u"xmlns"_s, u"urn:x"_s);
    collection->SetAttribute(u"xmlns:m"_s, u"urn:m"_s);
    return collection;
}

const QString Text = u"é <>&\"\r\nΩ \U0001D11E"_s;
const QString Value = u"é <&\"\r\n\t>"_s;

// Records below a collection, built node by node through cursors...
void buildWithCursors(IXMLCursor &collection, int count)
{
    for (int i = 1; i <= count; ++i) {
        XMLCursorPtr r = collection.AppendChild(u"r"_s, QString());
        r->SetAttribute(u"id"_s, QString::number(i));
        r->SetAttribute(u"a"_s, Value);
        r->AppendChild(u"t"_s, Text + QString::number(i));
        r->AppendChild(u"m:s"_s, QString());
        XMLCursorPtr e = r->AppendChild(u"e"_s, QString());
        e->SetAttribute(u"b"_s, QString());
        e->AppendChild(u"f"_s, u"  "_s);
    }
}

// ... and the same records as text.
std::string recordsAsText(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text +=
            "<r id=\"" + std::to_string(i) +
            "\" a=\"\xC3\xA9 &lt;&amp;&quot;&#13;&#10;&#9;&gt;\"><t>\xC3\xA9 &lt;&gt;&amp;\"&#13;\n"
            "\xCE\xA9 \xF0\x9D\x84\x9E" +
            std::to_string(i) + "</t><m:s/><e b=\"\"><f>  </f></e></r>";
    return text;
}

} // namespace

// The appended records are saved byte for byte as the records built node by
// node, and read the same; their names take the namespaces in force.
TEST(XMLCursorAppendText, GivesTheNodesThatCursorOperationsBuild)
{
    TXMLCursor built;
    buildWithCursors(*newCollection(built), 3);
    TXMLCursor appended;
    XMLCursorPtr collection = newCollection(appended);
    TXMLCursor::AppendXMLText(*collection, recordsAsText(2));
    TXMLCursor::AppendXMLText(*collection, recordsAsText(3).substr(recordsAsText(2).size()));

    const QByteArray expected = saved(built);
    EXPECT_TRUE(expected.contains("<r id=\"2\" a=\"\xC3\xA9 &lt;&amp;&quot;&#13;&#10;&#9;&gt;\">"));
    EXPECT_EQ(saved(appended), expected);
    EXPECT_EQ(appended.XML(), built.XML());
    EXPECT_EQ(appended.Select(u"r[2]"_s)->XML(), built.Select(u"r[2]"_s)->XML());
    EXPECT_EQ(appended.GetValue(u"r[3]/t"_s), Text + u"3"_s);
    EXPECT_EQ(appended.GetValue(u"r[1]/@a"_s), Value);
    EXPECT_EQ(appended.Select(u"r/m:s"_s)->Count(), 3);
    // r, t, e and f of each record; the collection was made before it
    // declared the namespace.
    EXPECT_EQ(appended.Select(u"//*[namespace-uri()='urn:x']"_s)->Count(), 3 * 4);
    XMLCursorPtr children = collection->Select(u"*"_s);
    EXPECT_EQ(children->Count(), 3);
    children->Last();
    EXPECT_EQ(children->GetValue(u"@id"_s), u"3"_s);
}

// The text is UTF-8 also in a document loaded from another encoding, which
// is saved in that encoding.
TEST(XMLCursorAppendText, ADocumentInAnotherEncoding)
{
    testsupport::writeFile(u"latin1.xml"_s,
                           "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><c>\xE9</c>");
    TXMLCursor document;
    document.Load(u"latin1.xml"_s);
    TXMLCursor::AppendXMLText(document, "<t>\xC3\xA9\xCE\xA9</t>");
    EXPECT_EQ(saved(document), QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                          "<c>\xE9<t>\xE9&#937;</t></c>\n"));
    EXPECT_EQ(document.GetValue(u"t"_s), u"éΩ"_s);
}

// A prefix bound nowhere gives the element the name it is written with, as
// AppendChild does.
TEST(XMLCursorAppendText, AnUnboundPrefixIsKeptInTheName)
{
    TXMLCursor built;
    built.AppendChild(u"c"_s, QString())->AppendChild(u"marc:record"_s, u"x"_s);
    TXMLCursor appended;
    XMLCursorPtr collection = appended.AppendChild(u"c"_s, QString());
    TXMLCursor::AppendXMLText(*collection, "<marc:record>x</marc:record>");
    EXPECT_EQ(saved(appended), saved(built));
    EXPECT_EQ(appended.Select(u"*"_s)->NodeName(), u"marc:record"_s);
}

// Where the text goes: below the element, as the document's element of an
// empty cursor, nowhere for a cursor on no node; a text that does not parse
// or a cursor on a text node is an error that leaves the document as it was.
TEST(XMLCursorAppendText, WhereTheTextGoesAndWhatIsRefused)
{
    TXMLCursor empty;
    TXMLCursor::AppendXMLText(empty, "<r><f>1</f></r>");
    EXPECT_EQ(empty.NodeName(), u"r"_s);
    EXPECT_EQ(empty.Count(), 1);
    EXPECT_EQ(empty.XML(), u"<r><f>1</f></r>\r\n"_s);
    empty.AppendChild(u"g"_s, u"2"_s);
    EXPECT_EQ(empty.XML(), u"<r><f>1</f><g>2</g></r>\r\n"_s);

    TXMLCursor document;
    XMLCursorPtr collection = document.AppendChild(u"c"_s, QString());
    XMLCursorPtr nowhere = collection->Select(u"missing"_s);
    TXMLCursor::AppendXMLText(*nowhere, "<r/>");
    EXPECT_EQ(document.XML(), u"<c/>\r\n"_s);
    for (const char *text :
         {"<r>", "<r/><", "<r>\x01</r>", "<r a=\"1\" a=\"2\"/>", "&undefined;"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(errorOf<EXMLCursorError>([&] {
                        TXMLCursor::AppendXMLText(*collection, text);
                    }).startsWith(u"TXMLCursor.AppendXMLText - The text does not parse: "_s));
        EXPECT_EQ(document.XML(), u"<c/>\r\n"_s);
    }

    TXMLCursor withText;
    withText.LoadXML(u"<c>t</c>"_s);
    XMLCursorPtr textNode = withText.Select(u"text()"_s);
    EXPECT_TRUE(errorOf<EXMLCursorError>([&] { TXMLCursor::AppendXMLText(*textNode, "<r/>"); })
                    .startsWith(u"TXMLCursor.AppendXMLText - The current node \"#text\" is not an "
                                u"element"_s));
}
