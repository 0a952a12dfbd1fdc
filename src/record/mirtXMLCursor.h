#pragma once

// The one small object model through which the program builds, reads and
// transforms XML: a cursor over a list of nodes of a document, and an XSLT
// processor that follows a style sheet's imports and includes.
//
// Paths given to Select, GetValue and SetValue are XPath 1.0 with one
// difference that the callers rely on: an unprefixed element name matches by
// local name, so "record" finds a MARCXML record in its default namespace; a
// prefixed name ("marc:record") matches the element's qualified name.

#include "platform/MessageError.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Every failure of the cursor and the processor; the message is the text the
// caller shows.
class EXMLCursorError : public EMessageError
{
public:
    using EMessageError::EMessageError;
};

// Sets up the XML and XSLT libraries, once per program; the program calls it
// at start on the main thread. Cursors and processors call it too, so that a
// forgotten call costs nothing but a check.
void InitXMLLibraries();

// The document behind a cursor (private). Cursors that share a document share
// this object; it lives while any of them or any handle below holds it.
struct XMLDocumentData;
using XMLDocumentRef = std::shared_ptr<XMLDocumentData>;

// A node of a cursor's document: identity only (two handles on the same node
// compare equal); it keeps the document alive.
class XMLNodeRef
{
public:
    XMLNodeRef() = default;
    bool isNull() const { return m_node == nullptr; }
    bool operator==(const XMLNodeRef &other) const { return m_node == other.m_node; }

private:
    friend class TXMLCursor;
    XMLNodeRef(XMLDocumentRef document, void *node)
        : m_document(std::move(document))
        , m_node(node)
    {}
    XMLDocumentRef m_document;
    void *m_node = nullptr;
};

class IXMLCursor;
using XMLCursorPtr = std::unique_ptr<IXMLCursor>;

// A cursor: a document, a list of its nodes and a position in the list. A
// cursor returned by an operation is new, shares the document and belongs to
// the caller; "none" is a null pointer. Errors are thrown as EXMLCursorError.
// A cursor and the cursors derived from it are used by one thread at a time.
class IXMLCursor
{
public:
    virtual ~IXMLCursor() = default;

    virtual XMLCursorPtr AppendChild(const QString &name, const QString &text) = 0;
    virtual void AppendXMLCursor(const IXMLCursor *other) = 0;
    virtual QString ContainerXML() const = 0;
    virtual int Count() const = 0;
    virtual void Delete() = 0;
    virtual XMLCursorPtr Document() const = 0;
    // EOF of the interface (the C library owns that name as a macro).
    virtual bool Eof() const = 0;
    virtual void First() = 0;
    virtual QString NodeName() const = 0;
    virtual QString GetValue(const QString &xpath) const = 0;
    virtual XMLCursorPtr InsertBefore(const QString &name, const QString &text) = 0;
    virtual XMLCursorPtr InsertAfter(const QString &name, const QString &text) = 0;
    virtual void Last() = 0;
    virtual void Load(const QString &fileName) = 0;
    virtual void LoadXML(const QString &xml) = 0;
    virtual void MoveTo(int index) = 0;
    virtual void Next() = 0;
    virtual int Position() const = 0;
    virtual void ReplaceWithXMLCursor(const IXMLCursor *other) = 0;
    virtual void Save(const QString &fileName) const = 0;
    virtual XMLCursorPtr Select(const QString &xpath) const = 0;
    virtual void SetAttribute(const QString &name, const QString &value) = 0;
    virtual void SetValue(const QString &xpath, const QString &value) = 0;
    virtual void SetCDataValue(const QString &xpath, const QString &value) = 0;
    virtual QString XML() const = 0;
    virtual XMLDocumentRef XMLDOMDocument() const = 0;
    virtual XMLNodeRef CurrentNode() const = 0;
    // The current node's text as the document holds it. GetValue trims white
    // space at the ends of an element's text, which a fixed-length field (a
    // leader, an 008 that begins with blanks) cannot lose.
    virtual QString Text() const = 0;
    // The indexed property Values: reading is GetValue, writing SetValue.
    QString Values(const QString &xpath) const { return GetValue(xpath); }
    void Values(const QString &xpath, const QString &value) { SetValue(xpath, value); }
};

class TXMLCursor final : public IXMLCursor
{
public:
    TXMLCursor();
    ~TXMLCursor() override;
    TXMLCursor(const TXMLCursor &) = delete;
    TXMLCursor &operator=(const TXMLCursor &) = delete;

    XMLCursorPtr AppendChild(const QString &name, const QString &text) override;
    void AppendXMLCursor(const IXMLCursor *other) override;
    QString ContainerXML() const override;
    int Count() const override;
    void Delete() override;
    XMLCursorPtr Document() const override;
    bool Eof() const override;
    void First() override;
    QString NodeName() const override;
    QString GetValue(const QString &xpath) const override;
    XMLCursorPtr InsertBefore(const QString &name, const QString &text) override;
    XMLCursorPtr InsertAfter(const QString &name, const QString &text) override;
    void Last() override;
    void Load(const QString &fileName) override;
    void LoadXML(const QString &xml) override;
    void MoveTo(int index) override;
    void Next() override;
    int Position() const override;
    void ReplaceWithXMLCursor(const IXMLCursor *other) override;
    void Save(const QString &fileName) const override;
    XMLCursorPtr Select(const QString &xpath) const override;
    void SetAttribute(const QString &name, const QString &value) override;
    void SetValue(const QString &xpath, const QString &value) override;
    void SetCDataValue(const QString &xpath, const QString &value) override;
    QString XML() const override;
    XMLDocumentRef XMLDOMDocument() const override;
    XMLNodeRef CurrentNode() const override;
    QString Text() const override;

    // The parent of the current node; null without a current node.
    XMLNodeRef ElementContainer() const;

    // Parses text, XML elements in UTF-8 that one of the program's writers
    // made, in the context of the element the cursor stands on (the
    // namespaces in force there) and appends them as its last children: the
    // one parse that turns such text into nodes. On a cursor without a
    // document the text, one element, becomes the document's element, as
    // AppendChild makes one; on a cursor on no node nothing happens. Throws
    // EXMLCursorError when the text does not parse or the cursor stands on a
    // node that is not an element.
    static void AppendXMLText(IXMLCursor &cursor, std::string_view utf8);

    struct Private;

private:
    std::unique_ptr<Private> d;
};

class IXSLProc
{
public:
    virtual ~IXSLProc() = default;
    virtual bool IsUpToDate() const = 0;
    virtual void Load(const QString &fileName) = 0;
    virtual QString Process(const IXMLCursor &cursor) = 0;
};

// An XSLT processor: loaded once with a style sheet, then transforms any
// number of documents. Style sheets run without the right to write files,
// create folders or use the network.
class TXSLProc final : public IXSLProc
{
public:
    TXSLProc();
    ~TXSLProc() override;
    TXSLProc(const TXSLProc &) = delete;
    TXSLProc &operator=(const TXSLProc &) = delete;

    // True while every file read for the style sheet keeps the modification
    // time it had when it was read.
    bool IsUpToDate() const override;
    void Load(const QString &fileName) override;
    // The transformation's output, decoded from the style sheet's output
    // encoding.
    QString Process(const IXMLCursor &cursor) override;

    // The style sheet and every file it imports or includes, in the order
    // met, with the modification times read.
    const std::vector<std::pair<QString, QDateTime>> &Files() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
