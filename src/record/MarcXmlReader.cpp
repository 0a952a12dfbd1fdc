// MARCXML read by libxml2's push parser with handlers of its own: no tree
// and no XPath, the lines built from the parser's events as they come.

#include "record/MarcXmlReader.h"

#include "record/mirtXMLCursor_p.h"

#include "platform/Ansi.h"
#include "platform/XmlLimits.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include <QBuffer>
#include <QByteArrayView>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace mirtxml;

namespace {

// Appends bytes to a line whose room is kept from field to field: a plain
// copy, cheaper than QByteArray's general insertion for a value at a time.
void appendBytes(QByteArray &line, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype at = line.size();
    line.resize(at + bytes.size());
    std::memcpy(line.data() + at, bytes.data(), std::size_t(bytes.size()));
}

// The piece of the input read and parsed at a time.
constexpr qint64 kChunk = 64 * 1024;

// UTF-8 for the parser, a piece at a time.
class Utf8Input
{
public:
    virtual ~Utf8Input() = default;
    // The next bytes; 0 at the end, -1 when the source cannot be read.
    virtual qint64 read(char *to, qint64 max) = 0;
    // The same UTF-8 again from its start, to quote the line of an error.
    virtual QIODevice &rewound() = 0;
    // Why the source could not be read.
    virtual QString readError() const { return {}; }
};

// Bytes that are UTF-8: given to the parser as they are, without their
// byte-order mark (the parser, told that they are UTF-8, would take it for
// text before the document).
class PlainInput final : public Utf8Input
{
public:
    explicit PlainInput(QIODevice &source)
        : m_source(source)
        , m_start(source.peek(3) == "\xEF\xBB\xBF" ? 3 : 0)
    {
        m_source.seek(m_start);
    }
    qint64 read(char *to, qint64 max) override { return m_source.read(to, max); }
    QIODevice &rewound() override
    {
        m_source.seek(m_start);
        return m_source;
    }
    QString readError() const override { return m_source.errorString(); }

private:
    QIODevice &m_source;
    const qint64 m_start;
};

// Bytes decoded a piece at a time, by a decoder (its faulty sequences become
// U+FFFD) or as ANSI, and written as UTF-8.
class DecodedInput final : public Utf8Input
{
public:
    // Without an encoding the bytes are ANSI.
    DecodedInput(QIODevice &source, std::optional<QStringConverter::Encoding> encoding,
                 const QByteArray &name = {})
        : m_source(source)
        , m_encoding(encoding)
        , m_name(name)
    {
        restart();
    }

    qint64 read(char *to, qint64 max) override
    {
        while (m_at == m_out.size()) {
            m_in.resize(kChunk);
            const qint64 got = m_source.read(m_in.data(), kChunk);
            if (got == 0 && !m_cut.isEmpty()) {
                m_out = std::exchange(m_cut, QString()).toUtf8();
                m_at = 0;
                continue;
            }
            if (got <= 0)
                return got;
            // A surrogate pair cut by the end of the piece waits for its
            // second half.
            QString text = m_cut + decode(QByteArrayView(m_in.constData(), got));
            m_cut.clear();
            if (!text.isEmpty() && text.back().isHighSurrogate()) {
                m_cut = text.back();
                text.chop(1);
            }
            m_out = text.toUtf8();
            m_at = 0;
        }
        const qint64 n = std::min<qint64>(max, m_out.size() - m_at);
        std::memcpy(to, m_out.constData() + m_at, std::size_t(n));
        m_at += n;
        return n;
    }

    QIODevice &rewound() override
    {
        m_source.seek(0);
        restart();
        m_whole.close();
        m_whole.setData(decode(m_source.readAll()).toUtf8());
        m_whole.open(QIODevice::ReadOnly);
        return m_whole;
    }
    QString readError() const override { return m_source.errorString(); }

private:
    void restart()
    {
        if (m_encoding)
            m_decoder = QStringDecoder(*m_encoding);
        else if (!m_name.isEmpty())
            m_decoder = QStringDecoder(m_name.constData());
        m_out.clear();
        m_cut.clear();
        m_at = 0;
    }
    QString decode(QByteArrayView bytes)
    {
        if (!m_encoding && m_name.isEmpty())
            return ansi::decode(bytes.toByteArray());
        return m_decoder.decode(bytes);
    }

