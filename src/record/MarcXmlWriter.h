#pragma once

// MARCXML written as text, record after record, into a buffer that is handed
// on to a file as it fills: memory stays the same however many records are
// written. Every MARCXML of the program is written here; where a DOM is
// needed (a style sheet, an XML cursor), it is made by one parse of this
// text.
//
// Field lines are read by the one tokenizer of the MARC text form
// (MarcText.h). Text is UTF-8, escaped as libxml2 escapes it, so that a
// document saved by the XML cursor and one written here are the same bytes.
// Characters that XML 1.0 cannot carry are left out and counted.

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

// The namespace of MARCXML.
inline constexpr char16_t MarcXmlNamespace[] = u"http://www.loc.gov/MARC21/slim";

// What the MARCXML of a record had to leave out.
struct MarcXmlLosses
{
    // Characters that XML 1.0 cannot carry, and the fields they stood in
    // (tags, "leader"; each once).
    int droppedCharacters = 0;
    QStringList fieldsWithDrops;
    // Fields whose text before the first subfield belongs to no subfield.
    QStringList fieldsWithLeadingText;

    bool isEmpty() const { return droppedCharacters == 0 && fieldsWithLeadingText.isEmpty(); }
};

class MarcXmlWriter
{
public:
    struct Options
    {
        // Every element name but the caller's own takes the "marc:" prefix.
        bool prefixed = false;
    };

    explicit MarcXmlWriter(Options options);
    ~MarcXmlWriter();
    MarcXmlWriter(const MarcXmlWriter &) = delete;
    MarcXmlWriter &operator=(const MarcXmlWriter &) = delete;

    const Options &options() const { return m_options; }

    // The calling thread's writer, emptied, for a record that is made nodes
    // at once: its buffer serves record after record.
    static MarcXmlWriter &ofThisThread(bool prefixed);

    // Text goes to the device whenever the buffer holds a good piece of it,
    // and at endCollection and flush. Without a device it stays in the
    // buffer: text(), clear().
    void setDevice(QIODevice *device);
    std::string_view text() const { return {m_buffer.data(), m_buffer.size()}; }
    // Forgets what the buffer holds, and any element left open.
    void clear();
    // Throws ERecordCodecError when the device does not take the text.
    void flush();

    // A document: the XML declaration and a collection that declares the
    // MARCXML namespace, bound to "marc" when prefixed; the records between
    // beginCollection and endCollection. endCollection flushes.
    void beginCollection();
    void endCollection();

    // One record. Its losses count from beginRecord. endRecord also closes
    // what is still open in the record, so that a record cut short by an
    // error stands as well-formed XML.
    void beginRecord();
    void leader(QStringView leader);
    // An element of the caller's (its name as given, ASCII) with a text.
    void element(QLatin1StringView name, QStringView text);
    // One line of MARC text: nothing for an empty line, a controlfield, or a
    // datafield with its subfields. The blank before a subfield mark belongs
    // to the mark, as in the ISO 2709 form: "Title / $c" gives "Title /".
    void field(QStringView line);
    void endRecord();
    const MarcXmlLosses &losses() const { return m_losses; }

private:
    class Buffer
    {
    public:
        const char *data() const { return m_data.get(); }
        std::size_t size() const { return m_size; }
        void clear() { m_size = 0; }
        void truncate(std::size_t size) { m_size = size; }
        // Room for at least extra more bytes after the text.
        char *reserve(std::size_t extra)
        {
            return m_capacity - m_size >= extra ? m_data.get() + m_size : grow(extra);
        }
        void commit(char *end) { m_size = std::size_t(end - m_data.get()); }
        void append(std::string_view text);
        void append(char c) { *reserve(1) = c, ++m_size; }

    private:
        char *grow(std::size_t extra);

        std::unique_ptr<char[]> m_data;
        std::size_t m_size = 0;
        std::size_t m_capacity = 0;
    };

    void open(std::string_view name);
    void attribute(std::string_view name, QStringView value);
    void text(QStringView value);
    void close();
    void closeDownTo(std::size_t depth);
    void endStartTag();
    int appendEscaped(QStringView value, bool attribute);
    void flushWhenFull();

    Options m_options;
    std::string m_record, m_leader, m_control, m_data, m_subfield, m_collection;
    Buffer m_buffer;
    QIODevice *m_device = nullptr;
    std::vector<std::string_view> m_open;
    // How many elements were open when the record began.
    std::size_t m_recordDepth = 0;
    bool m_inStartTag = false;
    MarcXmlLosses m_losses;
    // Where a dropped character is noted: a field's tag, else the element.
    QStringView m_field;
    QLatin1StringView m_element;
};
