#include "record/XmlFormat.h"

#include "platform/LibXml.h"

using namespace Qt::StringLiterals;

namespace xmlformat {

namespace {

// The text's document without the blanks between elements; null, with the
// parser's reason in error, when it is not well-formed.
libxml::XmlDocPtr parsed(const QString &xml, QString *error)
{
    const QByteArray utf8 = xml.toUtf8();
    libxml::XmlDocPtr doc(xmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
                                        libxml::OutsideParseOptions | XML_PARSE_NOBLANKS));
    if (!doc && error) {
        const xmlError *last = xmlGetLastError();
        *error = last && last->message ? QString::fromUtf8(last->message).trimmed()
                                       : u"The text is not XML."_s;
    }
    if (doc && !xmlDocGetRootElement(doc.get())) {
        if (error)
            *error = u"The text is not XML."_s;
        doc.reset();
    }
    return doc;
}

QByteArray dumped(xmlDoc *doc, bool indent)
{
    xmlChar *memory = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &memory, &size, "UTF-8", indent ? 1 : 0);
    const libxml::XmlCharPtr owned(memory);
    return memory ? QByteArray(reinterpret_cast<const char *>(memory), size) : QByteArray();
}

// Every element under node (and node itself) out of its namespace, and the
// declarations gone.
void dropNamespaces(xmlNode *node)
{
    for (xmlNode *n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        xmlSetNs(n, nullptr);
        if (n->nsDef) {
            xmlFreeNsList(n->nsDef);
            n->nsDef = nullptr;
        }
        for (xmlAttr *a = n->properties; a; a = a->next)
            a->ns = nullptr;
        dropNamespaces(n->children);
    }
}

} // namespace

QString Indented(const QString &xml, QString *error)
{
    const libxml::XmlDocPtr doc = parsed(xml, error);
    return doc ? QString::fromUtf8(dumped(doc.get(), true)) : QString();
}

QByteArray Compact(const QString &xml, QString *error)
{
    const libxml::XmlDocPtr doc = parsed(xml, error);
    return doc ? dumped(doc.get(), false) : QByteArray();
}

QByteArray CompactUnderRoot(const QString &xml, const QString &rootName, QString *error)
{
    const libxml::XmlDocPtr doc = parsed(xml, error);
    if (!doc)
        return {};
    xmlNode *root = xmlDocGetRootElement(doc.get());
    xmlNodeSetName(root, libxml::xmlText(rootName.toUtf8()));
    // Attributes of the old root (schema locations) belong to its namespace.
    while (root->properties)
        xmlRemoveProp(root->properties);
    dropNamespaces(root);
    return dumped(doc.get(), false);
}

} // namespace xmlformat
