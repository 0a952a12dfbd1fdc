// Datapackets of TClientDataSet: reading a table from its XML form and
// writing it back.

#include "platform/ClientDataSet.h"

#include "platform/ClientDataSet_p.h"
#include "platform/ConvertError.h"
#include "platform/LibXml.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/RtlText.h"
#include "platform/XmlLimits.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;
using namespace clientdataset;

// Each name must be non-empty, a valid XML name by libxml's rule, and not "RowState", which
// parsePacket reads as a row's change-log state; a field by that name would be lost on the next
// load. Names are compared in upper case, so "Name" and "NAME" count as two fields with one name,
// matching the case-blind lookup of FieldByName.
void clientdataset::checkFieldNames(const QList<TFieldDef> &defs, const QString &where)
{
    QSet<QString> seen;
    seen.reserve(defs.size());
    for (const TFieldDef &def : defs) {
        const QByteArray utf8 = def.name.toUtf8();
        if (def.name.isEmpty() ||
            xmlValidateName(reinterpret_cast<const xmlChar *>(utf8.constData()), 0) != 0 ||
            def.name == u"RowState"_s)
            throw EDatabaseError(
                u"%1: \"%2\" cannot be a field name"_s.arg(where, MessageExcerpt(def.name)));
        const QString upper = rtl::UpperCase(def.name);
        if (seen.contains(upper))
            throw EDatabaseError(
                u"%1: two fields are named \"%2\""_s.arg(where, MessageExcerpt(def.name)));
        seen.insert(upper);
    }
}

