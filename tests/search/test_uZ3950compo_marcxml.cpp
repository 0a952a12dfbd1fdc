// TZ3950::MarcToXMLList: MARC text as MARCXML record elements, for files and
// for printed catalogues, checked by xmllint and yaz-marcdump.

#include "search/uZ3950compo.h"

#include "record/MarcXmlWriter.h"
#include "record/mirtXMLCursor.h"

#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// Options passed through to MarcToXMLList; each case sets only the ones it needs with designated
// initializers, and the rest keep these defaults.
struct Flags
{
    int idx = 0;
    bool marcHeader = false;
    bool formatISBN = false;
    bool fop = false;
};

// The collection's XML after one record.
QString listXml(TZ3950 &z, const QStringList &lines, Flags flags = {},
                const QString &leader = QString())
{
    TXMLCursor document;
    XMLCursorPtr collection = document.AppendChild(u"collection"_s, QString());
    // The lines are joined with \r\n into one MARC text, and its record is appended below a
    // collection element; the whole document's XML is returned.
    z.MarcToXMLList(*collection, lines.join(u"\r\n"_s), leader, flags.idx, flags.marcHeader,
                    flags.formatISBN, flags.fop);
    return document.XML();
}

// The names of the record's children, in order.
QStringList childNames(const QString &xml)
{
    TXMLCursor document;
    document.LoadXML(xml);
    // The record is the collection's first child; its element children are listed in document
    // order.
    XMLCursorPtr children = document.Select(u"*[1]/*"_s);
    QStringList names;
    for (children->First(); !children->Eof(); children->Next())
        names << children->NodeName();
    return names;
}

} // namespace