    QIODevice &m_source;
    const std::optional<QStringConverter::Encoding> m_encoding;
    const QByteArray m_name;
    QStringDecoder m_decoder;
    QByteArray m_in;
    QString m_cut;
    QByteArray m_out;
    qsizetype m_at = 0;
    QBuffer m_whole;
};

// Text written as UTF-8 a piece at a time, without a byte-order mark.
class TextInput final : public Utf8Input
{
public:
    explicit TextInput(const QString &text)
        : m_text(text)
        , m_at(text.startsWith(QChar(0xFEFF)) ? 1 : 0)
    {}

    qint64 read(char *to, qint64 max) override
    {
        // A character takes at most three bytes, a surrogate pair four.
        qsizetype n = std::min<qsizetype>(max / 3, m_text.size() - m_at);
        if (n <= 0)
            return 0;
        if (m_at + n < m_text.size() && m_text.at(m_at + n - 1).isHighSurrogate())
            --n;
        const QByteArray utf8 = QStringView(m_text).sliced(m_at, n).toUtf8();
        m_at += n;
        std::memcpy(to, utf8.constData(), std::size_t(utf8.size()));
        return utf8.size();
    }

    QIODevice &rewound() override
    {
        m_whole.close();
        m_whole.setData(
            QStringView(m_text).sliced(m_text.startsWith(QChar(0xFEFF)) ? 1 : 0).toUtf8());
        m_whole.open(QIODevice::ReadOnly);
        return m_whole;
    }

private:
    const QString m_text;
    qsizetype m_at = 0;
    QBuffer m_whole;
};

// The length of the bytes without a UTF-8 sequence cut off at their end.
qsizetype withoutCutSequence(const char *bytes, qsizetype size)
{
    for (qsizetype i = size - 1; i >= 0 && i >= size - 4; --i) {
        const auto b = uchar(bytes[i]);
        if (b < 0x80)
            return size;
        if (b >= 0xC0) {
            const qsizetype length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            return size - i < length ? i : size;
        }
    }
    return size;
}

// Whether the device holds UTF-8 from where it stands to its end; it is read
// to its end.
bool isUtf8ToTheEnd(QIODevice &device)
{
    QByteArray buffer(kChunk + 4, Qt::Uninitialized);
    char *const bytes = buffer.data();
    qsizetype carried = 0;
    for (;;) {
        const qint64 got = device.read(bytes + carried, kChunk);
        if (got < 0)
            return false;
        if (got == 0)
            return carried == 0;
        const qsizetype size = carried + qsizetype(got);
        const qsizetype whole = withoutCutSequence(bytes, size);
        if (!QByteArrayView(bytes, whole).isValidUtf8())
            return false;
        carried = size - whole;
        std::memmove(bytes, bytes + whole, std::size_t(carried));
    }
}

// The encoding an XML declaration names; empty when none.
QByteArray declaredEncoding(const QByteArray &head)
{
    static const QRegularExpression declaration(
        u"^\\s*<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']"_s);
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(head));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

bool isXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The elements the reader knows, by local name.
enum class Name : quint8 {
    Other,
    Record,
    Leader,
    ControlField,
    DataField,
    Subfield,
    ListRecords,
    Metadata,
    Records,
    RecordData,
    OaiPmh,
    SearchRetrieveResponse,
};

Name nameOf(const xmlChar *localName)
{
    const auto *name = reinterpret_cast<const char *>(localName);
    const auto is = [name](const char *text) { return std::strcmp(name, text) == 0; };
    switch (name[0]) {
    case 's':
        return is("subfield")                 ? Name::Subfield
               : is("searchRetrieveResponse") ? Name::SearchRetrieveResponse
                                              : Name::Other;
    case 'd':
        return is("datafield") ? Name::DataField : Name::Other;
    case 'c':
        return is("controlfield") ? Name::ControlField : Name::Other;
    case 'r':
        return is("record")       ? Name::Record
               : is("records")    ? Name::Records
               : is("recordData") ? Name::RecordData
                                  : Name::Other;
    case 'l':
        return is("leader") ? Name::Leader : Name::Other;
    case 'L':
        return is("ListRecords") ? Name::ListRecords : Name::Other;
    case 'm':
        return is("metadata") ? Name::Metadata : Name::Other;
    case 'O':
        return is("OAI-PMH") ? Name::OaiPmh : Name::Other;
    default:
        return Name::Other;
    }
}

// The kind of document, by its element.
enum class Answer { Oai, Sru, Record, Collection };

// An attribute as the parser hands it on: local name, prefix, namespace,
// value and end of value.
struct Attribute
{
    const xmlChar *const *at;
    const char *localName() const { return reinterpret_cast<const char *>(at[0]); }
    bool hasPrefix() const { return at[1] != nullptr; }
    QByteArrayView value() const
    {
        return {reinterpret_cast<const char *>(at[3]), reinterpret_cast<const char *>(at[4])};
    }
};

// The length of the UTF-8 sequence that begins with the byte.
qsizetype sequenceLength(char lead)
{
    const auto b = uchar(lead);
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

} // namespace

struct MarcXmlReader::Private
{
    Private(Records which, LineForm lineForm)
        : records(which)
        , form(lineForm)
    {}

