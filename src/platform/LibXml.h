#pragma once

// libxml2 for this project's sources only; no public header includes it.
// Owners of its handles, the one rule of which characters XML 1.0 can carry,
// escaping as libxml2 itself writes text and attribute values, and the parse
// options of XML from outside.

#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>

namespace libxml {

// Frees each kind of handle the way libxml2 asks; one owner type per kind.
struct Deleter
{
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
    // A document the parser made for itself and never handed out (a SAX
    // parse that met an entity declaration builds one) goes with it.
    void operator()(xmlParserCtxt *ctxt) const
    {
        if (ctxt->myDoc)
            xmlFreeDoc(ctxt->myDoc);
        xmlFreeParserCtxt(ctxt);
    }
    void operator()(xmlBuffer *buffer) const { xmlBufferFree(buffer); }
    // Text that libxml2 allocated for the caller.
    void operator()(xmlChar *text) const { xmlFree(text); }
    // Closing also flushes: a caller that wants to know whether that worked
    // releases the handle and closes it itself.
    void operator()(xmlSaveCtxt *save) const { xmlSaveClose(save); }
    void operator()(xmlXPathContext *ctxt) const { xmlXPathFreeContext(ctxt); }
    void operator()(xmlXPathObject *object) const { xmlXPathFreeObject(object); }
    void operator()(xmlOutputBuffer *output) const { xmlOutputBufferClose(output); }
};

using XmlDocPtr = std::unique_ptr<xmlDoc, Deleter>;
using XmlParserCtxtPtr = std::unique_ptr<xmlParserCtxt, Deleter>;
using XmlBufferPtr = std::unique_ptr<xmlBuffer, Deleter>;
using XmlCharPtr = std::unique_ptr<xmlChar, Deleter>;
using XmlSaveCtxtPtr = std::unique_ptr<xmlSaveCtxt, Deleter>;
using XPathContextPtr = std::unique_ptr<xmlXPathContext, Deleter>;
using XPathObjectPtr = std::unique_ptr<xmlXPathObject, Deleter>;
using XmlOutputBufferPtr = std::unique_ptr<xmlOutputBuffer, Deleter>;

// XML from outside is read without the network; entities are not
// substituted and no DTD is loaded (libxml2's defaults, never switched on).
constexpr int OutsideParseOptions = XML_PARSE_NONET;

inline const xmlChar *xmlText(const QByteArray &utf8)
{
    return reinterpret_cast<const xmlChar *>(utf8.constData());
}

inline QString fromXml(const xmlChar *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

// Whether the document's own DTD declares entities. Outside XML that does is
// refused: its references would expand, without bound, whenever their text
// is read.
inline bool declaresEntities(const xmlDoc *doc)
{
    const xmlDtd *dtd = doc ? doc->intSubset : nullptr;
    const auto holds = [](void *table) {
        return table && xmlHashSize(static_cast<xmlHashTable *>(table)) > 0;
    };
    return dtd && (holds(dtd->entities) || holds(dtd->pentities));
}

// Whether XML 1.0 can carry the character: TAB, LF, CR and everything from
// U+0020 on, but the surrogates, U+FFFE and U+FFFF.
constexpr bool isXmlChar(char32_t c)
{
    return (c >= 0x20 && c <= 0xD7FF) || c == 0x09 || c == 0x0A || c == 0x0D ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The reference libxml2 writes for an ASCII character in element text, or in
// an attribute value; empty where the character stands as it is. CR is a
// reference everywhere, and LF and TAB in values, because a parser would
// turn them into LF or a blank.
constexpr std::string_view referenceOf(char32_t c, bool attribute)
{
    switch (c) {
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    case '\r':
        return "&#13;";
    case '"':
        return attribute ? "&quot;" : "";
    case '\n':
        return attribute ? "&#10;" : "";
    case '\t':
        return attribute ? "&#9;" : "";
    default:
        return "";
    }
}

// Passes text (UTF-8 or UTF-16 code units) to put(const Char *, size_t) a
// run at a time, and each character that needs it as putReference(view) of
// its reference. Nothing else of the text is looked at.
template <class Char, class Put, class PutReference>
void putEscaped(const Char *text, std::size_t size, bool attribute, Put &&put,
                PutReference &&putReference)
{
    const Char *run = text;
    const Char *const end = text + size;
    for (const Char *p = text; p != end; ++p) {
        // Every character with a reference is below '?'.
        if (static_cast<char32_t>(*p) >= u'?')
            continue;
        const std::string_view reference = referenceOf(static_cast<char32_t>(*p), attribute);
        if (reference.empty())
            continue;
        put(run, std::size_t(p - run));
        putReference(reference);
        run = p + 1;
    }
    put(run, std::size_t(end - run));
}

} // namespace libxml
