#pragma once

// What the record imports of the search component share.

#include "search/uZ3950compo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

namespace import {

// Lets the event loop run between records when the import runs on the
// application's thread, so that a cancel button can set StopImport.
void ProcessEvents();

// The text in normalisation form C; left as it is when it is so already.
void ComposeNfc(QString &text);

// The text of an error of the record model, the cursor or the tables.
QString MessageOf(const std::exception &e);

// Adds the text to prefix + the date and time as "yyyy_mm_dd_hh_mm" + ".txt"
// in the program folder and returns the file's full name. When it cannot be
// written the errors are shown instead and the name is empty.
QString WriteErrorFile(const QString &prefix, const QString &text);

// The roads by which ISO 2709 records come: the three imports and the
// records fetched by a Z39.50 search. They read the character sets a little
// differently.
enum class Iso2709Road { Indexed, InMemory, WholeFile, Fetched };

// One ISO 2709 record decoded: its leader and its MARC text, one field a
// line (joined by CR LF, the lines are the text the reader decoded).
struct DecodedRecord
{
    QString leader;
    QStringList lines;
    // A line holds a CR or an LF of its own: a tag of a record whose bytes
    // are no UTF-8 may. Roads that end lines at every line end split such
    // lines again.
    bool ownLineEnds = false;
};

// The lines of a text whose line ends are LFs, with every double LF made
// single as a replace of the text does it, left to right: of n line ends in
// a row, (n + 1) / 2 stay.
void SingleLineEnds(QStringList &lines);

// Whether a Z39.50 record of the set comes as UTF-8: YAZ converts the
// MARC-8, ISO 8859-1, ISO 5426 and Advance Greek ones on the way.
bool RecordsAreUtf8(TCharset charset);

class Marc8Decoder;

// Reads the ISO 2709 records of one road: each record by the record model's
// decoder, its field data by the character set, once. Every road that
// receives ISO 2709 records reads them through it.
class Iso2709Reader
{
public:
    enum class Step {
        AsRead,   // ANSI
        Utf8,     // UTF-8; a record that is no UTF-8 is read as ANSI
        Utf8Only, // UTF-8; bytes that are no UTF-8 become U+FFFD
        Iso5426,
        Marc8
    };

    Iso2709Reader(TCharset charset, Iso2709Road road);
    ~Iso2709Reader();
    Iso2709Reader(const Iso2709Reader &) = delete;
    Iso2709Reader &operator=(const Iso2709Reader &) = delete;

    // One ISO 2709 record into record. UTF-8 field data is read straight
    // from the record's bytes into its lines; data in another set (or bytes
    // that are not UTF-8) is read one byte a character, then decoded by the
    // set. The whole-file road composes the text (normalisation form C).
    // Throws the record model's error, or a MARC-8 decoding error.
    void decode(TCustomNotice &notice, const QByteArray &raw, DecodedRecord &record);
    // Bytes that are no ISO 2709 record, decoded by the set as they stand;
    // the leader is left alone.
    void decodeUnread(const QByteArray &bytes, DecodedRecord &record);
    // The reading of the last record given to decode (its field data read
    // as UTF-8 when it came so, else one character per byte), empty when it
    // could not be read: for error messages.
    QString lastReading() const;

private:
    // The field data of a reading, one character per byte, decoded by the
    // set into the record's lines.
    void decodeData(const QString &latin1, DecodedRecord &record);
    // The same of a set other than MARC-8, from the reading's bytes.
    QString decodeBytes(const QByteArray &bytes) const;

    const Step m_step;
    const bool m_normalize;
    std::unique_ptr<Marc8Decoder> m_marc8;
    // The decoded text of the last MARC-8 record, its room kept.
    QString m_text;
    // The record model's reading of the last record: its text, or its lines
    // when it was read as UTF-8 lines.
    QString m_reading;
    QStringList m_readLines;
};

} // namespace import