namespace {

// --- Datapacket reading ---------------------------------------------------------

using libxml::fromXml;
using XmlText = libxml::XmlCharPtr;

// Matches element nodes only, with the name compared exactly, so text, comments and an element
// named "row" are passed over.
bool isNamed(const xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE &&
           xmlStrEqual(node->name, reinterpret_cast<const xmlChar *>(name));
}

// A null parent gives null, so lookups can be chained, as in childNamed(childNamed(root,
// "METADATA"), "FIELDS"), with one check at the end.
const xmlNode *childNamed(const xmlNode *parent, const char *name)
{
    for (const xmlNode *n = parent ? parent->children : nullptr; n; n = n->next)
        if (isNamed(n, name))
            return n;
    return nullptr;
}

// The attribute's value, or a null text when the element does not have it.
QString property(const xmlNode *node, const char *name)
{
    // The null text lets a caller tell a missing attribute from an empty one; number() in
    // readFieldDef reads a missing WIDTH or DECIMALS as 0.
    XmlText value(xmlGetNoNsProp(node, reinterpret_cast<const xmlChar *>(name)));
    return value ? fromXml(value.get()) : QString();
}

// Always gives a non-null text: an attribute written as name="" yields "" rather than null.
QString attributeValue(const xmlAttr *attribute)
{
    XmlText value(xmlNodeGetContent(reinterpret_cast<const xmlNode *>(attribute)));
    QString text = fromXml(value.get());
    if (text.isNull())
        text = u""_s;
    return text;
}

// The widest text field, in bytes (a longer text is a memo's), and the most
// digits of a decimal number.
constexpr int kMaxTextWidth = 65535;
// Both limits hold for the attribute as written, so a WideString's WIDTH of 65535 bytes allows
// 32767 characters.
constexpr int kMaxDigits = 64;

// Example: fieldtype="string.uni" WIDTH="40" gives a WideString of size 20; fieldtype="fixed"
// WIDTH="19" DECIMALS="4" gives a BCD with precision 19 and size 4. Other types ignore WIDTH, and
// a missing WIDTH gives 0, no limit. The lambda captures def, so its messages name the field once
// attrname is read.
TFieldDef readFieldDef(const xmlNode *field, const QString &source)
{
    TFieldDef def;
    def.name = property(field, "attrname");
    const QString fieldType = property(field, "fieldtype");
    const QString subType = property(field, "SUBTYPE");
    // Sizes are checked against what a field can sensibly hold: a number of
    // decimals becomes the precision of a number's text, and a huge one
    // would make texts of gigabytes.
    const auto number = [&](const char *attribute, int most) {
        const QString text = property(field, attribute);
        if (text.isNull())
            return 0;
        bool ok = false;
        const int n = text.toInt(&ok);
        if (!ok || n < 0)
            throw EDatabaseError(u"%1: field \"%2\" has the %3 \"%4\", which is not a number"_s.arg(
                source, MessageExcerpt(def.name), QString::fromLatin1(attribute),
                MessageExcerpt(text)));
        if (n > most)
            throw EDatabaseError(u"%1: field \"%2\" has the %3 %4, which is more than %5"_s.arg(
                source, MessageExcerpt(def.name), QString::fromLatin1(attribute), text,
                QString::number(most)));
        return n;
    };
    if (def.name.isEmpty())
        throw EDatabaseError(u"%1: a field has no name"_s.arg(source));
    // A listed subtype takes precedence, so "i4" with SUBTYPE="Autoinc" becomes AutoInc; an
    // unknown pair is reported as the fieldtype and subtype joined by a blank.
    const TypeInfo *info = typeOfDeclaration(fieldType, subType);
    if (!info) {
        QString kind = fieldType;
        if (!subType.isEmpty())
            kind += u" "_s + subType;
        throw EDatabaseError(
            u"%1: field \"%2\" has the type \"%3\", which this program does not read"_s.arg(
                source, MessageExcerpt(def.name), MessageExcerpt(kind)));
    }
    def.type = info->type;
    if (def.type == TFieldType::String)
        def.size = number("WIDTH", kMaxTextWidth);
    else if (def.type == TFieldType::WideString)
        def.size = number("WIDTH", kMaxTextWidth) / 2;
    else if (def.type == TFieldType::BCD) {
        def.size = number("DECIMALS", kMaxDigits);
        def.precision = number("WIDTH", kMaxDigits);
    }
    return def;
}

// Each row as the cells its ROW element gives, null values included (a
// modified row of a change log sets them).
struct ParsedPacket
{
    QList<TFieldDef> fields;
    QList<QList<std::pair<int, QVariant>>> rows;
};

// Row states of a datapacket that kept its change log.
constexpr int kRowDeleted = 2;
constexpr int kRowModified = 8;

// encoding is null for file bytes, so the document's own declaration decides, and "UTF-8" for text
// SetXMLData has already decoded.
ParsedPacket parsePacket(const QByteArray &bytes, const QString &source, const char *encoding)
{
    // A byte-order mark and leading white space are skipped to find the first significant byte;
    // anything but '<' there, as in a binary datapacket, gets its own message instead of a parser
    // error.
    qsizetype first = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (first < bytes.size() && QChar::isSpace(uchar(bytes.at(first))))
        ++first;
    if (first >= bytes.size() || bytes.at(first) != '<')
        throw EDatabaseError(
            u"%1 is not an XML datapacket (binary datapackets are not read)"_s.arg(source));
    // Checked here as well because SetXMLData reaches this without LoadFromFile's checks.
    if (bytes.size() > xmllimits::DataPacketBytes)
        throw EDatabaseError(xmllimits::TooLarge(source, u"a datapacket"_s, bytes.size(),
                                                 xmllimits::DataPacketBytes));

    libxml::XmlParserCtxtPtr ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw EDatabaseError(u"%1: out of memory"_s.arg(source));
    // Within the limit a value may be of any length: the program writes
    // memos and scripts longer than the parser's own limit of 10 MB.
    int options =
        libxml::OutsideParseOptions | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
    if (encoding)
        options |= XML_PARSE_IGNORE_ENC; // text already decoded: its declaration is stale
    libxml::XmlDocPtr doc(xmlCtxtReadMemory(ctxt.get(), bytes.constData(), int(bytes.size()),
                                            nullptr, encoding, options));
    if (!doc) {
        const xmlError *error = xmlCtxtGetLastError(ctxt.get());
        const QString reason =
            error && error->message
                ? MessageExcerpt(
                      rtl::Trim(fromXml(reinterpret_cast<const xmlChar *>(error->message))))
                : u"unreadable"_s;
        throw EDatabaseError(u"%1 is not well-formed XML (line %2: %3)"_s.arg(
            source, QString::number(error ? error->line : 0), reason));
    }
    // A document type declaration, internal or external, is refused outright, since a datapacket
    // never carries one.
    if (doc->intSubset || doc->extSubset)
        throw EDatabaseError(u"%1 declares a document type; a datapacket has none"_s.arg(source));
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!root || !isNamed(root, "DATAPACKET"))
        throw EDatabaseError(u"%1 is not a datapacket (its root element is <%2>)"_s.arg(
            source, root ? fromXml(root->name) : QString()));
    // A packet without METADATA fails here too, since childNamed gives null for a null parent.
    const xmlNode *fieldList = childNamed(childNamed(root, "METADATA"), "FIELDS");
    if (!fieldList)
        throw EDatabaseError(u"%1 is not a datapacket (it has no field list)"_s.arg(source));

