#pragma once

// Private parts of the XML cursor and the XSLT processor, shared by their
// source files only. libxml2 and libxslt types stay here.

#include "record/mirtXMLCursor.h"

#include "platform/LibXml.h"

#include <libxml/xmlerror.h>

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>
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
// rules) and their entities, but get no network either.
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
