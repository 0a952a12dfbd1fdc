/*
 * Builds a minimal WordprocessingML package: callers select a part (body, header or footer) and
 * append paragraphs, runs, page fields and tables to it, each part keeping its own XML buffer and
 * flags for the elements still open. Opening an element first closes what is open at its level or
 * below, so a new paragraph closes the previous one and a new row closes the open cell. Save
 * finishes each part, closing any open table and paragraph and adding an empty paragraph where one
 * is required, wraps header, footer and body in their roots, adds the fixed package parts and
 * styles made from the font and size, zips everything in memory with libzip and writes the bytes
 * in one go. SetTwoColumns must come before Save, which reads it into the section properties.
 */
#include "platform/DocxWriter.h"

#include "platform/PlainFile.h"

#include <zip.h>

#include <memory>

namespace docx {

namespace {

// A4 portrait with margins of 2.5 cm; header and footer 1.25 cm from the edge.
constexpr int PageWidth = 11906;
constexpr int PageHeight = 16838;
// All four are in twips, twentieths of a point: 1417 twips is 70.85 points, about 2.5 cm.
constexpr int Margin = 1417;
constexpr int HeaderDistance = 709;

// Only the opening: Save appends the finished body, the section properties and the closing tags.
constexpr char DocumentStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<w:body>";

// Names the content type of each part Save adds; the four Overrides must match the names Save
// gives the parts, the relationship files take the default for their extension.
constexpr char ContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/word/header1.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
    "<Override PartName=\"/word/footer1.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
    "</Types>";

// Points the package at word/document.xml as its main part.
constexpr char PackageRelations[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"word/document.xml\"/>"
    "</Relationships>";

// rId2 and rId3 are the ids the header and footer references in sectionProperties use.
constexpr char DocumentRelations[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/header\" Target=\"header1.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/footer\" Target=\"footer1.xml\"/>"
    "</Relationships>";

// Begins with a blank so it can be appended straight after a root element's name, as styles,
// header and footer do.
constexpr char Namespaces[] =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The code points XML 1.0 allows; AppendXmlText drops all others rather than escaping them.
bool xmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// One to four bytes by size of the code point: 0xE9 gives C3 A9.
void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

void appendNumber(QByteArray &out, int n)
{
    out.append(QByteArray::number(n));
}

// A single line of half a point along one side of a paragraph.
QByteArray borderXml(TBorder border)
{
    // w:sz counts eighths of a point, so 4 is half a point.
    switch (border) {
    case TBorder::Top:
        return QByteArrayLiteral("<w:pBdr><w:top w:val=\"single\" w:sz=\"4\" w:space=\"1\" "
                                 "w:color=\"auto\"/></w:pBdr>");
    case TBorder::Bottom:
        return QByteArrayLiteral("<w:pBdr><w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"1\" "
                                 "w:color=\"auto\"/></w:pBdr>");
    case TBorder::None:
        break;
    }
    return {};
}

struct ZipDeleter
{
    // Discards the archive without writing; Save releases the pointer after a successful close, so
    // this runs only on the failure paths.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

struct ZipSourceDeleter
{
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};

} // namespace

void AppendXmlText(QByteArray &out, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A high surrogate followed by a low one is joined into one code point, which goes out as
        // four UTF-8 bytes.
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        switch (c) {
        // Apostrophes are left as they are, which holds for element text and for the double-quoted
        // attributes this writer uses.
        case u'&':
            out.append("&amp;");
            break;
        case u'<':
            out.append("&lt;");
            break;
        case u'>':
            out.append("&gt;");
            break;
        case u'"':
            out.append("&quot;");
            break;
        default:
            // Lone surrogates fall outside the allowed ranges too.
            if (xmlChar(c))
                appendUtf8(out, c);
        }
    }
}

TDocxWriter::TDocxWriter(const QString &fontName, int points)
    : m_fontName(fontName)
    , m_points(points)
{}

void TDocxWriter::SetTwoColumns(int secondColumnTwips, int spacingTwips)
{
    // Only stored; sectionProperties reads them at Save, so they apply to the whole body.
    m_secondColumn = secondColumnTwips;
    m_columnSpacing = spacingTwips;
}

int TDocxWriter::TextWidth()
{
    // 11906 - 2 × 1417 = 9072 twips between the margins.
    return PageWidth - 2 * Margin;
}

void TDocxWriter::Select(TPart part)
{
    // All later calls write into this part until the next Select; finish switches parts only for
    // its own duration.
    m_current = part;
}

void TDocxWriter::closeParagraph()
{
    PartXml &p = part();
    if (p.paragraphOpen) {
        p.xml.append("</w:p>");
        p.paragraphOpen = false;
    }
}

void TDocxWriter::closeCell()
{
    closeParagraph();
    PartXml &p = part();
    if (p.cellOpen) {
        // A cell holds at least one paragraph.
        if (!p.cellHasParagraph)
            p.xml.append("<w:p/>");
        p.xml.append("</w:tc>");
        p.cellOpen = false;
    }
}

void TDocxWriter::closeRow()
{
    closeCell();
    PartXml &p = part();
    if (p.rowOpen) {
        p.xml.append("</w:tr>");
        p.rowOpen = false;
    }
}

void TDocxWriter::Paragraph(const TParagraphFormat &format)
{
    closeParagraph();
    PartXml &p = part();
    p.paragraphOpen = true;
    // A paragraph after a table means the part no longer ends with one, which finish relies on.
    p.endsWithTable = false;
    if (p.cellOpen)
        p.cellHasParagraph = true;
    QByteArray &x = p.xml;
    x.append("<w:p><w:pPr>");
    // Only what differs from the document's defaults is written: tables of
    // many small cells stay small.
    const qsizetype properties = x.size();
    if (format.keepLines)
        x.append("<w:keepLines/>");
    x.append(borderXml(format.border));
    // Points to twips: 6 points gives w:before="120".
    if (format.spaceBefore > 0) {
        x.append("<w:spacing w:before=\"");
        appendNumber(x, format.spaceBefore * 20);
        x.append("\"/>");
    }
    switch (format.alignment) {
    case TAlignment::Right:
        x.append("<w:jc w:val=\"right\"/>");
        break;
    case TAlignment::Justify:
        x.append("<w:jc w:val=\"both\"/>");
        break;
    case TAlignment::Left:
        break;
    }
    // Half-points: 11 points gives w:sz 22.
    if (format.points > 0) {
        x.append("<w:rPr><w:sz w:val=\"");
        appendNumber(x, format.points * 2);
        x.append("\"/></w:rPr>");
    }
    // Nothing was written after <w:pPr>, so that opening tag is taken back and a plain paragraph
    // is just <w:p>.
    if (x.size() == properties)
        x.chop(qsizetype(sizeof("<w:pPr>") - 1));
    else
        x.append("</w:pPr>");
}

QByteArray TDocxWriter::runProperties(const TRunFormat &format) const
{
    QByteArray x;
    // Nothing differs from the defaults: an empty result, so runs carry no empty <w:rPr>.
    if (!format.bold && !format.italic && format.points <= 0 && format.colour.isEmpty())
        return x;
    x.append("<w:rPr>");
    if (format.bold)
        x.append("<w:b/>");
    if (format.italic)
        x.append("<w:i/>");
    if (!format.colour.isEmpty()) {
        x.append("<w:color w:val=\"");
        AppendXmlText(x, format.colour);
        x.append("\"/>");
    }
    if (format.points > 0) {
        x.append("<w:sz w:val=\"");
        appendNumber(x, format.points * 2);
        x.append("\"/>");
    }
    x.append("</w:rPr>");
    return x;
}

void TDocxWriter::Run(QStringView text, const TRunFormat &format)
{
    // A run with no paragraph open opens one with the default format.
    if (!part().paragraphOpen)
        Paragraph();
    QByteArray &x = part().xml;
    x.append("<w:r>");
    x.append(runProperties(format));
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Runs one past the end so the last piece of text is flushed, with c then null.
    for (qsizetype i = 0; i <= n; ++i) {
        const QChar c = i < n ? text[i] : QChar();
        // Text between control characters goes into <w:t>; a tab becomes <w:tab/>, a line feed
        // <w:br/>, and a carriage return is dropped: "a\r\nb" gives a, a break, b.
        if (i < n && c != u'\t' && c != u'\n' && c != u'\r')
            continue;
        if (i > start) {
            x.append("<w:t xml:space=\"preserve\">");
            AppendXmlText(x, text.mid(start, i - start));
            x.append("</w:t>");
        }
        if (c == u'\t')
            x.append("<w:tab/>");
        else if (c == u'\n')
            x.append("<w:br/>");
        start = i + 1;
    }
    x.append("</w:r>");
}

void TDocxWriter::Field(TField field, const TRunFormat &format)
{
    if (!part().paragraphOpen)
        Paragraph();
    const QByteArray properties = runProperties(format);
    QByteArray &x = part().xml;
    // A complex field of five runs: begin, instruction, separate, the placeholder "1", end; all
    // carry the same properties so the number looks like the text around it.
    const char *instruction = field == TField::Page ? " PAGE " : " NUMPAGES ";
    x.append("<w:r>" + properties + "<w:fldChar w:fldCharType=\"begin\"/></w:r>");
    x.append("<w:r>" + properties + "<w:instrText xml:space=\"preserve\">");
    x.append(instruction);
    x.append("</w:instrText></w:r>");
    x.append("<w:r>" + properties + "<w:fldChar w:fldCharType=\"separate\"/></w:r>");
    x.append("<w:r>" + properties + "<w:t>1</w:t></w:r>");
    x.append("<w:r>" + properties + "<w:fldChar w:fldCharType=\"end\"/></w:r>");
}

void TDocxWriter::BeginTable(const QList<int> &columnTwips)
{
    closeParagraph();
    PartXml &p = part();
    p.tableOpen = true;
    QByteArray &x = p.xml;
    // Width 0 with type auto and every border nil, so the table lays out text without visible
    // lines; cells get 57 twips of margin left and right.
    x.append("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>");
    for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        x.append("<w:");
        x.append(side);
        x.append(" w:val=\"nil\"/>");
    }
    x.append("</w:tblBorders><w:tblLayout w:type=\"autofit\"/>"
             "<w:tblCellMar><w:left w:w=\"57\" w:type=\"dxa\"/>"
             "<w:right w:w=\"57\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid>");
    // One grid column per width given; Cell's span counts these columns.
    for (int width : columnTwips) {
        x.append("<w:gridCol w:w=\"");
        appendNumber(x, width);
        x.append("\"/>");
    }
    x.append("</w:tblGrid>");
}

void TDocxWriter::Row()
{
    closeRow();
    PartXml &p = part();
    p.rowOpen = true;
    p.xml.append("<w:tr>");
}

void TDocxWriter::Cell(const TCellFormat &format)
{
    closeCell();
    PartXml &p = part();
    // A cell with no row open starts a row first.
    if (!p.rowOpen)
        Row();
    p.cellOpen = true;
    p.cellHasParagraph = false;
    QByteArray &x = p.xml;
    x.append("<w:tc><w:tcPr>");
    // A span is written only when it covers more than one grid column.
    if (format.span > 1) {
        x.append("<w:gridSpan w:val=\"");
        appendNumber(x, format.span);
        x.append("\"/>");
    }
    if (!format.shading.isEmpty()) {
        x.append("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"");
        AppendXmlText(x, format.shading);
        x.append("\"/>");
    }
    x.append("</w:tcPr>");
}

void TDocxWriter::EndTable()
{
    closeRow();
    PartXml &p = part();
    // Marked so that finish adds the paragraph a part may not end without.
    if (p.tableOpen) {
        p.xml.append("</w:tbl>");
        p.tableOpen = false;
        p.endsWithTable = true;
    }
}

QByteArray TDocxWriter::finish(TPart which)
{
    // Save calls this for each part in turn; the earlier selection is restored afterwards.
    const TPart before = m_current;
    m_current = which;
    EndTable();
    closeParagraph();
    PartXml &p = part();
    // A part that is empty or ends with a table gets an empty paragraph.
    if (p.endsWithTable || p.xml.isEmpty())
        p.xml.append("<w:p/>");
    // Cleared so a second call adds nothing more: the buffer is no longer empty and no table ends
    // it.
    p.endsWithTable = false;
    m_current = before;
    return p.xml;
}

QByteArray TDocxWriter::sectionProperties() const
{
    // rId2 and rId3 match the header and footer entries of DocumentRelations.
    QByteArray x = "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/>"
                   "<w:footerReference w:type=\"default\" r:id=\"rId3\"/>"
                   "<w:pgSz w:w=\"";
    appendNumber(x, PageWidth);
    x.append("\" w:h=\"");
    appendNumber(x, PageHeight);
    x.append("\"/><w:pgMar");
    for (const char *side : {"top", "right", "bottom", "left"}) {
        x.append(" w:");
        x.append(side);
        x.append("=\"");
        appendNumber(x, Margin);
        x.append("\"");
    }
    x.append(" w:header=\"");
    appendNumber(x, HeaderDistance);
    x.append("\" w:footer=\"");
    appendNumber(x, HeaderDistance);
    x.append("\" w:gutter=\"0\"/>");
    if (m_secondColumn > 0) {
        x.append("<w:cols w:num=\"2\" w:sep=\"0\" w:equalWidth=\"0\"><w:col w:w=\"");
        // The first column gets what is left of the 9072 twips: a second column of 3000 and
        // spacing of 500 leave 5572.
        appendNumber(x, TextWidth() - m_secondColumn - m_columnSpacing);
        x.append("\" w:space=\"");
        appendNumber(x, m_columnSpacing);
        x.append("\"/><w:col w:w=\"");
        appendNumber(x, m_secondColumn);
        x.append("\"/></w:cols>");
    } else {
        // One column, with 708 twips between columns if Word adds more.
        x.append("<w:cols w:space=\"708\"/>");
    }
    x.append("</w:sectPr>");
    return x;
}

QByteArray TDocxWriter::styles() const
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles";
    x.append(Namespaces);
    x.append("><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"");
    QByteArray font;
    AppendXmlText(font, m_fontName);
    // The same escaped font name for all four script slots.
    x.append(font + "\" w:hAnsi=\"" + font + "\" w:eastAsia=\"" + font + "\" w:cs=\"" + font);
    x.append("\"/><w:sz w:val=\"");
    // Half-points: 10 points gives 20.
    appendNumber(x, m_points * 2);
    x.append("\"/><w:szCs w:val=\"");
    appendNumber(x, m_points * 2);
    x.append("\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
             "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"
             "</w:pPrDefault></w:docDefaults>"
             "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
             "<w:name w:val=\"Normal\"/></w:style></w:styles>");
    return x;
}

bool TDocxWriter::Save(const QString &fileName, QString *why)
{
    // The order of parts must match the names array below, index by index.
    QList<QByteArray> parts;
    parts.reserve(7);
    parts.append(QByteArray(ContentTypes));
    parts.append(QByteArray(PackageRelations));
    parts.append(QByteArray(DocumentRelations));
    parts.append(styles());
    QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:hdr";
    header.append(Namespaces);
    // Header and footer are finished before the body; finish selects each part only for its own
    // call.
    header.append(">" + finish(TPart::Header) + "</w:hdr>");
    parts.append(header);
    QByteArray footer = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:ftr";
    footer.append(Namespaces);
    footer.append(">" + finish(TPart::Footer) + "</w:ftr>");
    parts.append(footer);
    QByteArray document = DocumentStart;
    document.append(finish(TPart::Body));
    document.append(sectionProperties());
    document.append("</w:body></w:document>");
    parts.append(document);
    static const char *const names[] = {
        "[Content_Types].xml", "_rels/.rels",      "word/_rels/document.xml.rels",
        "word/styles.xml",     "word/header1.xml", "word/footer1.xml",
        "word/document.xml",
    };

    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    // The archive is made in memory and written through a temporary file:
    // an earlier file stays whole unless the new one is written whole.
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, ZipSourceDeleter> memory(
        zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!memory) {
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return fail(reason);
    }
    // The source outlives the archive's close, which writes into it.
    zip_source_keep(memory.get());
    std::unique_ptr<zip_t, ZipDeleter> archive(
        zip_open_from_source(memory.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        // The archive did not open: the reference zip_source_keep added is dropped here and the
        // deleter of memory drops the first.
        zip_source_free(memory.get());
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return fail(reason);
    }
    zip_error_fini(&error);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The buffer is not copied and not freed by libzip (freep 0), so parts must stay alive
        // until zip_close has read it.
        zip_source_t *source = zip_source_buffer(archive.get(), parts.at(i).constData(),
                                                 zip_uint64_t(parts.at(i).size()), 0);
        if (!source)
            return fail(QString::fromLocal8Bit(zip_strerror(archive.get())));
        const zip_int64_t index = zip_file_add(archive.get(), names[i], source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source the archive did not take is still the caller's to free.
            zip_source_free(source);
            return fail(QString::fromLocal8Bit(zip_strerror(archive.get())));
        }
        // Fast deflation: the parts are plain, repetitive XML.
        zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    }
    // zip_close compresses and writes the whole archive into the memory source.
    if (zip_close(archive.get()) != 0)
        return fail(QString::fromLocal8Bit(zip_strerror(archive.get())));
    // A closed archive is already freed, so the deleter must not discard it.
    archive.release();

    QByteArray bytes;
    zip_stat_t info;
    zip_stat_init(&info);
    // The stat gives the archive's size; the source is then read back in one piece.
    if (zip_source_stat(memory.get(), &info) != 0 || zip_source_open(memory.get()) != 0)
        return fail(QString::fromLocal8Bit(zip_error_strerror(zip_source_error(memory.get()))));
    bytes.resize(qsizetype(info.size));
    const zip_int64_t read = zip_source_read(memory.get(), bytes.data(), info.size);
    zip_source_close(memory.get());
    if (read != zip_int64_t(info.size))
        return fail(QString::fromLocal8Bit(zip_error_strerror(zip_source_error(memory.get()))));
    QString reason;
    // Nothing reaches fileName until the archive is complete in memory.
    if (!plainfile::WriteWhole(fileName, bytes, &reason))
        return fail(reason);
    return true;
}

} // namespace docx