    struct Element
    {
        Name name;
        bool preserveBlanks;
        // For the message of a document that ends inside the element.
        const xmlChar *localName;
        int line;
    };
    struct OpenRecord
    {
        std::size_t depth;
        // Records are numbered as they begin.
        qint64 number;
        MarcXmlRecord record;
        // Control fields go before the data fields.
        qsizetype controlFields = 0;
        bool holdsFields = false;
    };
    enum class Field { None, Leader, Control, Data, Subfield };

    const Records records;
    const LineForm form;
    // A device that cannot seek, copied to a file of its own as it comes:
    // the reading needs to look at the bytes twice, and a pipe may carry
    // more records than memory holds.
    QTemporaryFile spool;
    std::unique_ptr<Utf8Input> input;
    XmlParserCtxtPtr parser;
    QByteArray chunk;
    std::deque<MarcXmlRecord> ready;
    bool ended = false;
    QString error;
    bool entitiesDeclared = false;
    bool readAny = false;
    bool rootSeen = false;

    std::vector<Element> elements;
    Answer answer = Answer::Collection;
    std::vector<OpenRecord> open;
    qint64 begun = 0;
    // Records::FirstWithFields: the record found so far and its number.
    std::optional<MarcXmlRecord> first;
    qint64 firstNumber = 0;

    // The field being read and the depth of its element (of the subfield's
    // inside a data field). Its line is built as UTF-8 and made text once:
    // the value being read begins at valueStart (a subfield's "$" at
    // subfieldStart), and from runStart on lies character data that no
    // markup has ended yet.
    Field field = Field::None;
    std::size_t fieldDepth = 0;
    QByteArray line;
    qsizetype subfieldStart = 0;
    // The blank that parts a subfield from the next one; the last
    // subfield's goes, as a field read from ISO 2709 ends with its data.
    bool separatorPending = false;
    qsizetype valueStart = 0;
    qsizetype runStart = 0;

    void start(std::unique_ptr<Utf8Input> in);
    void parseMore();
    QString endErrorText(const xmlError &atEnd);

