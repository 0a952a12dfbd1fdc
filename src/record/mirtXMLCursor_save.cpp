// Serialization of the XML cursor: a node's or the document's XML text, and
// the document saved to a file.

#include "record/mirtXMLCursor.h"

#include "platform/PlainFile.h"
#include "record/mirtXMLCursor_p.h"

#include <libxml/xmlsave.h>

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace mirtxml {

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

} // namespace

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

QString serialize(const XMLDocumentData &data, xmlNode *node)
{
    if (isDocumentNode(node))
        return documentXml(data);
    return nodeXml(node);
}

} // namespace

} // namespace mirtxml

using namespace mirtxml;

QString TXMLCursor::ContainerXML() const
{
    if (!d->current)
        return QString();
    if (!d->current->parent)
        return XML();
    return serialize(*d->document, d->current->parent);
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
    plainfile::SaveFile out(fileName);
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
            return static_cast<plainfile::SaveFile *>(context)->write(buffer, len) == len ? len
                                                                                          : -1;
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

QString TXMLCursor::XML() const
{
    if (!d->current)
        return QString();
    if (d->current->parent && d->current->parent->parent)
        return nodeXml(d->current);
    return documentXml(*d->document);
}