// The fields as they stand, and what a printed catalogue adds to them.
TEST(MarcToXMLList, ElementsOfTheRecord)
{
    struct Case
    {
        const char *name;
        QStringList lines;
        Flags flags;
        // Fragments the written XML must contain, rather than the whole record.
        QStringList inXml;
    };
    // With fop, a leading number becomes an eight-digit sort value (3 gives 00000003, 12 gives
    // 00000012), and a title is folded to capitals (Über gives UEBER) or, when it holds a bar,
    // taken from after the bar; a 773 gets no $5. ISBNs are hyphenated only when the check digit
    // is right and no hyphens are present, and "#CRLF" becomes a <br> escaped in the text.
    const Case cases[] = {
        {"the blank before the next mark is no part of the value",
         {u"245 10 $a Title / $c Author"_s},
         {},
         {u"<datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">Title /</subfield>"
          u"<subfield code=\"c\">Author</subfield></datafield>"_s}},
        {"a 505 whose contents begin with 3 gets $5 00000003 first",
         {u"001 x"_s, u"505 0  $a 3 chapitres -- Annexes"_s},
         {.fop = true},
         {u"<datafield tag=\"505\" ind1=\"0\" ind2=\" \"><subfield code=\"5\">00000003</subfield>"
          u"<subfield code=\"a\">3 chapitres -- Annexes</subfield>"_s}},
        {"a 978 ISBN with a qualifier is hyphenated and keeps the qualifier",
         {u"020    $a 9782070360024 (br.)"_s, u"776 08 $z 9782070360024"_s},
         {.formatISBN = true},
         {u"<subfield code=\"a\">978-2-07-036002-4 (br.)</subfield>"_s,
          u"<subfield code=\"z\">978-2-07-036002-4</subfield>"_s}},
        {"an ISBN whose check digit is wrong, or that has hyphens, is left as it is",
         {u"020    $a 9782070360025"_s, u"020    $a 2-07-036002-4"_s},
         {.formatISBN = true},
         {u"<subfield code=\"a\">9782070360025</subfield>"_s,
          u"<subfield code=\"a\">2-07-036002-4</subfield>"_s}},
        {"line breaks, guillemets, record number",
         {u"245 10 $a <<Les>> misérables"_s, u"500    $a One#CRLFTwo & more"_s},
         {.idx = 7},
         {u"<recno>7</recno><datafield tag=\"245\""_s,
          u"<subfield code=\"a\">Les misérables</subfield>"_s,
          u"<subfield code=\"a\">One&lt;br&gt;Two &amp; more</subfield>"_s}},
        {"a non-digit nonfiling indicator counts as 0",
         {u"245 1x $a The title"_s},
         {.fop = true},
         {u"<indexsort>THE_TITLE</indexsort>"_s}},
        {"headings get their sort text: a number, or the folded text after the bar",
         {u"600 10 $a Müller, Hans $t Über alles"_s, u"700 1  $a X $t 12 Lieder"_s,
          u"700 1  $a Y $t Die |Kunst"_s, u"773 0  $a 3 Revue $t Heft"_s},
         {.fop = true},
         {u"<datafield tag=\"600\" ind1=\"1\" ind2=\"0\"><subfield code=\"5\">UEBER ALLES"
          u"</subfield><subfield code=\"a\">Müller, Hans</subfield>"_s,
          u"<subfield code=\"5\">00000012</subfield><subfield code=\"a\">X</subfield>"_s,
          u"<subfield code=\"5\">KUNST</subfield><subfield code=\"a\">Y</subfield>"
          u"<subfield code=\"t\">Die Kunst</subfield>"_s,
          u"<datafield tag=\"773\" ind1=\"0\" ind2=\" \"><subfield code=\"a\">3 Revue</subfield>"_s}},
        {"non-sort marks go when printing",
         {u"245 10 $a \u0098Le\u009C titre"_s},
         {.fop = true},
         {u"<subfield code=\"a\">Le titre</subfield>"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh component for each case, so no state carries over.
        TZ3950 z;
        RecordingMessageSink sink;
        const QString xml = listXml(z, c.lines, c.flags);
        for (const QString &part : c.inXml)
            EXPECT_TRUE(xml.contains(part)) << xml.toStdString();
        // No case may send a message.
        EXPECT_EQ(sink.messages(), QStringList());
    }
}

// Printing without index definitions: one indexsort for each 245, before
// the record number and the fields, which are sorted.
TEST(MarcToXMLList, OneIndexSortFor245BeforeTheFields)
{
    TZ3950 z;
    // The first 245 has ind2 4, so "The " is skipped and "2 towers" sorts as 00000002__TOWERS; the
    // second 245, with ind2 0, sorts as SECOND.
    const QString xml = listXml(
        z, {u"245 14 $a The 2 towers"_s, u"100 1  $a Tolkien"_s, u"245 00 $a Second"_s, u"001 x"_s},
        {.idx = 3, .fop = true}, u"00000nam a2200000 a 4500"_s);
    // The leader comes first, then one indexsort per 245, then recno for idx 3, then the fields
    // sorted by tag: 001, 100 and both 245s.
    EXPECT_EQ(childNames(xml),
              (QStringList{u"leader"_s, u"indexsort"_s, u"indexsort"_s, u"recno"_s,
                           u"controlfield"_s, u"datafield"_s, u"datafield"_s, u"datafield"_s}));
    EXPECT_TRUE(xml.contains(u"<indexsort>00000002__TOWERS</indexsort><indexsort>SECOND"_s))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(u"<controlfield tag=\"001\">x</controlfield><datafield tag=\"100\""_s))
        << xml.toStdString();
}

// Index definitions: sort subfields $8 for names, $7 for titles with the
// language, $9 for volume numbers, and an indexsort for each 245.
TEST(MarcToXMLList, IndexDefinitionsAddSortSubfields)
{
    TZ3950 z;
    // With these definitions the 700 gets a sort $8 built from its $a and $t, and the 245 gets a
    // $7 built from its $a.
    z.IndexFields = {u"A_700_at&ignored"_s, u"T_245_ahp"_s};
    const QString xml =
        listXml(z,
                {u"008 240101s2020    fr            000 0 fre d"_s, u"245 10 $a Le titre"_s,
                 u"700 1  $a Hugo, V. - $t Odes $v 2"_s, u"700 1  $a Hugo, Victor. - $t Odes"_s},
                {.fop = true});
    // "Hugo, V." and "Odes" give HUGO_V_ODES, $v 2 gives $9 00000002, and the 245's $7 ends in
    // fre, the language taken from the 008.
    for (const QString &part :
         {u"<indexsort>LE_TITRE</indexsort>"_s,
          u"<subfield code=\"a\">Le titre</subfield><subfield code=\"7\">LE_TITRE_fre</subfield>"_s,
          u"<subfield code=\"a\">Hugo, V.</subfield><subfield code=\"t\">Odes</subfield>"
          u"<subfield code=\"v\">2</subfield><subfield code=\"8\">HUGO_V_ODES</subfield>"
          u"<subfield code=\"9\">00000002</subfield>"_s,
          u"<subfield code=\"a\">Hugo, Victor</subfield><subfield code=\"t\">Odes</subfield>"
          u"<subfield code=\"8\">HUGO_VICTOR_ODES</subfield>"_s})
        EXPECT_TRUE(xml.contains(part)) << part.toStdString() << "\n" << xml.toStdString();
    // There is one 245, so there is one indexsort.
    EXPECT_EQ(xml.count(u"<indexsort>"_s), 1);
}

// With the prefix the names are in the MARCXML namespace, declared on the
// element the records go below when it is not in force there: xmllint finds
// the saved file well formed and yaz-marcdump reads the records back.
TEST(MarcToXMLList, PrefixedNamesAreInTheMarcXmlNamespace)
{
    for (const bool declared : {false, true}) {
        SCOPED_TRACE(declared ? "declared by the caller" : "not declared");
        TZ3950 z;
        TXMLCursor document;
        // When the caller has not declared xmlns:marc on the collection, the records' names must
        // still end up in the namespace.
        document.LoadXML(declared
                             ? u"<marc:collection xmlns:marc=\"http://www.loc.gov/MARC21/slim\"/>"_s
                             : u"<marc:collection/>"_s);
        z.MarcToXMLList(document, u"001 a1\r\n245 10 $a Un : $b deux"_s,
                        u"00000nam a2200000 a 4500"_s, 1, true, false, false);
        z.MarcToXMLList(document, u"001 a2\r\n650  0 $a Chats"_s, u"00000nam a2200000 a 4500"_s, 2,
                        true, false, false);
        // Namespaced elements: the collection when it is declared, then 7 for the first record
        // (record, leader, recno, controlfield, datafield and two subfields) and 6 for the second,
        // which has one subfield.
        EXPECT_EQ(
            document.Select(u"//*[namespace-uri()='http://www.loc.gov/MARC21/slim']"_s)->Count(),
            (declared ? 1 : 0) + 7 + 6);
        document.Save(u"list.xml"_s);
        // The saved file declares the prefix once, whichever way the collection started.
        EXPECT_EQ(readFile(u"list.xml"_s).count("xmlns:marc="), 1);
        if (!haveProgram(u"xmllint"_s) || !haveProgram(u"yaz-marcdump"_s))
            GTEST_SKIP() << "xmllint or yaz-marcdump not installed";
        const auto lint = runProgram(u"xmllint"_s, {u"--noout"_s, u"list.xml"_s});
        EXPECT_EQ(lint.exitCode, 0) << lint.err.constData();
        EXPECT_TRUE(lint.err.isEmpty()) << lint.err.constData();
        const auto yaz = runProgram(u"yaz-marcdump"_s,
                                    {u"-i"_s, u"marcxml"_s, u"-o"_s, u"line"_s, u"list.xml"_s});
        EXPECT_EQ(yaz.exitCode, 0) << yaz.err.constData();
        // The recno elements do not appear in yaz-marcdump's reading; only the leaders and fields
        // come back.
        EXPECT_EQ(QString::fromUtf8(yaz.out),
                  u"00000nam a2200000 a 4500\n001 a1\n245 10 $a Un : $b deux\n\n"
                  u"00000nam a2200000 a 4500\n001 a2\n650  0 $a Chats\n\n"_s);
    }
}

// Characters XML cannot hold are left out and logged; a cursor that cannot
// take a record is shown as the record's XML error.
TEST(MarcToXMLList, WhatCannotBeWrittenIsLoggedOrShown)
{
    TZ3950 z;
    RecordingMessageSink sink;
    const QString xml = listXml(z, {u"001 b\x01"_s, u"245 10 $a T\x1Bi\uFFFEtle"_s});
    EXPECT_TRUE(xml.contains(u"<controlfield tag=\"001\">b</controlfield>"_s));
    EXPECT_TRUE(xml.contains(u"<subfield code=\"a\">Title</subfield>"_s));
    ASSERT_EQ(z.LogMsg.size(), 1);
    EXPECT_TRUE(z.LogMsg[0].endsWith(u"MARCXML of the record \"001 b\x01\": 3 character(s) that "
                                     u"XML cannot hold were left out of 001, 245"_s))
        << z.LogMsg[0].toStdString();
    EXPECT_EQ(sink.messages(), QStringList());

    TXMLCursor text;
    // A text node cannot take child elements, so the record cannot be appended there.
    text.LoadXML(u"<c>t</c>"_s);
    XMLCursorPtr textNode = text.Select(u"text()"_s);
    z.MarcToXMLList(*textNode, u"001 c\r\n245 10 $a T"_s, QString(), 0, false, false, false);
    ASSERT_EQ(sink.messages().size(), 1);
    // The sink shows the record with \n line ends after the error text, and the document is left
    // as it was apart from the line end its XML ends with.
    EXPECT_TRUE(sink.messages()[0].startsWith(u"XML error with : 001 c\n"_s))
        << sink.messages()[0].toStdString();
    EXPECT_EQ(text.XML(), u"<c>t</c>\r\n"_s);
}

// The writer form gives the record element the cursor form appends.
TEST(MarcToXMLList, WriterAndCursorGiveTheSameRecord)
{
    TZ3950 z;
    z.IndexFields = {u"A_100_a"_s};
    const QString marc = u"100 1  $a Dupont, Jean\r\n245 10 $a Titre / $c Jean\r\n"
                         u"020    $a 9782070360024"_s;
    TXMLCursor document;
    XMLCursorPtr collection = document.AppendChild(u"collection"_s, QString());
    // The cursor call runs with formatISBN and fop set and an index definition in force, so the
    // sort subfields and the hyphenated ISBN are part of what both forms must agree on.
    z.MarcToXMLList(*collection, marc, u"00000nam a2200000 a 4500"_s, 4, false, true, true);
    MarcXmlWriter writer({});
    z.MarcToXMLList(writer, marc, u"00000nam a2200000 a 4500"_s, 4, true, true);
    // The writer's bytes are read as UTF-8 and must equal the XML of the element appended below
    // the collection.
    EXPECT_EQ(collection->Select(u"*"_s)->XML(),
              QString::fromUtf8(writer.text().data(), qsizetype(writer.text().size())));
}