    static Private &of(void *context) { return *static_cast<Private *>(context); }
    static void onStartElement(void *context, const xmlChar *localName, const xmlChar *prefix,
                               const xmlChar *uri, int namespaceCount, const xmlChar **namespaces,
                               int attributeCount, int defaultedCount, const xmlChar **attributes);
    static void onEndElement(void *context, const xmlChar *localName, const xmlChar *prefix,
                             const xmlChar *uri);
    static void onCharacters(void *context, const xmlChar *characters, int length);
    static void onCData(void *context, const xmlChar *characters, int length);
    static void onMarkup(void *context, const xmlChar *, const xmlChar *);
    static void onComment(void *context, const xmlChar *value);
    static void onEntityDeclaration(void *context, const xmlChar *name, int type,
                                    const xmlChar *publicId, const xmlChar *systemId,
                                    xmlChar *content);

    bool isRecord(std::size_t depth, Name name) const;
    bool readsText() const { return field != Field::None && field != Field::Data; }
    void endRun();
    void cleanFrom(qsizetype from);
    void appendAttribute(const xmlChar **attributes, int count, const char *name);
    void appendIndicator(const xmlChar **attributes, int count, const char *name);
    void beginField(Field kind, std::size_t depth, const xmlChar **attributes, int count);
    void endField(std::size_t depth);
    void endRecord();
};

// ---------------------------------------------------------------------------
// Events

bool MarcXmlReader::Private::isRecord(std::size_t depth, Name name) const
{
    if (name != Name::Record)
        return false;
    if (depth == 0)
        return true;
    if (records == Records::FirstWithFields)
        return answer != Answer::Record;
    const auto under = [&](Name a, Name b, Name c) {
        return elements[1].name == a && elements[2].name == b && elements[3].name == c;
    };
    switch (answer) {
    case Answer::Collection:
        return depth == 1;
    case Answer::Oai:
        return depth == 4 && under(Name::ListRecords, Name::Record, Name::Metadata);
    case Answer::Sru:
        return depth == 4 && under(Name::Records, Name::Record, Name::RecordData);
    case Answer::Record:
        return false;
    }
    return false;
}

// Markup ends a run of character data: a run of blanks alone is dropped
// (the text nodes the XML cursor drops), unless xml:space keeps it.
void MarcXmlReader::Private::endRun()
{
    if (readsText() && !elements.back().preserveBlanks &&
        std::all_of(line.cbegin() + runStart, line.cend(), isXmlBlank))
        line.truncate(runStart);
    runStart = line.size();
}

// From the position on, a line break becomes a blank and, in the import's
// form, the combining grapheme joiner (U+034F) goes.
void MarcXmlReader::Private::cleanFrom(qsizetype from)
{
    char *const begin = line.data();
    const char *const end = begin + line.size();
    // Most values hold none of these: they are left as they are.
    char *out = std::find_if(begin + from, begin + line.size(),
                             [](char c) { return c == '\r' || c == '\n' || c == '\xCD'; });
    for (const char *in = out; in != end; ++in) {
        if (*in == '\r' || *in == '\n') {
            *out++ = ' ';
        } else if (form == LineForm::Import && *in == '\xCD' && in + 1 != end && in[1] == '\x8F') {
            ++in;
        } else {
            *out++ = *in;
        }
    }
    line.truncate(out - begin);
}

// The value of an attribute of no namespace. The parser hands on each "&" of
// a value as the reference "&#38;", for a tree builder to resolve.
void MarcXmlReader::Private::appendAttribute(const xmlChar **attributes, int count,
                                             const char *name)
{
    for (int i = 0; i < count; ++i) {
        const Attribute attribute{attributes + 5 * i};
        if (attribute.hasPrefix() || std::strcmp(attribute.localName(), name) != 0)
            continue;
        const qsizetype from = line.size();
        const QByteArrayView value = attribute.value();
        if (value.contains('&'))
            line.append(value.toByteArray().replace(QByteArrayLiteral("&#38;"), "&"));
        else
            appendBytes(line, value);
        cleanFrom(from);
        return;
    }
}

// An indicator: the first character of its attribute, a blank without one.
void MarcXmlReader::Private::appendIndicator(const xmlChar **attributes, int count,
                                             const char *name)
{
    const qsizetype from = line.size();
    appendAttribute(attributes, count, name);
    if (line.size() == from)
        line.append(' ');
    else
        line.truncate(std::min(line.size(), from + sequenceLength(line.at(from))));
}

void MarcXmlReader::Private::beginField(Field kind, std::size_t depth, const xmlChar **attributes,
                                        int count)
{
    if (kind == Field::Subfield) {
        subfieldStart = line.size();
        line.append('$');
        appendAttribute(attributes, count, "code");
        line.append(' ');
    } else {
        line.clear();
        if (kind != Field::Leader) {
            appendAttribute(attributes, count, "tag");
            line.append(' ');
        }
        if (kind == Field::Data) {
            appendIndicator(attributes, count, "ind1");
            appendIndicator(attributes, count, "ind2");
            line.append(' ');
        }
        separatorPending = false;
    }
    field = kind;
    fieldDepth = depth;
    valueStart = runStart = line.size();
}

void MarcXmlReader::Private::endField(std::size_t depth)
{
    OpenRecord &record = open.back();
    switch (field) {
    case Field::Leader:
        cleanFrom(valueStart);
        record.record.leader = QString::fromUtf8(line);
        field = Field::None;
        break;
    case Field::Control:
        cleanFrom(valueStart);
        record.record.lines.insert(record.controlFields++, QString::fromUtf8(line));
        field = Field::None;
        break;
    case Field::Data:
        if (separatorPending && line.endsWith(' '))
            line.chop(1);
        record.record.lines.append(QString::fromUtf8(line));
        field = Field::None;
        break;
    case Field::Subfield:
        cleanFrom(valueStart);
        if (form == LineForm::Record && line.size() == valueStart) {
            line.truncate(subfieldStart);
        } else {
            line.append(' ');
            separatorPending = true;
        }
        field = Field::Data;
        fieldDepth = depth - 1;
        break;
    case Field::None:
        break;
    }
}

void MarcXmlReader::Private::onStartElement(void *context, const xmlChar *localName,
                                            const xmlChar *, const xmlChar *, int, const xmlChar **,
                                            int attributeCount, int, const xmlChar **attributes)
{
    Private &d = of(context);
    if (!d.elements.empty())
        d.endRun();
    const std::size_t depth = d.elements.size();
    const Name name = nameOf(localName);
    bool preserve = !d.elements.empty() && d.elements.back().preserveBlanks;
    for (int i = 0; i < attributeCount; ++i) {
        const Attribute attribute{attributes + 5 * i};
        if (attribute.hasPrefix() && xmlStrEqual(attribute.at[1], BAD_CAST "xml") &&
            std::strcmp(attribute.localName(), "space") == 0)
            preserve = attribute.value() == "preserve";
    }
    d.elements.push_back({name, preserve, localName, xmlSAX2GetLineNumber(d.parser.get())});
    d.rootSeen = true;
    if (depth == 0)
        d.answer = name == Name::Record                   ? Answer::Record
                   : name == Name::OaiPmh                 ? Answer::Oai
                   : name == Name::SearchRetrieveResponse ? Answer::Sru
                                                          : Answer::Collection;

    if (d.field == Field::None && d.isRecord(depth, name)) {
        d.open.push_back({depth, d.begun++, {}});
        return;
    }
    if (d.open.empty())
        return;
    if (d.field == Field::None && depth == d.open.back().depth + 1) {
        const Field kind = name == Name::Leader         ? Field::Leader
                           : name == Name::ControlField ? Field::Control
                           : name == Name::DataField    ? Field::Data
                                                        : Field::None;
        if (kind == Field::None)
            return;
        d.open.back().holdsFields = true;
        d.beginField(kind, depth, attributes, attributeCount);
    } else if (d.field == Field::Data && depth == d.fieldDepth + 1 && name == Name::Subfield) {
        d.beginField(Field::Subfield, depth, attributes, attributeCount);
    }
}

void MarcXmlReader::Private::onEndElement(void *context, const xmlChar *, const xmlChar *,
                                          const xmlChar *)
{
    Private &d = of(context);
    d.endRun();
    const std::size_t depth = d.elements.size() - 1;
    d.elements.pop_back();
    if (d.field != Field::None && depth == d.fieldDepth)
        d.endField(depth);
    else if (d.field == Field::None && !d.open.empty() && d.open.back().depth == depth)
        d.endRecord();
}

void MarcXmlReader::Private::endRecord()
{
    OpenRecord done = std::move(open.back());
    open.pop_back();
    if (records == Records::Answer) {
        ready.push_back(std::move(done.record));
        return;
    }
    // The document element that is a record counts with or without fields.
    // A record inside another ends first, but the one begun first wins.
    if ((done.depth == 0 || done.holdsFields) && (!first || done.number < firstNumber)) {
        first = std::move(done.record);
        firstNumber = done.number;
    }
}

void MarcXmlReader::Private::onCharacters(void *context, const xmlChar *characters, int length)
{
    Private &d = of(context);
    if (d.readsText())
        appendBytes(d.line, QByteArrayView(characters, length));
}

// A CDATA section is text of its own, kept even when blank.
void MarcXmlReader::Private::onCData(void *context, const xmlChar *characters, int length)
{
    Private &d = of(context);
    if (!d.readsText())
        return;
    d.endRun();
    appendBytes(d.line, QByteArrayView(characters, length));
    d.runStart = d.line.size();
}

// Comments and processing instructions end a run of character data.
void MarcXmlReader::Private::onMarkup(void *context, const xmlChar *, const xmlChar *)
{
    Private &d = of(context);
    if (!d.elements.empty())
        d.endRun();
}

void MarcXmlReader::Private::onComment(void *context, const xmlChar *value)
{
    onMarkup(context, value, nullptr);
}

void MarcXmlReader::Private::onEntityDeclaration(void *context, const xmlChar *, int,
                                                 const xmlChar *, const xmlChar *, xmlChar *)
{
    Private &d = of(context);
    d.entitiesDeclared = true;
    xmlStopParser(d.parser.get());
}

// ---------------------------------------------------------------------------
// Parsing

void MarcXmlReader::Private::start(std::unique_ptr<Utf8Input> in)
{
    InitXMLLibraries();
    input = std::move(in);
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &Private::onStartElement;
    handler.endElementNs = &Private::onEndElement;
    handler.characters = &Private::onCharacters;
    handler.ignorableWhitespace = &Private::onCharacters;
    handler.cdataBlock = &Private::onCData;
    handler.comment = &Private::onComment;
    handler.processingInstruction = &Private::onMarkup;
    handler.entityDecl = &Private::onEntityDeclaration;
    parser.reset(xmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr));
    if (!parser) {
        error = u"Out of memory"_s;
        ended = true;
        return;
    }
    // The input is UTF-8 whatever the declaration says.
    xmlCtxtUseOptions(parser.get(), libxml::OutsideParseOptions | XML_PARSE_IGNORE_ENC);
    xmlSwitchEncoding(parser.get(), XML_CHAR_ENCODING_UTF8);
}

