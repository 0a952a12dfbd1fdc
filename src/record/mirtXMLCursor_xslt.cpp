// The XSLT processor of the XML cursor module, and the XSLT engine's part of
// the one-time set-up of the XML libraries.

#include "record/mirtXMLCursor.h"

#include "record/mirtXMLCursor_p.h"

#include "platform/FileTime.h"
#include "platform/FreedMemory.h"
#include "platform/XmlLimits.h"

#include <libexslt/exslt.h>
#include <libxml/encoding.h>
#include <libxslt/documents.h>
#include <libxslt/extensions.h>
#include <libxslt/extra.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cstdarg>
#include <cstdio>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace mirtxml;

namespace {

struct StylesheetDeleter
{
    void operator()(xsltStylesheet *style) const { xsltFreeStylesheet(style); }
};
using StylesheetPtr = std::unique_ptr<xsltStylesheet, StylesheetDeleter>;

struct TransformContextDeleter
{
    void operator()(xsltTransformContext *ctxt) const { xsltFreeTransformContext(ctxt); }
};

// The namespace of the node-set function of the engine the style sheets were
// written for.
constexpr const char *kMsxslNamespace = "urn:schemas-microsoft-com:xslt";

xsltSecurityPrefs *securityPrefs = nullptr;
xsltDocLoaderFunc defaultLoader = nullptr;

// Documents that a style sheet reads with document() are outside XML; style
// sheets themselves keep libxslt's options. Neither may use the network. A
// document that declares entities stops the transformation, as it is refused
// by the cursor.
xmlDoc *safeLoader(const xmlChar *uri, xmlDict *dict, int options, void *ctxt, xsltLoadType type)
{
    options |= XML_PARSE_NONET;
    if (type == XSLT_LOAD_DOCUMENT)
        options &= ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_XINCLUDE);
    xmlDoc *doc = defaultLoader(uri, dict, options, ctxt, type);
    if (doc && type == XSLT_LOAD_DOCUMENT && declaresEntities(doc)) {
        xmlFreeDoc(doc);
        auto *transform = static_cast<xsltTransformContext *>(ctxt);
        xsltTransformError(transform, nullptr, nullptr,
                           "document() : %s declares entities, which XML from outside may not\n",
                           reinterpret_cast<const char *>(uri));
        transform->state = XSLT_STATE_STOPPED;
        return nullptr;
    }
    return doc;
}

// libxslt reports through one process-wide function; it writes into the
// collector of the calling thread, when one is active.
thread_local QByteArray *threadXsltMessages = nullptr;

void collectXsltMessage(void *, const char *format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (threadXsltMessages)
        threadXsltMessages->append(buffer);
    else
        std::fputs(buffer, stderr);
}

// Collects what libxslt and libxml2 report on this thread while it lives.
class XsltMessages
{
public:
    XsltMessages()
        : m_previous(threadXsltMessages)
    {
        threadXsltMessages = &m_text;
    }
    ~XsltMessages() { threadXsltMessages = m_previous; }
    XsltMessages(const XsltMessages &) = delete;
    XsltMessages &operator=(const XsltMessages &) = delete;

    QString text() const
    {
        QStringList lines;
        for (const QByteArray &line : m_text.split('\n'))
            if (!line.trimmed().isEmpty())
                lines.append(QString::fromUtf8(line.trimmed()));
        const QString parserMessages = m_parser.allMessages();
        if (!parserMessages.isEmpty())
            lines.append(parserMessages);
        return lines.join(u"\r\n"_s);
    }

private:
    QByteArray m_text;
    QByteArray *m_previous;
    ErrorCollector m_parser;
};

QString readFailure(const QString &detail)
{
    return detail.isEmpty() ? u"The transformation failed."_s : detail;
}

// Decodes the bytes libxslt wrote in the style sheet's output encoding.
QString decodeOutput(const QByteArray &bytes, const xmlChar *encoding)
{
    if (!encoding || xmlStrcasecmp(encoding, BAD_CAST "UTF-8") == 0)
        return QString::fromUtf8(bytes);
    xmlCharEncodingHandler *handler =
        xmlFindCharEncodingHandler(reinterpret_cast<const char *>(encoding));
    if (!handler)
        throw EXMLCursorError(u"Unknown output encoding %1"_s.arg(fromXml(encoding)));
    XmlBufferPtr in(xmlBufferCreate());
    XmlBufferPtr out(xmlBufferCreate());
    xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar *>(bytes.constData()), int(bytes.size()));
    const int converted = xmlCharEncInFunc(handler, out.get(), in.get());
    xmlCharEncCloseFunc(handler);
    if (converted < 0)
        throw EXMLCursorError(u"The output cannot be decoded from %1"_s.arg(fromXml(encoding)));
    return QString::fromUtf8(reinterpret_cast<const char *>(xmlBufferContent(out.get())),
                             xmlBufferLength(out.get()));
}

