#include "record/mirtXMLCursor.h"

#include "record/mirtXMLCursor_p.h"

#include "platform/MessageSink.h"

#include <libxml/hash.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <libxslt/xslt.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

using namespace Qt::StringLiterals;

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

int readDevice(void *device, char *buffer, int length)
{
    const qint64 n = static_cast<QIODevice *>(device)->read(buffer, length);
    return n < 0 ? -1 : int(n);
}

// Parses what the device holds, read in pieces as the parser asks for them:
// a file is never held twice in memory, and no size passes through an int.
XmlDocPtr parseXmlDevice(QIODevice &source, const QString &url, XmlSource kind, bool forceUtf8,
                         bool *declaration)
{
    InitXMLLibraries();
    ErrorCollector errors;
    XmlParserCtxtPtr ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw EXMLCursorError(u"Out of memory"_s);
    int options = libxml::OutsideParseOptions | XML_PARSE_BIG_LINES;
    if (kind == XmlSource::StyleSheet)
        options |= XSLT_PARSE_OPTIONS;
    else if (kind == XmlSource::Own)
        options |= OwnParseOptions;
    if (forceUtf8)
        options |= XML_PARSE_IGNORE_ENC;
    const QByteArray urlBytes = QFile::encodeName(url);
    XmlDocPtr doc(xmlCtxtReadIO(ctxt.get(), readDevice, nullptr, &source,
                                url.isEmpty() ? nullptr : urlBytes.constData(),
                                forceUtf8 ? "UTF-8" : nullptr, options));
    if (!doc || !ctxt->wellFormed) {
        if (errors.hasError())
            throw EXMLCursorError(loadErrorText(errors.first(), source, url));
        throw EXMLCursorError(
            u"Error 0 on line 0, char 0 in \"%1\"\r\n\r\nThe document could not be parsed."_s.arg(
                url));
    }
    if (kind == XmlSource::Outside) {
        // Entities are not substituted here, and a reference expands only when
        // its text is read: a small document could then expand to gigabytes.
        if (declaresEntities(doc.get()))
            throw EXMLCursorError(u"Error 0 on line 0, char 0 in \"%1\"\r\n\r\nThe document "
                                  u"declares entities, which XML from outside may not."_s.arg(url));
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
        throw EXMLCursorError(
            u"Error 0 on line 0, char 0 in \"%1\"\r\n\r\n%2"_s.arg(fileName, file.errorString()));
    return parseXmlDevice(file, fileName, source, false, declaration);
}

namespace {

QByteArray toUtf8(const xmlChar *text, int size)
{
    return QByteArray(reinterpret_cast<const char *>(text), size);
}

// Whether ns, used by user within the element top, is the declaration of its
// prefix that is nearest to user inside top (or the built-in xml prefix).
bool declaredWithin(const xmlNode *user, const xmlNode *top, const xmlNs *ns)
{
    if (ns->prefix && xmlStrEqual(ns->prefix, BAD_CAST "xml"))
        return true;
    for (const xmlNode *n = user;; n = n->parent) {
        for (const xmlNs *def = n->nsDef; def; def = def->next)
            if (xmlStrEqual(def->prefix, ns->prefix))
                return def == ns;
        if (n == top)
            return false;
    }
}

// Whether test holds for top and every node below it, depth first without
// recursion (the children of elements only).
template <class Test>
bool allBelow(const xmlNode *top, Test test)
{
    const xmlNode *node = top;
    while (node) {
        if (!test(node))
            return false;
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node != top && !node->next)
            node = node->parent;
        node = node == top ? nullptr : node->next;
    }
    return true;
}

// Whether an element or an attribute below top (top included) uses a
// namespace that is declared outside it.
bool usesOutsideNamespaces(const xmlNode *top)
{
    return !allBelow(top, [top](const xmlNode *node) {
        if (node->type != XML_ELEMENT_NODE)
            return true;
        if (node->ns && !declaredWithin(node, top, node->ns))
            return false;
        for (const xmlAttr *a = node->properties; a; a = a->next)
            if (a->ns && !declaredWithin(node, top, a->ns))
                return false;
        return true;
    });
}

// One node as XML text, UTF-8, no declaration. An element that uses
// namespaces declared outside it is first copied into a document of its own,
// which declares them; any other node is written where it stands.
QString nodeXml(xmlNode *node)
{
    XmlBufferPtr buffer(xmlBufferCreate());
    XmlDocPtr scratch;
    xmlNode *toSave = node;
    if (node->type == XML_ELEMENT_NODE && usesOutsideNamespaces(node)) {
        scratch.reset(xmlNewDoc(BAD_CAST "1.0"));
        toSave = xmlDocCopyNode(node, scratch.get(), 1);
        if (!toSave)
            throw EXMLCursorError(u"Out of memory"_s);
        xmlDocSetRootElement(scratch.get(), toSave);
    }
    libxml::XmlSaveCtxtPtr save(xmlSaveToBuffer(
        buffer.get(), "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML | XML_SAVE_NO_XHTML));
    if (!save)
        throw EXMLCursorError(u"Out of memory"_s);
    xmlSaveTree(save.get(), toSave);
    save.reset(); // flushes into the buffer
    QString text =
        QString::fromUtf8(toUtf8(xmlBufferContent(buffer.get()), xmlBufferLength(buffer.get())));
    if (node->type == XML_ATTRIBUTE_NODE && text.startsWith(u' '))
        text.remove(0, 1);
    return text;
}

} // namespace

} // namespace mirtxml

using namespace mirtxml;

XMLDocumentData::~XMLDocumentData()
{
    // Detached nodes use the dictionary of their document: free them first.
    for (xmlNode *node : detached)
        xmlFreeNode(node);
    detached.clear();
    retired.clear();
    doc.reset();
}

void XMLDocumentData::replace(XmlDocPtr document)
{
    // Cursors may stay on the old tree.
    if (doc)
        retired.push_back(std::move(doc));
    doc = std::move(document);
    ++generation;
}

void XMLDocumentData::detach(xmlNode *node)
{
    xmlUnlinkNode(node);
    detached.push_back(node);
    ++generation;
}

namespace {

// Linking without libxml2's merging of adjacent text nodes, which would free
// nodes that cursors hold.
void linkLast(xmlNode *parent, xmlNode *node)
{
    node->parent = parent;
    node->next = nullptr;
    node->prev = parent->last;
    if (parent->last)
        parent->last->next = node;
    else
        parent->children = node;
    parent->last = node;
}

void linkBefore(xmlNode *ref, xmlNode *node)
{
    node->parent = ref->parent;
    node->next = ref;
    node->prev = ref->prev;
    if (ref->prev)
        ref->prev->next = node;
    else if (ref->parent)
        ref->parent->children = node;
    ref->prev = node;
}

void linkAfter(xmlNode *ref, xmlNode *node)
{
    node->parent = ref->parent;
    node->prev = ref;
    node->next = ref->next;
    if (ref->next)
        ref->next->prev = node;
    else if (ref->parent)
        ref->parent->last = node;
    ref->next = node;
}

} // namespace

namespace {

// The whole document as XML text: the declaration when the loaded text had
// one, then each top-level node, each followed by CR LF.
QString documentXml(const XMLDocumentData &data)
{
    QString text;
    if (data.declaration)
        text += u"<?xml version=\"1.0\"?>\r\n"_s;
    for (xmlNode *child = data.doc->children; child; child = child->next) {
        if (child->type == XML_DTD_NODE)
            continue;
        text += nodeXml(child);
        text += u"\r\n"_s;
    }
    return text;
}

bool isDocumentNode(const xmlNode *node)
{
    return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

QString serialize(const XMLDocumentData &data, xmlNode *node)
{
    if (isDocumentNode(node))
        return documentXml(data);
    return nodeXml(node);
}

// Nodes that may become children of an element.
bool isChildKind(const xmlNode *node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE:
        return true;
    default:
        return false;
    }
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// Text handed straight to libxml2, which copies it: converted into a buffer
// that is reused, so that building a tree does not allocate once per value.
// Valid until the next call on the same thread.
const xmlChar *scratchUtf8(QStringView text)
{
    thread_local std::string buffer;
    const qsizetype n = text.size();
    const char16_t *in = text.utf16();
    qsizetype i = 0;
    while (i < n && in[i] < 0x80)
        ++i;
    if (i < n) {
        // Beyond ASCII: the one conversion the rest of the program uses.
        const QByteArray converted = text.toUtf8();
        buffer.assign(converted.constData(), std::size_t(converted.size()));
        return reinterpret_cast<const xmlChar *>(buffer.c_str());
    }
    if (buffer.size() < std::size_t(n) + 1)
        buffer.resize(std::size_t(n) + 1);
    char *out = buffer.data();
    for (i = 0; i < n; ++i)
        out[i] = char(in[i]);
    out[n] = '\0';
    return reinterpret_cast<const xmlChar *>(out);
}

bool isAsciiNameStart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isAsciiNameChar(char16_t c)
{
    return isAsciiNameStart(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
}

// A name checked once: its UTF-8 bytes and whether it is a qualified name.
struct CheckedName
{
    QByteArray utf8;
    // Where the prefix ends, or -1.
    qsizetype colon = -1;
    bool valid = false;
};

bool isValidName(const QByteArray &name);

// The few element and attribute names a program builds its documents with
// are checked and converted once per thread, not at every node. The result
// is valid until the next call.
const CheckedName &checkedName(const QString &name)
{
    // Names are few; a program that makes up many only pays for checking
    // them again.
    constexpr qsizetype MostNames = 256;
    thread_local QHash<QString, CheckedName> cache;
    if (const auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    if (cache.size() >= MostNames)
        cache.clear();
    CheckedName entry;
    entry.utf8 = utf8(name);
    // Plain ASCII names are checked here; anything else by libxml2.
    bool simple = !name.isEmpty() && isAsciiNameStart(name.front().unicode());
    bool afterColon = false;
    for (qsizetype i = 1; simple && i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c == u':' && !afterColon && i + 1 < name.size() &&
            isAsciiNameStart(name.at(i + 1).unicode()))
            afterColon = true;
        else if (!isAsciiNameChar(c))
            simple = false;
    }
    entry.valid = simple || isValidName(entry.utf8);
    entry.colon = entry.utf8.indexOf(':');
    // The key is a copy with characters of its own: those of a literal or of
    // raw data may change after this call.
    return *cache.insert(QString(name.constData(), name.size()), entry);
}

QString trimXmlSpace(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto space = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (begin < end && space(text.at(begin)))
        ++begin;
    while (end > begin && space(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool preservesSpace(xmlNode *node)
{
    for (xmlNode *n = node; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
        if (xmlChar *space = xmlGetNsProp(n, BAD_CAST "space", XML_XML_NAMESPACE)) {
            const bool preserve = xmlStrEqual(space, BAD_CAST "preserve");
            xmlFree(space);
            return preserve;
        }
    }
    return false;
}

// The text of a node as the callers expect it: an attribute's value as it is,
// other nodes' text content trimmed unless white space is preserved there.
QString textOf(xmlNode *node)
{
    XmlCharPtr content(xmlNodeGetContent(node));
    const QString text = fromXml(content.get());
    if (node->type == XML_ATTRIBUTE_NODE)
        return text;
    xmlNode *scope = node->type == XML_ELEMENT_NODE ? node : node->parent;
    return preservesSpace(scope) ? text : trimXmlSpace(text);
}

QString nodeName(const xmlNode *node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        if (node->ns && node->ns->prefix)
            return fromXml(node->ns->prefix) + u':' + fromXml(node->name);
        return fromXml(node->name);
    case XML_TEXT_NODE:
        return u"#text"_s;
    case XML_CDATA_SECTION_NODE:
        return u"#cdata-section"_s;
    case XML_COMMENT_NODE:
        return u"#comment"_s;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return u"#document"_s;
    default:
        return fromXml(node->name);
    }
}

// A new, empty document to build in. Its element and attribute names go into
// a dictionary, as in a parsed document, so that a name used at every node
// is stored once rather than allocated with each node.
XmlDocPtr newDocument()
{
    XmlDocPtr doc(xmlNewDoc(BAD_CAST "1.0"));
    if (!doc)
        throw EXMLCursorError(u"Out of memory"_s);
    doc->dict = xmlDictCreate();
    return doc;
}

// Adds a new attribute without a namespace and with a short value, such as a
// tag, an indicator or a subfield code, to an element of a document that has
// no DTD (which could make it an ID). The value is kept once in the
// document's dictionary, as the parser keeps short texts, instead of being
// allocated for every attribute. False, having done nothing, when the
// attribute is not of that kind or already exists.
bool addShortAttribute(xmlDoc *doc, xmlNode *element, const xmlChar *name, const xmlChar *value)
{
    constexpr int ShortValue = 8;
    if (!doc->dict || doc->intSubset || doc->extSubset)
        return false;
    const int length = xmlStrlen(value);
    if (length > ShortValue)
        return false;
    for (const xmlAttr *a = element->properties; a; a = a->next)
        if (!a->ns && xmlStrEqual(a->name, name))
            return false;
    const xmlChar *interned = xmlDictLookup(doc->dict, value, length);
    xmlAttr *attribute = interned ? xmlNewNsProp(element, nullptr, name, nullptr) : nullptr;
    xmlNode *text = attribute ? xmlNewDocText(doc, nullptr) : nullptr;
    if (!text)
        throw EXMLCursorError(u"Out of memory"_s);
    text->content = const_cast<xmlChar *>(interned);
    text->parent = reinterpret_cast<xmlNode *>(attribute);
    attribute->children = attribute->last = text;
    return true;
}

bool isValidName(const QByteArray &name)
{
    return !name.isEmpty() && xmlValidateQName(xmlText(name), 0) == 0;
}

// A new element of the given qualified name for a place below parent (or the
// top of the document when parent is null). A prefix bound there takes its
// namespace, and an unprefixed name takes the default namespace in force,
// so that the tree means what its XML text says.
xmlNode *newElement(xmlDoc *doc, xmlNode *parent, const QString &name, const QString &text,
                    const QString &operation)
{
    const CheckedName &checked = checkedName(name);
    if (!checked.valid)
        throw EXMLCursorError(u"%1 - Invalid element name: \"%2\""_s.arg(operation, name));
    const QByteArray qname = checked.utf8;
    xmlNode *element = nullptr;
    const qsizetype colon = checked.colon;
    const QByteArray prefix = colon > 0 ? qname.left(colon) : QByteArray();
    xmlNs *ns = nullptr;
    if (parent && !isDocumentNode(parent))
        ns = xmlSearchNs(doc, parent, prefix.isEmpty() ? nullptr : xmlText(prefix));
    if (ns)
        element =
            xmlNewDocNode(doc, ns, xmlText(colon > 0 ? qname.mid(colon + 1) : qname), nullptr);
    else
        element = xmlNewDocNode(doc, nullptr, xmlText(qname), nullptr);
    if (!element)
        throw EXMLCursorError(u"Out of memory"_s);
    if (!text.isEmpty())
        linkLast(element, xmlNewDocText(doc, scratchUtf8(text)));
    return element;
}

} // namespace

// ---------------------------------------------------------------------------

namespace {

// The list a cursor walks: the live children of a node (or of the document),
// or the fixed result of a selection.
struct NodeList
{
    xmlNode *parent = nullptr; // live list when set
    mutable std::vector<xmlNode *> items;
    mutable std::uint64_t generation = ~std::uint64_t(0);

    static NodeList childrenOf(xmlNode *node)
    {
        NodeList list;
        list.parent = node;
        return list;
    }
    static NodeList fixed(std::vector<xmlNode *> nodes)
    {
        NodeList list;
        list.items = std::move(nodes);
        return list;
    }

    const std::vector<xmlNode *> &nodes(const XMLDocumentData &data) const
    {
        if (parent && generation != data.generation) {
            items.clear();
            for (xmlNode *child = parent->children; child; child = child->next)
                if (child->type != XML_DTD_NODE)
                    items.push_back(child);
            generation = data.generation;
        }
        return items;
    }
};

} // namespace

struct TXMLCursor::Private
{
    XMLDocumentRef document;
    std::optional<NodeList> list;
    xmlNode *current = nullptr;
    bool eof = true;
    // Unresolved: on current, at an index found only when asked for.
    static constexpr int Unresolved = -2;
    mutable int position = -1;

    xmlDoc *doc() const { return document ? document->doc.get() : nullptr; }

    const std::vector<xmlNode *> &nodes() const
    {
        static const std::vector<xmlNode *> none;
        if (!list || !document)
            return none;
        return list->nodes(*document);
    }

    void moveTo(int index)
    {
        position = -1;
        eof = true;
        current = nullptr;
        const auto &items = nodes();
        if (!list || items.empty())
            return;
        if (index < 0 || index >= int(items.size()))
            throw EXMLCursorError(
                u"TXMLCursor.MoveTo - Index out of range: %1/%2"_s.arg(index).arg(items.size()));
        position = index;
        eof = false;
        current = items[std::size_t(index)];
    }

    static std::unique_ptr<TXMLCursor> derived(const XMLDocumentRef &document, NodeList list)
    {
        auto cursor = std::make_unique<TXMLCursor>();
        cursor->d->document = document;
        cursor->d->list = std::move(list);
        return cursor;
    }

    int resolvedPosition() const
    {
        if (position == Unresolved) {
            const auto &items = nodes();
            const auto it = std::find(items.begin(), items.end(), current);
            position = it != items.end() ? int(it - items.begin()) : int(items.size()) - 1;
        }
        return position;
    }

    // A cursor on the children of parent, standing on child, which was just
    // added as the last of them. Its list and index are built when first
    // needed: a writer that appends node after node never needs them, and
    // building them at each append made writing a long list quadratic.
    std::unique_ptr<TXMLCursor> onLastChild(xmlNode *parent, xmlNode *child) const
    {
        auto cursor = derived(document, NodeList::childrenOf(parent));
        cursor->d->current = child;
        cursor->d->eof = false;
        cursor->d->position = Unresolved;
        return cursor;
    }

    // A cursor on the children of parent, positioned on child.
    std::unique_ptr<TXMLCursor> onChild(xmlNode *parent, xmlNode *child) const
    {
        auto cursor = derived(document, NodeList::childrenOf(parent));
        const auto &items = cursor->d->nodes();
        const auto it = std::find(items.begin(), items.end(), child);
        cursor->d->moveTo(int(it - items.begin()));
        return cursor;
    }

    std::vector<xmlNode *> evaluate(const QString &xpath, const QString &operation) const;
    void requireElement(const QString &operation) const;
    void setText(xmlNode *node, const QString &value);
    void setAttribute(const QString &name, const QString &value, const QString &operation);
    xmlNode *firstOrNewElement(const QString &xpath, const QString &operation);
    void load(XmlDocPtr parsed, bool declaration);
    XMLCursorPtr insertBeside(const QString &name, const QString &text, bool after,
                              const QString &operation);

    static const Private &of(const IXMLCursor &cursor);
};

namespace {

// Unprefixed element name steps become local-name tests and prefixed ones
// qualified-name tests, so that paths written without namespaces find
// elements of MARCXML, OAI-PMH and SRU answers in their default namespace.
QString rewriteNameSteps(const QString &xpath)
{
    enum class Prev { None, Operator, At, Axis, Open, Other };
    auto isNameStart = [](QChar c) { return c.isLetter() || c == u'_' || c.unicode() >= 0x80; };
    auto isNameChar = [&](QChar c) {
        return isNameStart(c) || c.isDigit() || c == u'.' || c == u'-';
    };
    QString out;
    out.reserve(xpath.size() * 2);
    Prev prev = Prev::None;
    bool attributeAxis = false;
    const qsizetype n = xpath.size();
    qsizetype i = 0;
    auto peekNonSpace = [&](qsizetype from) {
        while (from < n && xpath.at(from).isSpace())
            ++from;
        return from;
    };
    // After these, "*" and a name are a name test; otherwise an operator.
    auto nameTestAllowed = [&] { return prev != Prev::Other; };
    while (i < n) {
        const QChar c = xpath.at(i);
        if (c.isSpace()) {
            out += c;
            ++i;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            const qsizetype end = xpath.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += xpath.mid(i, stop - i);
            i = stop;
            prev = Prev::Other;
            continue;
        }
        if (c.isDigit() || (c == u'.' && i + 1 < n && xpath.at(i + 1).isDigit())) {
            const qsizetype start = i;
            while (i < n && (xpath.at(i).isDigit() || xpath.at(i) == u'.'))
                ++i;
            out += xpath.mid(start, i - start);
            prev = Prev::Other;
            continue;
        }
        if (c == u'$') {
            const qsizetype start = i++;
            while (i < n && (isNameChar(xpath.at(i)) || xpath.at(i) == u':'))
                ++i;
            out += xpath.mid(start, i - start);
            prev = Prev::Other;
            continue;
        }
        if (isNameStart(c)) {
            const qsizetype start = i;
            while (i < n && isNameChar(xpath.at(i)))
                ++i;
            QString name = xpath.mid(start, i - start);
            if (!nameTestAllowed()) {
                // "and", "or", "div", "mod"
                out += name;
                prev = Prev::Operator;
                continue;
            }
            bool prefixed = false;
            bool prefixWildcard = false;
            if (i + 1 < n && xpath.at(i) == u':' && xpath.at(i + 1) != u':') {
                if (xpath.at(i + 1) == u'*') {
                    prefixWildcard = true;
                    i += 2;
                } else if (isNameStart(xpath.at(i + 1))) {
                    qsizetype j = i + 1;
                    while (j < n && isNameChar(xpath.at(j)))
                        ++j;
                    name = xpath.mid(start, j - start);
                    prefixed = true;
                    i = j;
                }
            }
            const qsizetype next = peekNonSpace(i);
            if (!prefixed && !prefixWildcard && next + 1 < n && xpath.at(next) == u':' &&
                xpath.at(next + 1) == u':') {
                // An axis name.
                attributeAxis = name == u"attribute"_s || name == u"namespace"_s;
                out += name;
                out += xpath.mid(i, next + 2 - i);
                i = next + 2;
                prev = Prev::Axis;
                continue;
            }
            if (!prefixWildcard && next < n && xpath.at(next) == u'(') {
                // A function call or a node type test.
                out += name;
                prev = Prev::Other;
                continue;
            }
            if (prev == Prev::At || attributeAxis)
                out += prefixWildcard ? name + u":*"_s : name;
            else if (prefixWildcard)
                out += u"*[starts-with(name(),'%1:')]"_s.arg(name);
            else if (prefixed)
                out += u"*[name()='%1']"_s.arg(name);
            else
                out += u"*[local-name()='%1']"_s.arg(name);
            attributeAxis = false;
            prev = Prev::Other;
            continue;
        }
        if (c == u'*') {
            out += c;
            ++i;
            if (nameTestAllowed()) {
                attributeAxis = false;
                prev = Prev::Other;
            } else {
                prev = Prev::Operator;
            }
            continue;
        }
        // Punctuation and operators.
        if (c == u'@') {
            out += c;
            ++i;
            prev = Prev::At;
            continue;
        }
        if (c == u'(' || c == u'[' || c == u',') {
            out += c;
            ++i;
            prev = Prev::Open;
            continue;
        }
        if (c == u')' || c == u']') {
            out += c;
            ++i;
            prev = Prev::Other;
            continue;
        }
        if (c == u'.') {
            const bool twoDots = i + 1 < n && xpath.at(i + 1) == u'.';
            out += twoDots ? u".."_s : u"."_s;
            i += twoDots ? 2 : 1;
            prev = Prev::Other;
            continue;
        }
        if (c == u':' && i + 1 < n && xpath.at(i + 1) == u':') {
            out += u"::"_s;
            i += 2;
            prev = Prev::Axis;
            continue;
        }
        // "/", "//", "|", "+", "-", "=", "!=", "<", "<=", ">", ">="
        out += c;
        ++i;
        prev = Prev::Operator;
    }
    return out;
}

} // namespace

std::vector<xmlNode *> TXMLCursor::Private::evaluate(const QString &xpath,
                                                     const QString &operation) const
{
    ErrorCollector errors;
    libxml::XPathContextPtr context(xmlXPathNewContext(doc()));
    if (!context)
        throw EXMLCursorError(u"Out of memory"_s);
    context->node = current;
    const QByteArray expression = utf8(rewriteNameSteps(xpath));
    libxml::XPathObjectPtr result(xmlXPathEvalExpression(xmlText(expression), context.get()));
    if (!result)
        throw EXMLCursorError(u"%1 - Invalid XPath expression \"%2\"\r\n%3"_s.arg(
            operation, xpath, errors.hasError() ? errors.firstMessage() : u"Evaluation failed"_s));
    if (result->type != XPATH_NODESET)
        throw EXMLCursorError(
            u"%1 - The XPath expression \"%2\" does not select nodes"_s.arg(operation, xpath));
    std::vector<xmlNode *> nodes;
    if (xmlNodeSet *set = result->nodesetval) {
        nodes.reserve(std::size_t(set->nodeNr));
        for (int k = 0; k < set->nodeNr; ++k)
            // Namespace nodes of a result are copies that die with it.
            if (set->nodeTab[k]->type != XML_NAMESPACE_DECL)
                nodes.push_back(set->nodeTab[k]);
    }
    return nodes;
}

void TXMLCursor::Private::requireElement(const QString &operation) const
{
    if (current->type != XML_ELEMENT_NODE)
        throw EXMLCursorError(
            u"%1 - The current node \"%2\" is not an element"_s.arg(operation, nodeName(current)));
}

void TXMLCursor::Private::setText(xmlNode *node, const QString &value)
{
    const QByteArray text = utf8(value);
    if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) {
        // Children go aside rather than away: other cursors may stand on them.
        while (node->children)
            document->detach(node->children);
        if (!value.isEmpty())
            linkLast(node, xmlNewDocText(doc(), xmlText(text)));
        ++document->generation;
    } else if (isDocumentNode(node)) {
        throw EXMLCursorError(u"The text of the document node cannot be set"_s);
    } else {
        xmlNodeSetContent(node, xmlText(text));
    }
}

void TXMLCursor::Private::setAttribute(const QString &name, const QString &value,
                                       const QString &operation)
{
    requireElement(operation);
    const CheckedName &checked = checkedName(name);
    if (!checked.valid)
        throw EXMLCursorError(u"%1 - Invalid attribute name: \"%2\""_s.arg(operation, name));
    const QByteArray qname = checked.utf8;
    const qsizetype colon = checked.colon;
    const xmlChar *text = scratchUtf8(value);
    // A namespace declaration binds its prefix for the elements made below.
    if (qname == "xmlns" || qname.startsWith("xmlns:")) {
        const QByteArray prefix = qname == "xmlns" ? QByteArray() : qname.mid(6);
        const xmlChar *p = prefix.isEmpty() ? nullptr : xmlText(prefix);
        for (xmlNs *ns = current->nsDef; ns; ns = ns->next) {
            if (xmlStrEqual(ns->prefix, p)) {
                xmlFree(const_cast<xmlChar *>(ns->href));
                ns->href = xmlStrdup(text);
                return;
            }
        }
        xmlNewNs(current, text, p);
        return;
    }
    xmlNs *ns = colon > 0 ? xmlSearchNs(doc(), current, xmlText(qname.left(colon))) : nullptr;
    if (ns)
        xmlSetNsProp(current, ns, xmlText(qname.mid(colon + 1)), text);
    else if (colon >= 0 || !addShortAttribute(doc(), current, xmlText(qname), text))
        xmlSetProp(current, xmlText(qname), text);
    ++document->generation;
}

xmlNode *TXMLCursor::Private::firstOrNewElement(const QString &xpath, const QString &operation)
{
    const auto found = evaluate(xpath, operation);
    if (!found.empty())
        return found.front();
    requireElement(operation);
    xmlNode *element = newElement(doc(), current, xpath, QString(), operation);
    linkLast(current, element);
    ++document->generation;
    return element;
}

// A new element next to the current node, and a cursor on it among its
// siblings; none without a current node or a parent.
XMLCursorPtr TXMLCursor::Private::insertBeside(const QString &name, const QString &text, bool after,
                                               const QString &operation)
{
    if (!current || !current->parent)
        return nullptr;
    xmlNode *parent = current->parent;
    if (isDocumentNode(parent))
        throw EXMLCursorError(
            u"%1 - Only one top level element is allowed in an XML document."_s.arg(operation));
    xmlNode *element = newElement(doc(), parent, name, text, operation);
    if (after)
        linkAfter(current, element);
    else
        linkBefore(current, element);
    ++document->generation;
    return onChild(parent, element);
}

void TXMLCursor::Private::load(XmlDocPtr parsed, bool declaration)
{
    if (document)
        document->replace(std::move(parsed));
    else
        document = std::make_shared<XMLDocumentData>(std::move(parsed));
    document->declaration = declaration;
    if (xmlNode *root = xmlDocGetRootElement(doc()))
        list = NodeList::fixed({root});
    else
        list.reset();
    moveTo(0);
}

const TXMLCursor::Private &TXMLCursor::Private::of(const IXMLCursor &cursor)
{
    // TXMLCursor is the only implementation of the interface.
    return *static_cast<const TXMLCursor &>(cursor).d;
}

TXMLCursor::TXMLCursor()
    : d(std::make_unique<Private>())
{
    InitXMLLibraries();
}

TXMLCursor::~TXMLCursor() = default;

XMLCursorPtr TXMLCursor::AppendChild(const QString &name, const QString &text)
{
    if (!d->document) {
        XmlDocPtr doc = newDocument();
        xmlNode *root = newElement(doc.get(), nullptr, name, text, u"TXMLCursor.AppendChild"_s);
        xmlDocSetRootElement(doc.get(), root);
        d->document = std::make_shared<XMLDocumentData>(std::move(doc));
        xmlNode *docNode = reinterpret_cast<xmlNode *>(d->doc());
        d->list = NodeList::childrenOf(docNode);
        d->moveTo(0);
        auto cursor = Private::derived(d->document, NodeList::childrenOf(docNode));
        cursor->Last();
        return cursor;
    }
    if (!d->current)
        return nullptr;
    d->requireElement(u"TXMLCursor.AppendChild"_s);
    xmlNode *element = newElement(d->doc(), d->current, name, text, u"TXMLCursor.AppendChild"_s);
    linkLast(d->current, element);
    ++d->document->generation;
    return d->onLastChild(d->current, element);
}

void TXMLCursor::AppendXMLCursor(const IXMLCursor *other)
{
    if (!other)
        return;
    const Private &source = Private::of(*other);
    const std::vector<xmlNode *> nodes = source.nodes();
    if (nodes.empty())
        return;
    for (xmlNode *node : nodes)
        if (!isChildKind(node))
            throw EXMLCursorError(
                u"TXMLCursor.AppendXMLCursor - A node \"%1\" cannot be added as a child"_s.arg(
                    nodeName(node)));
    if (!d->document) {
        if (nodes.size() > 1)
            throw EXMLCursorError(
                u"TXMLCursor.AppendXMLCursor - Cannot add XMLCursor to current since it has more than one element."_s);
        XmlDocPtr doc = newDocument();
        xmlNode *copy = xmlDocCopyNode(nodes.front(), doc.get(), 1);
        if (!copy)
            throw EXMLCursorError(u"Out of memory"_s);
        linkLast(reinterpret_cast<xmlNode *>(doc.get()), copy);
        d->document = std::make_shared<XMLDocumentData>(std::move(doc));
        return;
    }
    if (!d->current)
        return;
    d->requireElement(u"TXMLCursor.AppendXMLCursor"_s);
    std::vector<xmlNode *> copies;
    for (xmlNode *node : nodes)
        copies.push_back(xmlDocCopyNode(node, d->doc(), 1));
    for (xmlNode *copy : copies)
        if (copy)
            linkLast(d->current, copy);
    ++d->document->generation;
}

void TXMLCursor::AppendXMLText(IXMLCursor &cursor, std::string_view utf8)
{
    Private &d = const_cast<Private &>(Private::of(cursor));
    if (!d.document) {
        bool declaration = false;
        XmlDocPtr doc = parseXmlBytes(QByteArray::fromRawData(utf8.data(), qsizetype(utf8.size())),
                                      QString(), XmlSource::Own, true, &declaration);
        d.document = std::make_shared<XMLDocumentData>(std::move(doc));
        d.list = NodeList::childrenOf(reinterpret_cast<xmlNode *>(d.doc()));
        d.moveTo(0);
        return;
    }
    if (!d.current)
        return;
    d.requireElement(u"TXMLCursor.AppendXMLText"_s);
    if (utf8.size() > std::size_t(std::numeric_limits<int>::max()))
        throw EXMLCursorError(u"TXMLCursor.AppendXMLText - The text is too long"_s);
    xmlDoc *owner = d.doc();
    // The text is UTF-8 whatever encoding the document was loaded from.
    const xmlChar *encoding = std::exchange(owner->encoding, nullptr);
    ErrorCollector errors;
    xmlNode *nodes = nullptr;
    const xmlParserErrors result =
        xmlParseInNodeContext(d.current, utf8.data(), int(utf8.size()), OwnParseOptions, &nodes);
    owner->encoding = encoding;
    if (result != XML_ERR_OK) {
        xmlFreeNodeList(nodes);
        throw EXMLCursorError(u"TXMLCursor.AppendXMLText - The text does not parse: %1"_s.arg(
            errors.hasError() ? errors.firstMessage() : QString::number(int(result))));
    }
    while (nodes) {
        xmlNode *next = nodes->next;
        linkLast(d.current, nodes);
        nodes = next;
    }
    ++d.document->generation;
}

QString TXMLCursor::ContainerXML() const
{
    if (!d->current)
        return QString();
    if (!d->current->parent)
        return XML();
    return serialize(*d->document, d->current->parent);
}

int TXMLCursor::Count() const
{
    return int(d->nodes().size());
}

void TXMLCursor::Delete()
{
    if (!d->current)
        return;
    xmlNode *removed = d->current;
    d->resolvedPosition();
    if (removed->parent)
        d->document->detach(removed);
    if (d->list) {
        // A selection drops the node too, so that walking and deleting go on
        // with the next node.
        if (!d->list->parent)
            std::erase(d->list->items, removed);
        const auto &items = d->nodes();
        if (d->position >= int(items.size()))
            d->position = int(items.size()) - 1;
        d->current = d->position >= 0 ? items[std::size_t(d->position)] : nullptr;
    } else {
        d->position = -1;
        d->current = nullptr;
        d->eof = true;
    }
}

XMLCursorPtr TXMLCursor::Document() const
{
    if (!d->document)
        return nullptr;
    auto cursor =
        Private::derived(d->document, NodeList::childrenOf(reinterpret_cast<xmlNode *>(d->doc())));
    cursor->First();
    return cursor;
}

bool TXMLCursor::Eof() const
{
    return d->eof || d->position == -1;
}

void TXMLCursor::First()
{
    d->moveTo(0);
}

QString TXMLCursor::NodeName() const
{
    return d->current ? nodeName(d->current) : QString();
}

QString TXMLCursor::GetValue(const QString &xpath) const
{
    if (!d->current)
        return QString();
    const auto nodes = d->evaluate(xpath, u"TXMLCursor.GetValue"_s);
    return nodes.empty() ? QString() : textOf(nodes.front());
}

XMLCursorPtr TXMLCursor::InsertBefore(const QString &name, const QString &text)
{
    if (!d->document)
        return AppendChild(name, text);
    return d->insertBeside(name, text, false, u"TXMLCursor.InsertBefore"_s);
}

XMLCursorPtr TXMLCursor::InsertAfter(const QString &name, const QString &text)
{
    if (!d->document)
        return AppendChild(name, text);
    return d->insertBeside(name, text, true, u"TXMLCursor.InsertAfter"_s);
}

void TXMLCursor::Last()
{
    d->moveTo(Count() - 1);
}

void TXMLCursor::Load(const QString &fileName)
{
    bool declaration = false;
    XmlDocPtr doc = parseXmlFile(fileName, XmlSource::Outside, &declaration);
    d->load(std::move(doc), declaration);
}

void TXMLCursor::LoadXML(const QString &xml)
{
    bool declaration = false;
    XmlDocPtr doc = parseXmlBytes(utf8(xml), QString(), XmlSource::Outside, true, &declaration);
    d->load(std::move(doc), declaration);
}

void TXMLCursor::MoveTo(int index)
{
    d->moveTo(index);
}

void TXMLCursor::Next()
{
    const int count = Count();
    if (!d->list || d->resolvedPosition() >= count - 1) {
        d->eof = true;
        return;
    }
    ++d->position;
    d->current = d->nodes()[std::size_t(d->position)];
}

int TXMLCursor::Position() const
{
    return d->resolvedPosition();
}

void TXMLCursor::ReplaceWithXMLCursor(const IXMLCursor *other)
{
    if (!d->document)
        throw EXMLCursorError(u"TXMLCursor.ReplaceWithXMLCursor - FXMLDOMDocument = nil"_s);
    if (!d->current || !d->current->parent || !other)
        return;
    const Private &source = Private::of(*other);
    const std::vector<xmlNode *> nodes = source.nodes();
    for (xmlNode *node : nodes)
        if (!isChildKind(node))
            throw EXMLCursorError(
                u"TXMLCursor.ReplaceWithXMLCursor - A node \"%1\" cannot be added as a child"_s.arg(
                    nodeName(node)));
    xmlNode *parent = d->current->parent;
    std::vector<xmlNode *> copies;
    for (xmlNode *node : nodes)
        copies.push_back(xmlDocCopyNode(node, d->doc(), 1));
    for (xmlNode *copy : copies)
        if (copy)
            linkBefore(d->current, copy);
    d->document->detach(d->current);
    d->list = NodeList::childrenOf(parent);
    d->moveTo(0);
}

void TXMLCursor::Save(const QString &fileName) const
{
    if (!d->document)
        return;
    const QFileInfo info(fileName);
    if (!QDir().mkpath(info.absolutePath()))
        throw EXMLCursorError(
            u"TXMLCursor.Save - Cannot create the folder \"%1\""_s.arg(info.absolutePath()));
    xmlDoc *doc = d->doc();
    const char *encoding = doc->encoding ? reinterpret_cast<const char *>(doc->encoding) : "UTF-8";
    QSaveFile out(fileName);
    auto cannotWrite = [&] {
        return EXMLCursorError(
            u"TXMLCursor.Save - Cannot write \"%1\": %2"_s.arg(fileName, out.errorString()));
    };
    if (!out.open(QIODevice::WriteOnly))
        throw cannotWrite();
    const bool utf8Document = xmlParseCharEncoding(encoding) == XML_CHAR_ENCODING_UTF8;
    if (utf8Document) {
        // The tree is UTF-8 already: written straight to the file, without a
        // converter or a copy of the whole text in memory. A document that
        // names no encoding is written as one that names UTF-8, which also
        // keeps its characters beyond ASCII as they are.
        const bool named = doc->encoding != nullptr;
        if (!named)
            doc->encoding = xmlStrdup(BAD_CAST encoding);
        auto write = [](void *context, const char *buffer, int len) -> int {
            return static_cast<QSaveFile *>(context)->write(buffer, len) == len ? len : -1;
        };
        auto close = [](void *) -> int { return 0; };
        libxml::XmlSaveCtxtPtr save(xmlSaveToIO(write, close, &out, nullptr, XML_SAVE_AS_XML));
        const bool created = save != nullptr;
        const bool written = created && xmlSaveDoc(save.get(), doc) >= 0;
        const bool closed = created && xmlSaveClose(save.release()) >= 0;
        if (!named) {
            xmlFree(const_cast<xmlChar *>(doc->encoding));
            doc->encoding = nullptr;
        }
        if (!created)
            throw EXMLCursorError(u"Out of memory"_s);
        if (!written || !closed || !out.commit())
            throw cannotWrite();
        return;
    }
    xmlChar *memory = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &memory, &size, encoding);
    XmlCharPtr owned(memory);
    if (!memory)
        throw EXMLCursorError(
            u"TXMLCursor.Save - The document cannot be written in the encoding %1"_s.arg(
                QString::fromUtf8(encoding)));
    if (out.write(reinterpret_cast<const char *>(memory), size) != size || !out.commit())
        throw cannotWrite();
}

XMLCursorPtr TXMLCursor::Select(const QString &xpath) const
{
    if (!d->current)
        return std::make_unique<TXMLCursor>();
    std::unique_ptr<TXMLCursor> cursor;
    if (xpath == u"*"_s)
        cursor = Private::derived(d->document, NodeList::childrenOf(d->current));
    else
        cursor = Private::derived(d->document,
                                  NodeList::fixed(d->evaluate(xpath, u"TXMLCursor.Select"_s)));
    cursor->First();
    return cursor;
}

void TXMLCursor::SetAttribute(const QString &name, const QString &value)
{
    if (!d->current)
        return;
    d->setAttribute(name, value, u"TXMLCursor.SetAttribute"_s);
}

void TXMLCursor::SetValue(const QString &xpath, const QString &value)
{
    if (!d->current)
        return;
    if (xpath.startsWith(u'@')) {
        d->setAttribute(xpath.mid(1), value, u"TXMLCursor.SetValue"_s);
        return;
    }
    d->setText(d->firstOrNewElement(xpath, u"TXMLCursor.SetValue"_s), value);
}

void TXMLCursor::SetCDataValue(const QString &xpath, const QString &value)
{
    if (!d->current)
        return;
    xmlNode *node = d->firstOrNewElement(xpath, u"TXMLCursor.SetCDataValue"_s);
    if (node->children) {
        d->setText(node->children, value);
        return;
    }
    const QByteArray text = utf8(value);
    linkLast(node, xmlNewCDataBlock(d->doc(), xmlText(text), int(text.size())));
    ++d->document->generation;
}

QString TXMLCursor::XML() const
{
    if (!d->current)
        return QString();
    if (d->current->parent && d->current->parent->parent)
        return nodeXml(d->current);
    return documentXml(*d->document);
}

XMLDocumentRef TXMLCursor::XMLDOMDocument() const
{
    return d->document;
}

XMLNodeRef TXMLCursor::CurrentNode() const
{
    return d->current ? XMLNodeRef(d->document, d->current) : XMLNodeRef();
}

XMLNodeRef TXMLCursor::ElementContainer() const
{
    if (!d->current || !d->current->parent)
        return XMLNodeRef();
    return XMLNodeRef(d->document, d->current->parent);
}
