#pragma once

// MARCXML records read as a stream: records come out one at a time as MARC
// text lines, and what is held at once is one record and a piece of the
// input, whatever the size of the document around them. It reads MARCXML
// collections and single records, OAI-PMH ListRecords and SRU
// searchRetrieve answers, with or without namespace prefixes (elements are
// known by their local names).
//
// XML from outside is read without the network and without DTD loading or
// entity substitution; a document that declares entities is refused.

#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;

// One record as MARC text.
struct MarcXmlRecord
{
    // The text of its leader element; empty when it has none.
    QString leader;
    // Its control fields, then its data fields, each in document order.
    QStringList lines;
};

class MarcXmlReader
{
public:
    // How the lines are written. In both, a control field is its tag, a
    // blank and its text; a data field is its tag, a blank, its two
    // indicators (a blank for one that is missing), a blank and, for each
    // subfield, "$", its code, a blank, its value and a blank. A line break
    // inside a text becomes a blank, so that it stays on its line.
    enum class LineForm {
        // Every subfield, its value as it stands but for every combining
        // grapheme joiner (U+034F), which is removed.
        Import,
        // The values as they stand; a subfield with an empty value left out.
        Record,
    };

    // Which elements are the records.
    enum class Records {
        // Those of an OAI-PMH ListRecords answer
        // (ListRecords/record/metadata/record), of an SRU searchRetrieve
        // answer (records/record/recordData/record), the document element
        // when it is a record, else the record children of the document
        // element (a collection).
        Answer,
        // One: the document element when it is a record, else the first
        // record element, in document order, that holds a leader or a field
        // (an answer wrapped around one record). It is given only once the
        // whole document has been read without an error.
        FirstWithFields,
    };

    // Reads bytes as a file holds them, as far as it needs them: decoded by
    // their byte-order mark, else by the encoding their XML declaration
    // names, else as UTF-8 when they are UTF-8 to their end, else as ANSI.
    // The device stays open, and is not read by others, while the reader
    // reads; one that cannot seek is read whole first.
    MarcXmlReader(QIODevice &bytes, Records records, LineForm form);
    // Reads text that is decoded already: an encoding that its declaration
    // names is ignored.
    MarcXmlReader(const QString &text, Records records, LineForm form);
    ~MarcXmlReader();
    MarcXmlReader(const MarcXmlReader &) = delete;
    MarcXmlReader &operator=(const MarcXmlReader &) = delete;

    // The next record; false after the last one, or when the document
    // cannot be read further (error() then says why). The records before a
    // fault of the document come out first.
    bool next(MarcXmlRecord &record);
    // Why the reading stopped before the end of the document: the XML
    // cursor's load error text, or that the bytes' encoding cannot be read.
    // Empty while there is no error.
    QString error() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
