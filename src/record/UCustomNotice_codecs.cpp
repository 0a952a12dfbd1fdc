// The record object's codecs: MARC text to and from ISO 2709 (through the
// codec of iso2709/Iso2709Codec.h), MARC text to MARCXML, and the program's
// own small XML record form to MARC text.

#include "record/UCustomNotice_codecs.h"
#include "record/UCustomNotice.h"

#include "iso2709/Iso2709Codec.h"
#include "record/MarcXmlWriter.h"
#include "record/mirtXMLCursor.h"

#include "platform/PlainFile.h"
#include "platform/RtlText.h"

#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// Calls f with each line of text as a view: lines end at CR, LF or CR LF, and
// a final line end adds no empty line.
template <class F>
void forEachLine(QStringView text, F f)
{
    // Trace of "a\r\nb\n": the first pass stops at index 1 and steps over the LF at 2, so start
    // becomes 3. The second pass gives "b", and start 5 ends the loop, so no empty line follows.
    // Two LFs in a row still give an empty view between them.
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        f(text.mid(start, end - start));
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
}

} // namespace

// Sender and aUTF8Encode are ignored. Both public encoders go through iso2709Record and differ
// only in the ansi flag handed to the codec.
QByteArray TCustomNotice::ISO2709(QObject * /*Sender*/, QStringList &s, bool /*aUTF8Encode*/)
{
    return iso2709Record(s, false);
}

QByteArray TCustomNotice::ISO2709Ansi(QStringList &s)
{
    return iso2709Record(s, true);
}

QByteArray TCustomNotice::iso2709Record(QStringList &s, bool ansi)
{
    // A list whose first line starts with "<XML" is read as the program's own XML form. It is
    // turned into MARC text, and the caller's list is replaced with those lines, because s is
    // taken by reference.
    if (!s.isEmpty() && s.first().startsWith(u"<XML"))
        s = rtl::SplitListText(XMLToMarcOwnForm(rtl::ListText(s)));
    // The leader is the record's fLeader, never a line of s.
    return iso2709::encode(s, fLeader, ansi);
}

QString TCustomNotice::ISO2709Decode(QObject * /*Sender*/, QString &Leader, const QByteArray &s)
{
    // Sender is ignored, and each decoded byte becomes one character through Latin-1.
    return QString::fromLatin1(ISO2709DecodeBytes(Leader, s));
}

QByteArray TCustomNotice::ISO2709DecodeBytes(QString &Leader, const QByteArray &s)
{
    bool inOrder = false;
    // The codec sets inOrder when the directory does not match the data. The text is still
    // returned, and a message names the record.
    QByteArray text = iso2709::decodeBytes(Leader, s, inOrder);
    if (inOrder)
        reportReadInOrder(rtl::SplitListText(QString::fromLatin1(text)));
    return text;
}

bool TCustomNotice::ISO2709DecodeUtf8(QString &Leader, const QByteArray &s, QStringList &lines)
{
    bool inOrder = false;
    // On failure nothing is reported here; the caller gets false.
    if (!iso2709::decodeUtf8(Leader, s, lines, inOrder))
        return false;
    if (inOrder)
        reportReadInOrder(lines);
    return true;
}

bool TCustomNotice::ISO2709DecodeUtf8(QString &Leader, const QByteArray &s, QString &text)
{
    bool inOrder = false;
    if (!iso2709::decodeUtf8(Leader, s, text, inOrder))
        return false;
    if (inOrder)
        reportReadInOrder(rtl::SplitListText(text));
    return true;
}

void TCustomNotice::reportReadInOrder(const QStringList &lines)
{
    NubError << u"The directory of the ISO 2709 record %1 does not match its data: its "
                "fields were read in the order in which they stand."_s.arg(
                    iso2709::recordLabel(lines));
}

void TCustomNotice::MarcToXML(const QString &res, const QString &Leader, IXMLCursor &document,
                              bool MarcHeader)
