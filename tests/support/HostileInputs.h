#pragma once

// Hostile inputs made on demand, for the tests and the benchmark: JSON nested
// deep or with many members, records with many related records, XML whose
// entities expand or whose one line is huge, datapackets of many fields and
// rows or of huge declared sizes. Large cases are made, never stored.

#include <QByteArray>
#include <QString>

#include <functional>

namespace hostile {

// [[...[1]...]] or {"a":{"a":...1...}}, depth levels deep.
inline QByteArray nestedJson(int depth, bool objects, const QByteArray &inner = "1")
{
    QByteArray text;
    text.reserve(qsizetype(depth) * (objects ? 6 : 2) + inner.size());
    for (int i = 0; i < depth; ++i)
        text += objects ? QByteArrayView("{\"a\":") : QByteArrayView("[");
    text += inner;
    text += QByteArray(depth, objects ? '}' : ']');
    return text;
}

// {"k0":0,"k1":1,...}, with more members after them when given.
inline QByteArray manyKeysJson(int count, const QByteArray &moreMembers = {})
{
    QByteArray text = "{";
    for (int i = 0; i < count; ++i)
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ',';
    text += moreMembers.isEmpty() ? QByteArray("\"end\":true") : moreMembers;
    return text + '}';
}

// A record of the document service with count related records, "s0",
// "s1", ..., as supplements.
inline QByteArray manyRelatedRecordJson(int count)
{
    QByteArray text = R"({"id": "many", "metadata": {"title": [{"_text": "T"}], "supplement": [)";
    for (int i = 0; i < count; ++i)
        text += (i ? ", " : "") + QByteArray(R"({"pid": "s)") + QByteArray::number(i) + "\"}";
    return text + "]}}";
}

// A record whose title is a value nested depth levels deep.
inline QByteArray deepRecordJson(int depth, bool objects)
{
    return R"({"id": "deep", "metadata": {"title": [{"_text": )" + nestedJson(depth, objects) +
           "}]}}";
}

// One internal entity of entityBytes characters, referenced references times:
// a small document whose text reads as entityBytes * references characters.
inline QByteArray entityXml(int entityBytes, int references)
{
    QByteArray text = "<!DOCTYPE a [<!ENTITY big \"" + QByteArray(entityBytes, 'x') + "\">]><a>";
    text.reserve(text.size() + qsizetype(references) * 5 + 4);
    for (int i = 0; i < references; ++i)
        text += "&big;";
    return text + "</a>";
}

// A document of one line of about bytes bytes that is not well formed at
// its end.
inline QByteArray longLineXml(qsizetype bytes)
{
    return "<a>" + QByteArray(bytes, 'x') + "</b>";
}

// A datapacket that declares one field, with these attributes after its name.
inline QByteArray packetWithField(const QByteArray &attributes)
{
    return "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"F\" " + attributes +
           "/></FIELDS><PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>";
}

// A datapacket as this program writes it, of fields integer fields f0, f1,
// ... and rows ROW elements, each with the attributes rowAttributes gives
// for its 0-based number (none: every row is empty).
inline QByteArray packetOfManyFields(int fields, int rows,
                                     const std::function<QByteArray(int)> &rowAttributes = {})
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (int f = 0; f < fields; ++f)
        text += "<FIELD attrname=\"f" + QByteArray::number(f) + "\" fieldtype=\"i4\"/>";
    text += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (int r = 0; r < rows; ++r)
        text += "<ROW" + (rowAttributes ? rowAttributes(r) : QByteArray()) + "/>";
    return text + "</ROWDATA></DATAPACKET>";
}

// "$a x $a x ...": count subfield marks, each with its one-letter value.
inline QString manyMarks(int count)
{
    return QStringLiteral("$a x ").repeated(count).trimmed();
}

