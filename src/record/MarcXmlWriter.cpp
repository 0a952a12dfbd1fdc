/*
 * Writes MARCXML as UTF-8 into a growing byte buffer and hands the buffer to a device at record
 * ends once it holds 64 KiB, and at flush and endCollection. open pushes a name onto a stack of
 * open elements and leaves its start tag unfinished so attributes can follow; text or a nested
 * open finishes it with '>', and close either self-closes it or writes the end tag named on the
 * stack. field splits a MARC text line into a controlfield, or a datafield with subfields.
 * Characters refused while escaping are counted in the record's losses, which beginRecord resets.
 */
#include "record/MarcXmlWriter.h"

#include "iso2709/MarcText.h"
#include "record/UCustomNotice_codecs.h"

#include "platform/LibXml.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// The buffer goes to the device once it holds this much.
constexpr std::size_t FlushSize = std::size_t(1) << 16;

// text without the characters <= U+0020 at its ends (the trimming of the
// MARC text form).
QStringView trimmedView(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // first < last stops an all-blank text from running off its end; it then gives an empty view.
    while (first < last && text[first].unicode() <= 0x20)
        ++first;
    while (last > first && text[last - 1].unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

} // namespace

char *MarcXmlWriter::Buffer::grow(std::size_t extra)
{
    // At least double, and at least 4096 bytes, so many small appends stay cheap; e.g. capacity
    // 4096, size 4000, extra 200 gives max(4200, 8192) = 8192.
    const std::size_t capacity =
        std::max(m_size + extra, std::max<std::size_t>(m_capacity * 2, 4096));
    std::unique_ptr<char[]> grown(new char[capacity]);
    // Before the first growth m_data is null and nothing is held, so there is nothing to copy.
    if (m_size > 0)
        std::memcpy(grown.get(), m_data.get(), m_size);
    m_data = std::move(grown);
    m_capacity = capacity;
    return m_data.get() + m_size;
}

void MarcXmlWriter::Buffer::append(std::string_view text)
{
    // reserve may move the data, so its pointer is used before m_size advances.
    std::memcpy(reserve(text.size()), text.data(), text.size());
    m_size += text.size();
}

MarcXmlWriter::MarcXmlWriter(Options options)
    : m_options(options)
{
    // m_open keeps views into these member strings, so they are built once and live as long as the
    // writer.
    const std::string prefix = options.prefixed ? "marc:" : "";
    m_record = prefix + "record";
    m_leader = prefix + "leader";
    m_control = prefix + "controlfield";
    m_data = prefix + "datafield";
    m_subfield = prefix + "subfield";
    m_collection = prefix + "collection";
}

MarcXmlWriter::~MarcXmlWriter() = default;

MarcXmlWriter &MarcXmlWriter::ofThisThread(bool prefixed)
{
    // Each thread has its own pair, so the buffers are reused call after call without being
    // shared; the reference stays valid for the thread, but the next call on that thread clears
    // it.
    thread_local MarcXmlWriter plain({});
    thread_local MarcXmlWriter withPrefix({.prefixed = true});
    MarcXmlWriter &writer = prefixed ? withPrefix : plain;
    writer.clear();
    return writer;
}

void MarcXmlWriter::clear()
{
    m_buffer.clear();
    m_open.clear();
    // m_losses is left as it is; beginRecord resets it.
    m_inStartTag = false;
}

void MarcXmlWriter::setDevice(QIODevice *device)
{
    m_device = device;
}

void MarcXmlWriter::flush()
{
    if (!m_device || m_buffer.size() == 0)
        return;
    const qint64 size = qint64(m_buffer.size());
    // A short write throws before the buffer is cleared, so its bytes are still there.
    if (m_device->write(m_buffer.data(), size) != size)
        throw ERecordCodecError(
            u"The MARCXML cannot be written: %1"_s.arg(m_device->errorString()));
    m_buffer.clear();
}

void MarcXmlWriter::flushWhenFull()
{
    // Called only from endRecord, so a buffer is handed on at a record boundary and may grow past
    // FlushSize inside one record.
    if (m_device && m_buffer.size() >= FlushSize)
        flush();
}

void MarcXmlWriter::endStartTag()
{
    if (m_inStartTag) {
        m_buffer.append('>');
        m_inStartTag = false;
    }
}

void MarcXmlWriter::open(std::string_view name)
{
    endStartTag();
    m_buffer.append('<');
    m_buffer.append(name);
    m_open.push_back(name);
    m_inStartTag = true;
}

void MarcXmlWriter::close()
{
    // Nothing came after the start tag, so it self-closes: an empty leader gives "<leader/>".
    if (m_inStartTag) {
        m_buffer.append("/>");
        m_inStartTag = false;
    } else {
        m_buffer.append("</");
        m_buffer.append(m_open.back());
        m_buffer.append('>');
    }
    // There must be an open element; the stack gives the name of the end tag.
    m_open.pop_back();
}

void MarcXmlWriter::closeDownTo(std::size_t depth)
{
    while (m_open.size() > depth)
        close();
}

int MarcXmlWriter::appendEscaped(QStringView value, bool attribute)
{
    // At most six bytes a code unit: "&quot;", or three of UTF-8.
    char *const start = m_buffer.reserve(std::size_t(value.size()) * 6);
    char *out = start;
    int dropped = 0;
    const char16_t *p = value.utf16();
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            // Only characters below '?' can need a reference ('<', '>', '&', '"') or be refused,
            // so the others skip the lookup.
            if (c < u'?') {
                const std::string_view reference = libxml::referenceOf(c, attribute);
                if (!reference.empty()) {
                    std::memcpy(out, reference.data(), reference.size());
                    out += reference.size();
                    continue;
                }
                if (!libxml::isXmlChar(c)) {
                    ++dropped;
                    continue;
                }
            }
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            // A surrogate pair gives four bytes: U+1F600 (D83D DE00) becomes F0 9F 98 80.
            const char32_t u = QChar::surrogateToUcs4(c, p[++i]);
            *out++ = char(0xF0 | (u >> 18));
            *out++ = char(0x80 | ((u >> 12) & 0x3F));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (!libxml::isXmlChar(c)) {
            ++dropped; // a lone surrogate, U+FFFE, U+FFFF
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    m_buffer.commit(out);
    if (dropped > 0) {
        m_losses.droppedCharacters += dropped;
        // The leader and field() set m_field; element() nulls it so the element's name is noted
        // instead. Each name is listed once.
        const QString field = m_field.isNull() ? QString(m_element) : m_field.toString();
        if (!m_losses.fieldsWithDrops.contains(field))
            m_losses.fieldsWithDrops << field;
    }
    // The bytes written; text() reads 0 as a value that was dropped entirely.
    return int(out - start);
}

void MarcXmlWriter::attribute(std::string_view name, QStringView value)
{
    // Only while the start tag is unfinished, right after open; attribute mode escapes quotes too.
    m_buffer.append(' ');
    m_buffer.append(name);
    m_buffer.append("=\"");
    appendEscaped(value, true);
    m_buffer.append('"');
}

void MarcXmlWriter::text(QStringView value)
{
    // An empty value leaves the start tag open, so close self-closes the element.
    if (value.isEmpty())
        return;
    // An element whose text was all left out stays empty: "<leader/>".
    const std::size_t before = m_buffer.size();
    const bool inStartTag = m_inStartTag;
    endStartTag();
    if (appendEscaped(value, false) == 0) {
        // Cuts off the '>' that endStartTag just wrote and restores the open start tag, so close
        // writes "/>".
        m_buffer.truncate(before);
        m_inStartTag = inStartTag;
    }
}

void MarcXmlWriter::beginCollection()
{
    m_buffer.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    open(m_collection);
    // The namespace attribute is appended while the collection's start tag is still open.
    m_buffer.append(m_options.prefixed ? " xmlns:marc=\"" : " xmlns=\"");
    appendEscaped(QStringView(MarcXmlNamespace), true);
    m_buffer.append('"');
}

void MarcXmlWriter::endCollection()
{
    // Closes every element still open, a record left unfinished included.
    closeDownTo(0);
    m_buffer.append('\n');
    flush();
}

void MarcXmlWriter::beginRecord()
{
    m_losses = MarcXmlLosses();
    // endRecord closes down to this depth, so the collection around the record stays open.
    m_recordDepth = m_open.size();
    open(m_record);
}

void MarcXmlWriter::endRecord()
{
    closeDownTo(m_recordDepth);
    flushWhenFull();
}

void MarcXmlWriter::leader(QStringView leader)
{
    // Set before the text so that dropped characters are charged to "leader".
    m_field = u"leader";
    open(m_leader);
    text(leader);
    close();
}

void MarcXmlWriter::element(QLatin1StringView name, QStringView value)
{
    m_field = QStringView();
    m_element = name;
    open(std::string_view(name.data(), std::size_t(name.size())));
    text(value);
    close();
}

void MarcXmlWriter::field(QStringView rawLine)
{
    // Trimming first makes a line of blanks write nothing.
    const QStringView line = trimmedView(rawLine);
    if (line.isEmpty())
        return;
    const QStringView tag = line.left(3);
    m_field = tag;
    const marctext::LineLayout layout = marctext::layoutOf(line);
    if (layout.kind != marctext::FieldKind::Data) {
        // Control-field data as it stands: an 008 keeps its final blanks.
        const QStringView fromTag = rawLine.mid(line.data() - rawLine.data());
        open(m_control);
        attribute("tag", tag);
        text(fromTag.mid(qMin<qsizetype>(4, fromTag.size())));
        close();
        return;
    }
    open(m_data);
    attribute("tag", tag);
    attribute("ind1", QStringView(&layout.ind1, 1));
    attribute("ind2", QStringView(&layout.ind2, 1));
    const QStringView subfields = trimmedView(line.mid(layout.textFrom));
    const char16_t *t = subfields.utf16();
    const qsizetype n = subfields.size();
    // The callback gets each subfield's code and range in subfields; code 0 marks text before the
    // first mark.
    marctext::forEachSubfield(t, n, [&](char16_t code, qsizetype from, qsizetype to) {
        if (!code) {
            // MARCXML has no place for text outside a subfield.
            if (!m_losses.fieldsWithLeadingText.contains(tag))
                m_losses.fieldsWithLeadingText << tag.toString();
            return;
        }
        open(m_subfield);
        attribute("code", QStringView(&code, 1));
        // An empty value gives a self-closed subfield.
        text(subfields.mid(from, to - from));
        close();
    });
    close();
}