// libxml2 adds a content-type META element to the head of HTML output; the
// callers' output never held one. The line it stands on goes with it.
void removeContentTypeMeta(QString &text)
{
    static const QRegularExpression meta(
        u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=[^\"]*\">(\r?\n)?"_s,
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = meta.match(text);
    if (match.hasMatch())
        text.remove(match.capturedStart(), match.capturedLength());
}

QDateTime modificationTime(const QString &fileName)
{
    return fileModificationTime(fileName);
}

// An import or include names its file relative to the style sheet that holds it.
QString resolveHref(const QString &containingFile, const QString &href)
{
    if (href.startsWith(u'/'))
        return href;
    if (href.toUpper().startsWith(u"HTTP"_s))
        throw EXMLCursorError(u"Style sheets are not read from the network: %1"_s.arg(href));
    const QUrl base = QUrl::fromLocalFile(QFileInfo(containingFile).absoluteFilePath());
    const QUrl resolved = base.resolved(QUrl(href));
    if (!resolved.isLocalFile())
        throw EXMLCursorError(u"Style sheets are read from local files only: %1"_s.arg(href));
    return resolved.toLocalFile();
}

// Whether the document holds text of blanks only (or none) inside an
// element: what a style sheet's xsl:strip-space takes out of its input.
bool hasBlankText(const xmlDoc *doc)
{
    const xmlNode *top = reinterpret_cast<const xmlNode *>(doc);
    const xmlNode *node = top->children;
    while (node) {
        if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && node->parent &&
            node->parent->type == XML_ELEMENT_NODE && xmlIsBlankNode(const_cast<xmlNode *>(node)))
            return true;
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node && !node->next)
            node = node->parent == top ? nullptr : node->parent;
        if (node)
            node = node->next;
    }
    return false;
}

bool isImportOrInclude(const xmlNode *node)
{
    return node->type == XML_ELEMENT_NODE && node->ns &&
           xmlStrEqual(node->ns->href, XSLT_NAMESPACE) &&
           (xmlStrEqual(node->name, BAD_CAST "import") ||
            xmlStrEqual(node->name, BAD_CAST "include"));
}

} // namespace