// A transformation script of rows "AL" rows that each turn every "x" of a
// 245 into width of them: one "x" grows to width ^ rows.
inline QByteArray growingScript(int rows, int width = 255)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (const char *field :
         {"Action", "ActionZone", "ActionI1", "ActionI2", "ActionCode", "ActionValue", "NewZone",
          "NewI1", "NewI2", "NewCode", "NewValue", "ConditionZone", "ConditionI1", "ConditionI2",
          "ConditionOperator", "ConditionValue"})
        text += "<FIELD attrname=\"" + QByteArray(field) + "\" fieldtype=\"string\" WIDTH=\"" +
                QByteArray::number(qMax(width, 3)) + "\"/>";
    text += "<FIELD attrname=\"Sequence\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (int i = 1; i <= rows; ++i)
        text += "<ROW Action=\"AL\" ActionZone=\"245\" ActionI1=\"#\" ActionI2=\"#\" "
                "ActionValue=\"x\" NewI1=\"#\" NewI2=\"#\" NewValue=\"" +
                QByteArray(width, 'x') + "\" ConditionI1=\"#\" ConditionI2=\"#\" Sequence=\"" +
                QByteArray::number(i) + "\"/>";
    return text + "</ROWDATA></DATAPACKET>";
}

// A translation file of count windows W0, W1, ..., each with one text.
inline QByteArray manyWindowsTranslation(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "W" + n + "\tIDS_1\tfr " + n + "\ten " + n + "\tde " + n + "\n";
    }
    return text;
}

// A search request file of 42 lines (CR LF), whose line `line` (1-based)
// holds count values "<prefix>0;<prefix>1;...".
inline QByteArray requestFileListing(int line, int count, const QByteArray &prefix)
{
    QByteArray text;
    for (int n = 1; n <= 42; ++n) {
        if (n == line) {
            QByteArray values;
            values.reserve(qsizetype(count) * (prefix.size() + 8));
            for (int i = 0; i < count; ++i)
                values += (i ? ";" : "") + prefix + QByteArray::number(i);
            text += values;
        } else if (n == 2 || n == 22 || n == 23 || n == 37 || n == 38) {
            text += '0'; // the numbers of the file
        }
        text += "\r\n";
    }
    return text;
}

// A MARC text line of a 500 whose subfield a is bytes "$" signs.
inline QString dollarLine(qsizetype bytes)
{
    return QStringLiteral("500    $a ") + QString(bytes, u'$');
}

// A record of the document service whose title is one string of bytes "x".
inline QByteArray longStringJson(qsizetype bytes)
{
    return R"({"id": "long", "metadata": {"title": [{"_text": ")" + QByteArray(bytes, 'x') +
           "\"}]}}";
}

// A datapacket as this program writes it, of one memo field and one row whose
// value is bytes "x" long.
inline QByteArray packetWithLongValue(qsizetype bytes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"Memo\" "
           "fieldtype=\"bin.hex\" SUBTYPE=\"WideText\"/></FIELDS><PARAMS/></METADATA>"
           "<ROWDATA><ROW Memo=\"" +
           QByteArray(bytes, 'x') + "\"/></ROWDATA></DATAPACKET>";
}

// An SRU answer that claims hits (any number, as text) and holds one record
// whose 001 is id.
inline QByteArray sruOneRecordPage(const QString &hits, const QString &id)
{
    return (QStringLiteral(
                "<?xml version=\"1.0\"?><zs:searchRetrieveResponse "
                "xmlns:zs=\"http://www.loc.gov/zing/srw/\"><zs:version>1.1</zs:version>"
                "<zs:numberOfRecords>%1</zs:numberOfRecords><zs:records><zs:record>"
                "<zs:recordSchema>marcxml</zs:recordSchema><zs:recordPacking>xml</zs:recordPacking>"
                "<zs:recordData><record xmlns=\"http://www.loc.gov/MARC21/slim\"><leader>00000nam "
                "a2200000 a 4500</leader><controlfield tag=\"001\">%2</controlfield><datafield "
                "tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">Titre %2</subfield>"
                "</datafield></record></zs:recordData></zs:record></zs:records>"
                "</zs:searchRetrieveResponse>")
                .arg(hits, id))
        .toUtf8();
}

// A delivery answer: an identifier and an array of count small objects.
inline QByteArray manyObjectsAnswer(int count)
{
    QByteArray json = R"({"id": "rec/4711", "hits": [)";
    json.reserve(count * 16);
    for (int i = 0; i < count; ++i)
        json += (i ? "," : "") + QByteArray(R"({"n":)") + QByteArray::number(i) + "}";
    return json + "]}";
}

} // namespace hostile