try {
    // A cursor that stands on no node of its document takes nothing.
    if (document.XMLDOMDocument() && document.CurrentNode().isNull())
        return;
    // The record is written as text and becomes nodes by one parse below the
    // cursor's element (or as the document's element of an empty cursor).
    MarcXmlWriter &writer = MarcXmlWriter::ofThisThread(MarcHeader);
    // The order of calls matters: beginRecord, an optional leader, one field for each line of res,
    // then endRecord. Only after that is text() the whole record.
    writer.beginRecord();
    if (!Leader.isEmpty())
        writer.leader(Leader);
    forEachLine(res, [&](QStringView line) { writer.field(line); });
    writer.endRecord();
    TXMLCursor::AppendXMLText(document, writer.text());

    // Losses are read only after the append succeeded. If AppendXMLText throws, the catch below
    // turns the error into ERecordCodecError and nothing is reported.
    const MarcXmlLosses &losses = writer.losses();
    if (!losses.isEmpty()) {
        // The record is named by its 001 when BibID is set; otherwise by the label the codec takes
        // from the MARC lines.
        const QString id = BibID.isEmpty() ? iso2709::recordLabel(rtl::SplitListText(res))
                                           : u"001 \"%1\""_s.arg(BibID);
        if (losses.droppedCharacters > 0)
            NubError << u"MARCXML of the record %1: %2 character(s) that XML cannot hold were "
                        "left out of %3"_s.arg(id, QString::number(losses.droppedCharacters),
                                               losses.fieldsWithDrops.join(u", "_s));
        if (!losses.fieldsWithLeadingText.isEmpty())
            NubError << u"MARCXML of the record %1: the text before the first subfield of %2 "
                        "belongs to no subfield and was left out"_s.arg(
                            id, losses.fieldsWithLeadingText.join(u", "_s));
    }
} catch (const EXMLCursorError &e) {
    // Only cursor errors are converted; any other exception leaves the method unchanged.
    throw ERecordCodecError(u"The record cannot be written as MARCXML: "_s + e.message());
}

QString TCustomNotice::XMLToMarcOwnForm(const QString &res)
{
    TXMLCursor document;
    try {
        document.LoadXML(res);
    } catch (const EXMLCursorError &e) {
        throw ERecordCodecError(u"The XML record cannot be read: "_s + e.message());
    }
    QString result;
    XMLCursorPtr records = document.Select(u"record"_s);
    for (records->First(); !records->Eof(); records->Next()) {
        // Each record starts afresh: a document of several gives the last.
        result.clear();
        // All control fields are written before all data fields, whatever their order in the
        // document.
        XMLCursorPtr controls = records->Select(u"controlfield"_s);
        for (controls->First(); !controls->Eof(); controls->Next())
            result +=
                controls->GetValue(u"@code"_s) + u' ' + controls->GetValue(u"."_s) + u"\r\n"_s;
        XMLCursorPtr fields = records->Select(u"datafield"_s);
        for (fields->First(); !fields->Eof(); fields->Next()) {
            // A missing or empty indicator becomes a blank, so each field keeps two indicator
            // characters. For example, datafield code "245" with I1 "1" and a subfield a "Title"
            // gives "245 1  $a Title \r\n".
            QString i1 = fields->GetValue(u"@I1"_s);
            QString i2 = fields->GetValue(u"@I2"_s);
            result += fields->GetValue(u"@code"_s) + u' ' + (i1.isEmpty() ? u" "_s : i1) +
                      (i2.isEmpty() ? u" "_s : i2) + u' ';
            XMLCursorPtr subfields = fields->Select(u"subfield"_s);
            // Each subfield adds "$", its code, a blank, its value and a blank, so a trailing
            // blank stands before the line end.
            for (subfields->First(); !subfields->Eof(); subfields->Next())
                result += u'$' + subfields->GetValue(u"@code"_s) + u' ' +
                          subfields->GetValue(u"."_s) + u' ';
            result += u"\r\n"_s;
        }
    }
    return result;
}

QString TCustomNotice::SaveMarcToXMLFile(const QString &Marc, const QString &LDR,
                                         const QString &XSLFileName, const QString &XMLFileName)
{
    // The record in a collection, its version and encoding declared.
    MarcXmlWriter writer({});
    writer.beginRecord();
    if (!LDR.isEmpty())
        writer.leader(LDR);
    forEachLine(Marc, [&](QStringView line) { writer.field(line); });
    writer.endRecord();
    // The view points into the writer's text; it is used only while writer is in scope, and it is
    // copied into bytes right below.
    const std::string_view record = writer.text();
    QByteArray bytes =
        QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<collection>");
    bytes.append(record.data(), qsizetype(record.size()));
    bytes.append("</collection>\r\n");

    QString result;
    if (XSLFileName.isEmpty()) {
        // The bytes are read as UTF-8, matching the encoding the declaration states.
        result = QString::fromUtf8(bytes);
    } else {
        // A style sheet changes only the returned text; the file below always gets the XML before
        // the transformation.
        try {
            // One parse of the text for the style sheet.
            TXMLCursor document;
            TXMLCursor::AppendXMLText(
                document, std::string_view(bytes.constData(), std::size_t(bytes.size())));
            TXSLProc processor;
            processor.Load(XSLFileName);
            result = processor.Process(document);
        } catch (const EXMLCursorError &e) {
            throw ERecordCodecError(
                u"The style sheet \"%1\" cannot be applied: %2"_s.arg(XSLFileName, e.message()));
        }
    }
    if (!XMLFileName.isEmpty()) {
        plainfile::SaveFile file(XMLFileName);
        // A short write fails as surely as a failed open or commit, and the error text comes from
        // the file object.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw ERecordCodecError(
                u"The file \"%1\" cannot be written: %2"_s.arg(XMLFileName, file.errorString()));
    }
    return result;
}