    ParsedPacket packet;
    for (const xmlNode *n = fieldList->children; n; n = n->next)
        if (isNamed(n, "FIELD"))
            packet.fields.append(readFieldDef(n, source));
    checkFieldNames(packet.fields, source);
    // Attribute names of ROW elements must match a FIELD's attrname exactly; case is not ignored
    // here.
    QHash<QString, int> column;
    for (int i = 0; i < packet.fields.size(); ++i)
        column.insert(packet.fields.at(i).name, i);

    int rowNumber = 0;
    // Only the first ROWDATA element is read; without one the table has fields and no rows.
    for (const xmlNode *n = childNamed(root, "ROWDATA") ? childNamed(root, "ROWDATA")->children
                                                        : nullptr;
         n; n = n->next) {
        if (!isNamed(n, "ROW"))
            continue;
        // The row number counts every ROW element, deleted ones included, so messages point at the
        // element's position in the file.
        ++rowNumber;
        QList<std::pair<int, QVariant>> cells;
        // A RowState that is not a number reads as 0, a plain row.
        int rowState = 0;
        for (const xmlAttr *a = n->properties; a; a = a->next) {
            const QString name = fromXml(a->name);
            const QString text = attributeValue(a);
            if (name == u"RowState"_s) {
                rowState = text.toInt();
                continue;
            }
            // An attribute naming no declared field fails the whole load rather than being
            // dropped.
            const int c = column.value(name, -1);
            if (c < 0)
                throw EDatabaseError(u"%1: row %2 has the value \"%3\", which is not a field"_s.arg(
                    source, QString::number(rowNumber), MessageExcerpt(name)));
            // The conversion error is rethrown as EDatabaseError with the file, row and field
            // added.
            try {
                cells.append({c, fromText(packet.fields.at(c), text)});
            } catch (const EConvertError &e) {
                throw EDatabaseError(u"%1: row %2, field \"%3\": %4"_s.arg(
                    source, QString::number(rowNumber), MessageExcerpt(name), e.message()));
            }
        }
        // A packet saved with its change log: deleted rows are left out, and
        // a modified row carries the changed values of the row before it.
        if (rowState & kRowDeleted)
            continue;
        if ((rowState & kRowModified) && !packet.rows.isEmpty()) {
            packet.rows.last().append(cells); // the later cell of a field counts
            continue;
        }
        packet.rows.append(std::move(cells));
    }
    return packet;
}

// --- Datapacket writing ---------------------------------------------------------

// Appends the text escaped for an attribute value. False when the text holds a
// character that XML 1.0 cannot carry; *bad receives it.
bool appendEscaped(QString &out, const QString &text, char16_t *bad)
{
    // The whole text is checked before anything is escaped; a valid surrogate pair is joined into
    // one code point first, while *bad receives the first UTF-16 code unit of the failing
    // character.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        char32_t u = c;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            u = QChar::surrogateToUcs4(c, text.at(++i).unicode());
        if (!libxml::isXmlChar(u)) {
            *bad = c;
            return false;
        }
    }
    // Plain runs are copied as they are and each reference produced for a special character is
    // appended as Latin-1 text.
    libxml::putEscaped(
        reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()), true,
        [&out](const char16_t *run, std::size_t size) {
            out.append(QStringView(run, qsizetype(size)));
        },
        [&out](std::string_view reference) {
            out.append(QLatin1StringView(reference.data(), qsizetype(reference.size())));
        });
    return true;
}

// ' name="value"'; false, with the first character XML cannot hold in bad,
// when the value has one (names and type attributes are plain).
bool appendAttribute(QString &out, const QString &name, const QString &value,
                     char16_t *bad = nullptr)
{
    // Gives appendEscaped somewhere to write when the caller passes no bad, as the
    // field-definition attributes do.
    char16_t ignored = 0;
    out += QLatin1Char(' ');
    out += name;
    out += u"=\""_s;
    const bool written = appendEscaped(out, value, bad ? bad : &ignored);
    out += QLatin1Char('"');
    return written;
}

// The inverse of readFieldDef: a WideString writes twice its size as WIDTH, a BCD writes size as
// DECIMALS and precision as WIDTH, and a width of 0 writes no WIDTH, which reads back as 0.
// Attributes come in a fixed order, which keeps a loaded file's rewrite byte for byte the same.
void appendFieldDef(QString &out, const TFieldDef &def)
{
    const TypeInfo &info = typeInfo(def.type);
    out += u"<FIELD"_s;
    appendAttribute(out, u"attrname"_s, def.name);
    appendAttribute(out, u"fieldtype"_s, info.fieldType.toString());
    int width = 0;
    if (def.type == TFieldType::String)
        width = def.size;
    else if (def.type == TFieldType::WideString)
        width = def.size * 2;
    else if (def.type == TFieldType::BCD) {
        appendAttribute(out, u"DECIMALS"_s, QString::number(def.size));
        width = def.precision;
    }
    if (width > 0)
        appendAttribute(out, u"WIDTH"_s, QString::number(width));
    if (!info.subType.isEmpty())
        appendAttribute(out, u"SUBTYPE"_s, info.subType.toString());
    out += u"/>"_s;
}