void mirtxml::setUpXslt()
{
    xsltRegisterExtModuleFunction(BAD_CAST "node-set", BAD_CAST kMsxslNamespace,
                                  xsltFunctionNodeSet);
    xsltSetGenericErrorFunc(nullptr, collectXsltMessage);
    defaultLoader = xsltDocDefaultLoader;
    xsltSetLoaderFunc(safeLoader);
    // Lives as long as the program.
    securityPrefs = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(securityPrefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(securityPrefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(securityPrefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(securityPrefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltSetDefaultSecurityPrefs(securityPrefs);
}

struct TXSLProc::Private
{
    QString fileName;
    std::vector<std::pair<QString, QDateTime>> files;
    StylesheetPtr style;
    // The style sheet, or one it imports, strips white space from its input.
    bool stripsSpace = false;

    XmlDocPtr readStyleSheet(const QString &file)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw EXMLCursorError(u"Cannot read \"%1\": %2"_s.arg(file, in.errorString()));
        // Refused before it is read; a pipe is read no further than the limit.
        if (in.size() > xmllimits::StyleSheetBytes)
            throw EXMLCursorError(xmllimits::TooLarge(file, u"a style sheet"_s, in.size(),
                                                      xmllimits::StyleSheetBytes));
        const QByteArray bytes = xmllimits::ReadUpTo(in, xmllimits::StyleSheetBytes);
        if (bytes.size() > xmllimits::StyleSheetBytes)
            throw EXMLCursorError(
                xmllimits::TooLarge(file, u"a style sheet"_s, -1, xmllimits::StyleSheetBytes));
        if (bytes.trimmed().isEmpty())
            throw EXMLCursorError(u"XSL document is empty."_s);
        XmlDocPtr doc = parseXmlBytes(bytes, file, XmlSource::StyleSheet, false);
        if (!xmlDocGetRootElement(doc.get()))
            throw EXMLCursorError(u"XSL document is empty."_s);
        files.emplace_back(file, modificationTime(file));
        return doc;
    }

    void processImports(xmlDoc *doc, const QString &containingFile, QStringList &chain)
    {
        for (xmlNode *child = xmlDocGetRootElement(doc)->children; child; child = child->next) {
            if (!isImportOrInclude(child))
                continue;
            QString resolved;
            try {
                xmlAttr *href = xmlHasProp(child, BAD_CAST "href");
                if (!href)
                    throw EXMLCursorError(u"href attribute missing on xsl:import/xsl:include"_s);
                XmlCharPtr value(xmlNodeGetContent(reinterpret_cast<xmlNode *>(href)));
                const QString text = fromXml(value.get());
                if (text.isEmpty())
                    throw EXMLCursorError(u"href attribute empty on xsl:import / xsl:include"_s);
                resolved = text;
                resolved = resolveHref(containingFile, text);
                XmlDocPtr imported = readStyleSheet(resolved);
                // A file that imports itself again is left to the compiler to report.
                if (!chain.contains(resolved)) {
                    chain.append(resolved);
                    processImports(imported.get(), resolved, chain);
                    chain.removeLast();
                }
            } catch (const EXMLCursorError &e) {
                throw EXMLCursorError(
                    u"TXSLProc.Load.ProcessImports - XSL processing - %1\r\n%2"_s.arg(resolved,
                                                                                      e.message()));
            }
        }
    }
};

TXSLProc::TXSLProc()
    : d(std::make_unique<Private>())
{
    InitXMLLibraries();
}

TXSLProc::~TXSLProc() = default;

bool TXSLProc::IsUpToDate() const
{
    for (const auto &[file, time] : d->files)
        if (modificationTime(file) != time)
            return false;
    return true;
}

void TXSLProc::Load(const QString &fileName)
{
    try {
        d->fileName = fileName;
        const QString path = QFileInfo(fileName).absoluteFilePath();
        XmlDocPtr doc = d->readStyleSheet(path);
        QStringList chain{path};
        d->processImports(doc.get(), path, chain);
        XsltMessages messages;
        xsltStylesheet *style = xsltParseStylesheetDoc(doc.get());
        if (!style)
            throw EXMLCursorError(readFailure(messages.text()));
        // The style sheet owns its document now.
        doc.release();
        d->style.reset(style);
        d->stripsSpace = false;
        for (xsltStylesheet *sheet = style; sheet; sheet = xsltNextImport(sheet))
            d->stripsSpace = d->stripsSpace || sheet->stripSpaces != nullptr;
    } catch (const EXMLCursorError &e) {
        throw EXMLCursorError(u"TXSLProc.Load - %1\r\n%2"_s.arg(fileName, e.message()));
    }
}

QString TXSLProc::Process(const IXMLCursor &cursor)
{
    try {
        if (!d->style)
            throw EXMLCursorError(u"No style sheet is loaded."_s);
        const XMLDocumentRef document = cursor.XMLDOMDocument();
        if (!document || !document->doc)
            throw EXMLCursorError(u"The cursor has no document."_s);
        // The engine strips blank text from its input in place where the style
        // sheet asks it to: only a document that has such text is copied, so
        // that no cursor loses a node. Any other is read where it stands.
        xmlDoc *input = document->doc.get();
        XmlDocPtr copy;
        if (d->stripsSpace && hasBlankText(input)) {
            copy.reset(xmlCopyDoc(input, 1));
            if (!copy)
                throw EXMLCursorError(u"Out of memory"_s);
            input = copy.get();
        }
        XsltMessages messages;
        std::unique_ptr<xsltTransformContext, TransformContextDeleter> ctxt(
            xsltNewTransformContext(d->style.get(), input));
        if (!ctxt)
            throw EXMLCursorError(u"Out of memory"_s);
        xsltSetCtxtSecurityPrefs(securityPrefs, ctxt.get());
        XmlDocPtr result(
            xsltApplyStylesheetUser(d->style.get(), input, nullptr, nullptr, nullptr, ctxt.get()));
        if (!result || ctxt->state == XSLT_STATE_ERROR || ctxt->state == XSLT_STATE_STOPPED)
            throw EXMLCursorError(readFailure(messages.text()));
        // The output goes into a buffer of its own, read where it stands
        // (libxslt's string form would copy it once more), and the result
        // tree goes before the text is decoded.
        const xmlChar *encoding = nullptr;
        XSLT_GET_IMPORT_PTR(encoding, d->style.get(), encoding)
        xmlCharEncodingHandler *encoder =
            encoding ? xmlFindCharEncodingHandler(reinterpret_cast<const char *>(encoding))
                     : nullptr;
        if (encoder && xmlStrcasecmp(BAD_CAST encoder->name, BAD_CAST "UTF-8") == 0)
            encoder = nullptr;
        libxml::XmlOutputBufferPtr output(xmlAllocOutputBuffer(encoder));
        if (!output)
            throw EXMLCursorError(u"Out of memory"_s);
        if (xsltSaveResultTo(output.get(), result.get(), d->style.get()) < 0 ||
            xmlOutputBufferFlush(output.get()) < 0)
            throw EXMLCursorError(readFailure(messages.text()));
        result.reset();
        ctxt.reset();
        const xmlBuf *bytes = output->conv ? output->conv : output->buffer;
        // A large result tree's many small blocks go back to the system
        // before the text takes as much again.
        constexpr std::size_t LargeOutput = std::size_t(4) << 20;
        if (xmlBufUse(const_cast<xmlBuf *>(bytes)) >= LargeOutput)
            ReturnFreedMemoryToSystem();
        QString text = decodeOutput(
            QByteArray::fromRawData(reinterpret_cast<const char *>(xmlBufContent(bytes)),
                                    qsizetype(xmlBufUse(const_cast<xmlBuf *>(bytes)))),
            encoding);
        removeContentTypeMeta(text);
        return text;
    } catch (const EXMLCursorError &e) {
        throw EXMLCursorError(
            u"TXSLProc.Process - XSL processing - %1\r\n%2"_s.arg(d->fileName, e.message()));
    }
}

const std::vector<std::pair<QString, QDateTime>> &TXSLProc::Files() const
{
    return d->files;
}
