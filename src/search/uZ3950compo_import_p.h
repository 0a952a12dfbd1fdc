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

// The three ISO 2709 imports read the character sets a little differently.
enum class Iso2709Import { Indexed, InMemory, WholeFile };

class Marc8Decoder;

// Reads the records of one ISO 2709 import: each record by the record
// model's decoder, then its field data by the character set.
class Iso2709Reader
{
public:
    enum class Step { AsRead, Utf8, Iso5426, Marc8 };

    Iso2709Reader(TCharset charset, Iso2709Import import);
    ~Iso2709Reader();
    Iso2709Reader(const Iso2709Reader &) = delete;
    Iso2709Reader &operator=(const Iso2709Reader &) = delete;

    // The MARC text of one ISO 2709 record and its leader. Throws the record
    // model's error, or a MARC-8 decoding error.
    QString decode(TCustomNotice &notice, const QByteArray &raw, QString &leader);
    // Only the field data decoded, of a text of one character per byte.
    QString decodeData(const QString &latin1);
    // One record for the result list, decoded once: its lines as
    // DisplayRecord splits the text that decode() gives, read as UTF-8
    // straight from the record's bytes. A record that cannot come so (a
    // character set other than UTF-8, a tag holding a line end, bytes that
    // are not UTF-8) comes as decode()'s text, its lines empty. Throws as
    // decode() does.
    void decodeForList(TCustomNotice &notice, const QByteArray &raw, QString &leader,
                       QStringList &lines, QString &text);
    // The reading of the last record given to decode or decodeForList (its
    // field data read as UTF-8 when it came so, else one character per
    // byte), empty when it could not be read: for error messages.
    QString lastReading() const;

private:
    // The field data of a reading decoded by a set other than MARC-8.
    QString decodeBytes(const QByteArray &bytes) const;
    // A record of the UTF-8 step that cannot be read as UTF-8 (bytes that
    // are not UTF-8, a tag holding a line end): read one character per byte,
    // then decodeBytes.
    QString decodeNotUtf8(TCustomNotice &notice, const QByteArray &raw, QString &leader);

    const Step m_step;
    const bool m_normalize;
    std::unique_ptr<Marc8Decoder> m_marc8;
    // The decoded text of the last record, its room kept.
    QString m_text;
    // The record model's reading of the last record: its text, or its lines
    // when it was read as UTF-8 lines.
    QString m_reading;
    QStringList m_readLines;
};

} // namespace import