// At the end of its input the push parser reports a document that ends too
// soon as if text followed it: the error is told as the parser that reads a
// whole document tells it.
QString MarcXmlReader::Private::endErrorText(const xmlError &atEnd)
{
    xmlError error = atEnd;
    QByteArray message;
    if (!rootSeen) {
        error.code = XML_ERR_DOCUMENT_EMPTY;
        message = readAny ? "Start tag expected, '<' not found" : "Document is empty";
    } else {
        error.code = XML_ERR_TAG_NOT_FINISHED;
        message = "Premature end of data in tag " +
                  QByteArray(reinterpret_cast<const char *>(elements.back().localName)) + " line " +
                  QByteArray::number(elements.back().line);
    }
    error.message = message.data();
    // The end of the input, which the push parser may not have consumed.
    QIODevice &source = input->rewound();
    const qint64 start = source.pos();
    error.line = 1;
    error.int2 = 1;
    char previous = 0;
    for (QByteArray piece; !(piece = source.read(kChunk)).isEmpty();) {
        for (const char c : piece) {
            if (c == '\n' ? previous != '\r' : c == '\r') {
                ++error.line;
                error.int2 = 1;
            } else if (c != '\n' && (uchar(c) & 0xC0) != 0x80) {
                ++error.int2;
            }
            previous = c;
        }
    }
    source.seek(start);
    return loadErrorText(error, source, QString());
}

