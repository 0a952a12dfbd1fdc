#pragma once

// Private parts of the XML cursor and the XSLT processor, shared by their
// source files and the record model's other XML reader (MarcXmlReader).
// libxml2 and libxslt types stay here.

#include "record/mirtXMLCursor.h"

#include "platform/LibXml.h"

#include <libxml/xmlerror.h>

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirtxml {

using libxml::declaresEntities;
using libxml::fromXml;
using libxml::XmlBufferPtr;
using libxml::XmlCharPtr;
using libxml::XmlDocPtr;
using libxml::XmlParserCtxtPtr;
using libxml::xmlText;

// Collects the errors that libxml2 reports on this thread while it lives (the
// handler is per thread), instead of letting them go to stderr.
class ErrorCollector
{
public:
    ErrorCollector();
    ~ErrorCollector();
    ErrorCollector(const ErrorCollector &) = delete;
    ErrorCollector &operator=(const ErrorCollector &) = delete;

    bool hasError() const { return m_hasError; }
    // The first fatal error reported, else the first error (not warning).
    const xmlError &first() const { return m_first; }
    QString firstMessage() const;
    // Every message reported, one a line.
    QString allMessages() const;

private:
    static void onStructuredError(void *self, xmlError *error);
    void record(const xmlError *error);

    xmlStructuredErrorFunc m_previousHandler;
    void *m_previousContext;
    bool m_hasError = false;
    bool m_hasFatal = false;
    xmlError m_first{};
    QByteArray m_firstMessage;
    QByteArray m_firstFile;
    QStringList m_messages;
};

// Outside XML is parsed without network, entity substitution or DTD loading,
// is refused when it declares entities, and loses its whitespace-only text
// nodes (outside xml:space="preserve").
// Style sheets keep their white space (the XSLT engine strips it by its own
// rules) and their own entities, but get no network, no outside DTD, and are
// refused when they declare an entity whose text is a file or an address.
// Text that the program's own writers made is read as it stands, its short
// texts kept in their nodes and long ones not cut.
enum class XmlSource { Outside, StyleSheet, Own };
constexpr int OwnParseOptions = libxml::OutsideParseOptions | XML_PARSE_COMPACT | XML_PARSE_HUGE;

// Parses bytes; throws EXMLCursorError with the load error text when they are
// not well formed. forceUtf8 ignores the encoding the declaration names.
// declaration, when given, tells whether the text began with an XML declaration.
XmlDocPtr parseXmlBytes(const QByteArray &bytes, const QString &url, XmlSource source,
                        bool forceUtf8, bool *declaration = nullptr);
// Reads and parses a file as it goes (any size); a file that cannot be read
// throws in the same form.
XmlDocPtr parseXmlFile(const QString &fileName, XmlSource source, bool *declaration = nullptr);
// The load error text: code, line, column, URL, the line's source (a readable
// piece of it around the column) and the reason. url names the source when
// the error does not (an error in reading it).
QString loadErrorText(const xmlError &error, QIODevice &source, const QString &url);
// The load error text of a parse that failed: its first error, or that the
// document could not be parsed when the parser reported none.
QString parseErrorText(const ErrorCollector &errors, QIODevice &source, const QString &url);
// The load error text of a failure that has no place in the text: a source
// that cannot be read, outside XML that declares entities.
QString unplacedErrorText(const QString &url, const QString &reason);
// The reason for refusing outside XML that declares entities.
QString entitiesRefused();

} // namespace mirtxml

struct XMLDocumentData
{
    explicit XMLDocumentData(mirtxml::XmlDocPtr document)
        : doc(std::move(document))
    {}
    ~XMLDocumentData();
    XMLDocumentData(const XMLDocumentData &) = delete;
    XMLDocumentData &operator=(const XMLDocumentData &) = delete;

    // Replaces the document; the old one lives on for cursors still on its nodes.
    void replace(mirtxml::XmlDocPtr document);
    // Unlinks a node from its parent and keeps it until the document goes.
    void detach(xmlNode *node);

    mirtxml::XmlDocPtr doc;
    std::vector<xmlNode *> detached;
    std::vector<mirtxml::XmlDocPtr> retired;
    // The loaded text began with an XML declaration (written back by XML()).
    bool declaration = false;
    // Bumped by every change of the tree; lists of children cache against it.
    std::uint64_t generation = 0;
};

namespace mirtxml {

inline bool isDocumentNode(const xmlNode *node)
{
    return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

inline QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// One node as XML text, UTF-8, no declaration (mirtXMLCursor_save.cpp).
QString nodeXml(xmlNode *node);

// The XSLT engine's part of InitXMLLibraries (mirtXMLCursor_xslt.cpp).
void setUpXslt();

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

} // namespace mirtxml

struct TXMLCursor::Private
{
    XMLDocumentRef document;
    std::optional<mirtxml::NodeList> list;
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
            throw EXMLCursorError(QStringLiteral("TXMLCursor.MoveTo - Index out of range: %1/%2")
                                      .arg(index)
                                      .arg(items.size()));
        position = index;
        eof = false;
        current = items[std::size_t(index)];
    }

    static std::unique_ptr<TXMLCursor> derived(const XMLDocumentRef &document,
                                               mirtxml::NodeList list)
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
        auto cursor = derived(document, mirtxml::NodeList::childrenOf(parent));
        cursor->d->current = child;
        cursor->d->eof = false;
        cursor->d->position = Unresolved;
        return cursor;
    }

    // A cursor on the children of parent, positioned on child.
    std::unique_ptr<TXMLCursor> onChild(xmlNode *parent, xmlNode *child) const
    {
        auto cursor = derived(document, mirtxml::NodeList::childrenOf(parent));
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
    void load(mirtxml::XmlDocPtr parsed, bool declaration);
    XMLCursorPtr insertBeside(const QString &name, const QString &text, bool after,
                              const QString &operation);

    static const Private &of(const IXMLCursor &cursor);
};