// Example: 0x1B gives "U+001B", 0xFFFE gives "U+FFFE".
QString charCode(char16_t c)
{
    return u"U+%1"_s.arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// The file is checked against the limit by its stated size first, then read no further than the
// limit; the second size check covers a source, such as a pipe, whose size was not known in
// advance. takePacket only runs once the whole packet has parsed.
void TClientDataSet::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(u"Cannot open file \"%1\": %2"_s.arg(fileName, file.errorString()));
    // Refused before it is read; a pipe, which tells no size, is read no
    // further than the limit.
    if (file.size() > xmllimits::DataPacketBytes)
        throw EDatabaseError(xmllimits::TooLarge(fileName, u"a datapacket"_s, file.size(),
                                                 xmllimits::DataPacketBytes));
    const QByteArray bytes = xmllimits::ReadUpTo(file, xmllimits::DataPacketBytes);
    if (file.error() != QFileDevice::NoError)
        throw EDatabaseError(u"Cannot read file \"%1\": %2"_s.arg(fileName, file.errorString()));
    if (bytes.size() > xmllimits::DataPacketBytes)
        throw EDatabaseError(
            xmllimits::TooLarge(fileName, u"a datapacket"_s, -1, xmllimits::DataPacketBytes));
    const ParsedPacket packet = parsePacket(bytes, fileName, nullptr);
    takePacket(packet.fields, packet.rows, fileName);
}

// Messages name the source "XML data", since no file is involved.
void TClientDataSet::SetXMLData(const QString &xml)
{
    const ParsedPacket packet = parsePacket(xml.toUtf8(), u"XML data"_s, "UTF-8");
    takePacket(packet.fields, packet.rows, u"XML data"_s);
}

// Only stored cells are visited, so null values never appear, and a value whose packet text is
// empty is skipped as well. Rows are written in stored order and numbered from 1 in messages; the
// first refused character throws and the partial text is discarded.
QByteArray TClientDataSet::dataPacket() const
{
    QString out;
    out += u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           u"<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"_s;
    for (const TFieldDef &def : m_fields)
        appendFieldDef(out, def);
    out += u"</FIELDS><PARAMS/></METADATA><ROWDATA>"_s;
    for (qsizetype r = 0; r < m_rows.size(); ++r) {
        out += u"<ROW"_s;
        for (const auto &[f, value] : m_rows.at(r).values.cells()) {
            const TFieldDef &def = m_fields.at(f);
            const QString text = packetText(def, value);
            if (text.isEmpty())
                continue;
            char16_t bad = 0;
            if (!appendAttribute(out, def.name, text, &bad))
                throw EDatabaseError(
                    u"field \"%1\" of row %2 holds the character %3, which XML cannot hold"_s.arg(
                        def.name, QString::number(r + 1), charCode(bad)));
        }
        out += u"/>"_s;
    }
    out += u"</ROWDATA></DATAPACKET>"_s;
    return out.toUtf8();
}

// The edit is posted and the whole packet built before the file is opened, so a refused character
// leaves the old file untouched. The changed flag is cleared only when no file is bound or the
// target is the bound file by absolute path; saving a copy elsewhere keeps the changes pending for
// Close.
void TClientDataSet::SaveToFile(const QString &fileName, plainfile::Access access)
{
    requireActive();
    checkBrowseMode();
    QByteArray bytes;
    try {
        bytes = dataPacket();
    } catch (const EDatabaseError &e) {
        throw EDatabaseError(u"Cannot save \"%1\": %2"_s.arg(fileName, e.message()));
    }
    plainfile::SaveFile file(fileName, access);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EDatabaseError(u"Cannot write \"%1\": %2"_s.arg(fileName, file.errorString()));
    if (m_fileName.isEmpty() ||
        QFileInfo(fileName).absoluteFilePath() == QFileInfo(m_fileName).absoluteFilePath())
        m_changed = false;
}

// Unlike SaveToFile this does not post a pending edit, so a row being edited is not in the text.
QString TClientDataSet::XMLData() const
{
    requireActive();
    return QString::fromUtf8(dataPacket());
}