void MarcXmlReader::Private::parseMore()
{
    chunk.resize(kChunk);
    const qint64 got = input->read(chunk.data(), kChunk);
    if (got < 0) {
        error = unplacedErrorText(QString(), input->readError());
        ended = true;
        return;
    }
    readAny = readAny || got > 0;
    ErrorCollector errors;
    xmlParseChunk(parser.get(), chunk.constData(), int(got), got == 0);
    if (entitiesDeclared) {
        error = unplacedErrorText(QString(), entitiesRefused());
        ready.clear();
        ended = true;
    } else if (!parser->wellFormed) {
        if (got == 0 && errors.hasError() && errors.first().code == XML_ERR_DOCUMENT_END &&
            (!rootSeen || !elements.empty()))
            error = endErrorText(errors.first());
        else
            error = parseErrorText(errors, input->rewound(), QString());
        ended = true;
    } else if (got == 0) {
        ended = true;
        if (records == Records::FirstWithFields && first)
            ready.push_back(std::move(*first));
    }
}

// ---------------------------------------------------------------------------
// The reader

MarcXmlReader::MarcXmlReader(QIODevice &bytes, Records records, LineForm form)
    : d(std::make_unique<Private>(records, form))
{
    QIODevice *source = &bytes;
    if (bytes.isSequential()) {
        QString why;
        if (!d->spool.open() || xmllimits::Spool(bytes, d->spool, -1, why) < 0) {
            d->error = u"The records could not be kept for reading: %1"_s.arg(
                why.isEmpty() ? d->spool.errorString() : why);
            d->ended = true;
            return;
        }
        source = &d->spool;
    }
    const QByteArray head = source->peek(512);
    std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForData(head, u'<');
    QByteArray name;
    if (!encoding) {
        name = declaredEncoding(head);
        encoding = QStringConverter::encodingForName(name.constData());
        if (!name.isEmpty() && !encoding && !QStringDecoder(name.constData()).isValid()) {
            d->error = u"The file is written in the encoding \"%1\", which cannot be read."_s.arg(
                QString::fromLatin1(name));
            d->ended = true;
            return;
        }
    }
    std::unique_ptr<Utf8Input> input;
    if (encoding == QStringConverter::Utf8 || (!encoding && name.isEmpty())) {
        // UTF-8 by its mark or its declaration, or nothing said. Faulty
        // sequences are decoded leniently in the first case; in the second
        // they say that the bytes are ANSI.
        const bool valid = isUtf8ToTheEnd(*source);
        source->seek(0);
        if (valid)
            input = std::make_unique<PlainInput>(*source);
        else
            input = std::make_unique<DecodedInput>(*source, encoding);
    } else {
        input = std::make_unique<DecodedInput>(*source, encoding, name);
    }
    d->start(std::move(input));
}

MarcXmlReader::MarcXmlReader(const QString &text, Records records, LineForm form)
    : d(std::make_unique<Private>(records, form))
{
    d->start(std::make_unique<TextInput>(text));
}

MarcXmlReader::~MarcXmlReader() = default;

bool MarcXmlReader::next(MarcXmlRecord &record)
{
    while (d->ready.empty() && !d->ended)
        d->parseMore();
    if (d->ready.empty())
        return false;
    record = std::move(d->ready.front());
    d->ready.pop_front();
    return true;
}

QString MarcXmlReader::error() const
{
    return d->error;
}
