// Parsing of the XML cursor module: XML from outside, the program's own XML
// text and style sheets read into libxml2 trees, their load errors, and the
// one-time set-up of the XML libraries.

#include "record/mirtXMLCursor.h"

#include "record/mirtXMLCursor_p.h"

#include "platform/MessageSink.h"
#include "platform/XmlLimits.h"

#include <libexslt/exslt.h>
#include <libxml/parserInternals.h>
#include <libxslt/xslt.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryFile>

#include <limits>
#include <mutex>

using namespace Qt::StringLiterals;

void InitXMLLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xsltInit();
        exsltRegisterAll();
        mirtxml::setUpXslt();
    });
}

namespace mirtxml {

namespace {

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isBlank(const xmlChar *text)
{
    if (!text)
        return true;
    for (; *text; ++text)
        if (!isXmlSpace(char(*text)))
            return false;
    return true;
}

// The engine the callers were written for drops whitespace-only text between
// elements, except where xml:space="preserve" asks to keep it.
void dropBlankText(xmlNode *parent, bool preserve)
{
    xmlNode *child = parent->children;
    while (child) {
        xmlNode *next = child->next;
        if (child->type == XML_ELEMENT_NODE) {
            bool keep = preserve;
            if (xmlChar *space = xmlGetNsProp(child, BAD_CAST "space", XML_XML_NAMESPACE)) {
                keep = xmlStrEqual(space, BAD_CAST "preserve");
                xmlFree(space);
            }
            dropBlankText(child, keep);
        } else if (child->type == XML_TEXT_NODE && !preserve && isBlank(child->content)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
        child = next;
    }
}

bool startsWithDeclaration(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    return view.size() > 5 && view.startsWith("<?xml") && isXmlSpace(view.at(5));
}

} // namespace

ErrorCollector::ErrorCollector()
    : m_previousHandler(xmlStructuredError)
    , m_previousContext(xmlStructuredErrorContext)
{
    xmlSetStructuredErrorFunc(this, &ErrorCollector::onStructuredError);
}

ErrorCollector::~ErrorCollector()
{
    xmlSetStructuredErrorFunc(m_previousContext, m_previousHandler);
}

void ErrorCollector::onStructuredError(void *self, xmlError *error)
{
    static_cast<ErrorCollector *>(self)->record(error);
}

void ErrorCollector::record(const xmlError *error)
{
    if (!error)
        return;
    const QString message = QString::fromUtf8(error->message).trimmed();
    if (!message.isEmpty())
        m_messages.append(message);
    // The first fatal error is the one that stopped the parser; a namespace
    // error before it only counts when nothing worse follows.
    if (error->level < XML_ERR_ERROR || m_hasFatal || (m_hasError && error->level != XML_ERR_FATAL))
        return;
    m_hasError = true;
    m_hasFatal = error->level == XML_ERR_FATAL;
    m_first = *error;
    m_firstMessage = QByteArray(error->message ? error->message : "").trimmed();
    m_firstFile = QByteArray(error->file ? error->file : "");
    m_first.message = m_firstMessage.data();
    m_first.file = m_firstFile.data();
    m_first.str1 = m_first.str2 = m_first.str3 = nullptr;
    m_first.ctxt = m_first.node = nullptr;
}

QString ErrorCollector::firstMessage() const
{
    return QString::fromUtf8(m_firstMessage);
}

QString ErrorCollector::allMessages() const
{
    return m_messages.join(u"\r\n"_s);
}

namespace {

// The line of an error from the source, cut to a readable length around its
// column. Only a window of the line is read, however long the line is.
QString quotedLine(QIODevice &source, int line, int column)
{
    if (line <= 0 || !source.seek(0))
        return {};
    qint64 lineStart = 0;
    char chunk[65536];
    for (int n = 1; n < line;) {
        const qint64 at = source.pos();
        const qint64 got = source.read(chunk, sizeof chunk);
        if (got <= 0)
            return {};
        for (qint64 i = 0; i < got && n < line; ++i)
            if (chunk[i] == '\n' && ++n == line)
                lineStart = at + i + 1;
    }
    // A column counts characters of up to four bytes: the window is wide
    // enough in bytes to hold the excerpt around it.
    const qint64 window = kMessageExcerptLength * 4;
    const qint64 from = lineStart + qMax<qint64>(0, column - 1 - window / 2);
    if (!source.seek(from))
        return {};
    QByteArray bytes = source.read(window);
    bool cutAtEnd = bytes.size() == window;
    if (const qsizetype end = bytes.indexOf('\n'); end >= 0) {
        bytes.truncate(end);
        cutAtEnd = false;
    }
    if (!cutAtEnd && bytes.endsWith('\r'))
        bytes.chop(1);
    // No half character at the edges of the window.
    qsizetype first = 0;
    if (from > lineStart)
        while (first < bytes.size() && first < 3 && (uchar(bytes.at(first)) & 0xC0) == 0x80)
            ++first;
    qsizetype last = bytes.size();
    if (cutAtEnd) {
        qsizetype lead = last;
        while (lead > first && last - lead < 4 && (uchar(bytes.at(lead - 1)) & 0xC0) == 0x80)
            --lead;
        if (lead > first && (uchar(bytes.at(lead - 1)) & 0x80))
            last = lead - 1;
    }
    const QString text = QString::fromUtf8(bytes.constData() + first, last - first);
    QString quoted = MessageExcerpt(text, column - 1 - (from - lineStart));
    if (from > lineStart && !quoted.startsWith(u"..."_s))
        quoted.prepend(u"..."_s);
    if (cutAtEnd && !quoted.endsWith(u"..."_s))
        quoted.append(u"..."_s);
    return quoted;
}

// A device read no further than a limit (a pipe tells no size before).
struct LimitedSource
{
    QIODevice &device;
    qint64 left;
    bool passed = false;
};

int readDevice(void *context, char *buffer, int length)
{
    LimitedSource &source = *static_cast<LimitedSource *>(context);
    const qint64 n = source.device.read(buffer, qMin<qint64>(length, source.left + 1));
    if (n > source.left) {
        source.passed = true;
        return -1;
    }
    if (n < 0)
        return -1;
    source.left -= n;
    return int(n);
}

// Whether the document's own DTD declares an entity whose text lies outside
// it (a file or an address), general or parameter.
bool declaresOutsideEntities(const xmlDoc *doc)
{
    const xmlDtd *dtd = doc ? doc->intSubset : nullptr;
    if (!dtd)
        return false;
    bool outside = false;
    const auto scan = [](void *payload, void *data, const xmlChar *) {
        const auto *entity = static_cast<const xmlEntity *>(payload);
        if (entity->etype != XML_INTERNAL_GENERAL_ENTITY &&
            entity->etype != XML_INTERNAL_PARAMETER_ENTITY &&
            entity->etype != XML_INTERNAL_PREDEFINED_ENTITY)
            *static_cast<bool *>(data) = true;
    };
    for (void *table : {dtd->entities, dtd->pentities})
        if (table)
            xmlHashScan(static_cast<xmlHashTable *>(table), scan, &outside);
    return outside;
}

// limit: the most bytes read before the document is refused (-1: none).
XmlDocPtr readXml(QIODevice &source, const QString &url, int options, bool forceUtf8, qint64 limit)
{
    XmlParserCtxtPtr ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw EXMLCursorError(u"Out of memory"_s);
    const QByteArray urlBytes = QFile::encodeName(url);
    LimitedSource limited{source, limit < 0 ? std::numeric_limits<qint64>::max() - 1 : limit};
    XmlDocPtr doc(xmlCtxtReadIO(ctxt.get(), readDevice, nullptr, &limited,
                                url.isEmpty() ? nullptr : urlBytes.constData(),
                                forceUtf8 ? "UTF-8" : nullptr, options));
    if (limited.passed)
        throw EXMLCursorError(
            unplacedErrorText(url, xmllimits::TooLarge(url, u"an XML document"_s, -1, limit)));
    if (!ctxt->wellFormed)
        doc.reset();
    return doc;
}

// Parses what the device holds, read in pieces as the parser asks for them:
// a file is never held twice in memory, and no size passes through an int.
// Past limit bytes (-1: none) the document is refused.
XmlDocPtr parseXmlDevice(QIODevice &source, const QString &url, XmlSource kind, bool forceUtf8,
                         bool *declaration, qint64 limit = -1)
{
    InitXMLLibraries();
    ErrorCollector errors;
    int options = libxml::OutsideParseOptions | XML_PARSE_BIG_LINES;
    if (kind == XmlSource::StyleSheet)
        options |= XML_PARSE_NOCDATA;
    else if (kind == XmlSource::Own)
        options |= OwnParseOptions;
    if (forceUtf8)
        options |= XML_PARSE_IGNORE_ENC;
    XmlDocPtr doc = readXml(source, url, options, forceUtf8, limit);
    if (!doc)
        throw EXMLCursorError(parseErrorText(errors, source, url));
    if (kind == XmlSource::StyleSheet && declaresEntities(doc.get())) {
        // A style sheet's own entities are expanded as the XSLT engine
        // expects; one that names a file or an address would put that file
        // into the result, so none is read.
        if (declaresOutsideEntities(doc.get()))
            throw EXMLCursorError(unplacedErrorText(
                url, u"The style sheet declares an entity from outside, which is not read."_s));
        if (!source.seek(0))
            throw EXMLCursorError(unplacedErrorText(url, source.errorString()));
        doc = readXml(source, url, options | XML_PARSE_NOENT, forceUtf8, limit);
        if (!doc)
            throw EXMLCursorError(parseErrorText(errors, source, url));
    }
    if (kind == XmlSource::Outside) {
        // Entities are not substituted here, and a reference expands only when
        // its text is read: a small document could then expand to gigabytes.
        if (declaresEntities(doc.get()))
            throw EXMLCursorError(unplacedErrorText(url, entitiesRefused()));
        dropBlankText(reinterpret_cast<xmlNode *>(doc.get()), false);
    }
    if (declaration && source.seek(0))
        *declaration = startsWithDeclaration(source.read(16));
    return doc;
}

} // namespace

QString loadErrorText(const xmlError &error, QIODevice &source, const QString &url)
{
    const QString file = QString::fromUtf8(error.file ? error.file : "");
    return u"Error %1 on line %2, char %3 in \"%4\"\r\n%5\r\n%6"_s.arg(error.code)
        .arg(error.line)
        .arg(error.int2)
        .arg(file.isEmpty() ? url : file, quotedLine(source, error.line, error.int2),
             MessageExcerpt(QString::fromUtf8(error.message ? error.message : "").trimmed()));
}

QString parseErrorText(const ErrorCollector &errors, QIODevice &source, const QString &url)
{
    if (errors.hasError())
        return loadErrorText(errors.first(), source, url);
    return unplacedErrorText(url, u"The document could not be parsed."_s);
}

QString unplacedErrorText(const QString &url, const QString &reason)
{
    return u"Error 0 on line 0, char 0 in \"%1\"\r\n\r\n%2"_s.arg(url, reason);
}

QString entitiesRefused()
{
    return u"The document declares entities, which XML from outside may not."_s;
}

XmlDocPtr parseXmlBytes(const QByteArray &bytes, const QString &url, XmlSource source,
                        bool forceUtf8, bool *declaration)
{
    QBuffer buffer;
    buffer.setData(bytes); // shared, not copied
    buffer.open(QIODevice::ReadOnly);
    return parseXmlDevice(buffer, url, source, forceUtf8, declaration);
}

XmlDocPtr parseXmlFile(const QString &fileName, XmlSource source, bool *declaration)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EXMLCursorError(unplacedErrorText(fileName, file.errorString()));
    if (!file.isSequential()) {
        if (file.size() > xmllimits::DocumentBytes)
            throw EXMLCursorError(unplacedErrorText(
                fileName, xmllimits::TooLarge(fileName, u"an XML document"_s, file.size(),
                                              xmllimits::DocumentBytes)));
        return parseXmlDevice(file, fileName, source, false, declaration, xmllimits::DocumentBytes);
    }
    // A pipe tells no size: its bytes go to a file of their own first, up to
    // the limit, so that a longer one is refused before any of it is parsed,
    // as a file is, and a document through it reads as from a file (its
    // declaration, the lines its errors quote).
    QTemporaryFile spool;
    QString why;
    if (!spool.open())
        throw EXMLCursorError(unplacedErrorText(fileName, spool.errorString()));
    const qint64 size = xmllimits::Spool(file, spool, xmllimits::DocumentBytes, why);
    if (size < 0)
        throw EXMLCursorError(unplacedErrorText(fileName, why));
    if (size > xmllimits::DocumentBytes)
        throw EXMLCursorError(
            unplacedErrorText(fileName, xmllimits::TooLarge(fileName, u"an XML document"_s, -1,
                                                            xmllimits::DocumentBytes)));
    return parseXmlDevice(spool, fileName, source, false, declaration, xmllimits::DocumentBytes);
}

} // namespace mirtxml
