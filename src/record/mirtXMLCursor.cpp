// The XML cursor: documents built, walked and changed node by node.
// Parsing, path lookup and serialization are in mirtXMLCursor_parse.cpp,
// mirtXMLCursor_path.cpp and mirtXMLCursor_save.cpp.

#include "record/mirtXMLCursor.h"

#include "record/mirtXMLCursor_p.h"

#include <QHash>

#include <limits>
#include <string>

using namespace Qt::StringLiterals;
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

QString TXMLCursor::Text() const
{
    if (!d->current)
        return QString();
    XmlCharPtr content(xmlNodeGetContent(d->current));
    return fromXml(content.get());
}
