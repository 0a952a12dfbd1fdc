#pragma once

// The record imports: the records of a MARCXML, OAI-PMH or SRU document, or
// of ISO 2709 bytes, read into the result list (each through the entry
// builder) or into MARC text; and the small conversions of record texts (one
// MARCXML record, INTERMARC by a tag map, ISO 646 replacements, the UTF-16
// file). Written in uZ3950compo_import.cpp (XML, conversions) and
// uZ3950compo_iso2709.cpp (ISO 2709).
//
// The imports run on the thread that owns the values they are given; on the
// application's thread they let the event loop run between records, so that
// a cancel button can set the stop flag. A record that fails is reported and
// the others are imported: the errors go to a file of the program folder,
// which a message names.

#include "search/EntryBuilder.h"
#include "search/SearchEnums.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QIODevice;
class TMarc_List;
class TVikNotice;

class TRecordImport
{
public:
    struct Context
    {
        // The record object each record is decoded into.
        TVikNotice &notice;
        // The entries of the imported records.
        TEntryBuilder entries;
        // Ends an import after the record under way, from any thread.
        const std::atomic<bool> &stop;
        // The character set of the records' field data.
        const TCharset &charset;
        // The non-sort marks of a MARCXML record's lines are taken out.
        const bool &deleteNonFilingChar;
        // The number of records read, set as an import counts them, and
        // told to recordsCounted (which may be empty) once they are read.
        quint32 &recordCount;
        std::function<void()> recordsCounted;
        // The profile's transformation scripts run on one record's MARC text
        // and leader, in place, when an import is asked to run them.
        std::function<void(QString &text, QString &leader)> runScripts;
        // The site whose profile row is made current for a MARCXML record.
        const QString &hostName;
        // Where the INTERMARC tag map "InterMarcMarc21.txt" is, asked only
        // when a text is converted.
        std::function<QString()> configFolder;
        // After the message of a MARCXML record that cannot be read.
        std::function<void(const QString &message)> xmlFailed;
    };

    explicit TRecordImport(Context context);

    // Imports the records of a MARCXML collection or record, an OAI-PMH
    // ListRecords answer or an SRU searchRetrieve answer, with or without
    // namespace prefixes; each record becomes an entry through DisplayRecord.
    // The records are read as a stream: besides the entries, one record and
    // a piece of the input are held at a time. The bytes are decoded once:
    // by their byte-order mark, else by the encoding their declaration
    // names, else as UTF-8 (as ANSI when they are not UTF-8). The record
    // count becomes the number of records read, and is told, once they are
    // read. A fault of the document ends the import after the records before
    // it, with a message. Limit 0 is 1,000,000 records. Transform is not used.
    void LoadFromXMLFile(const QByteArray &res, int Limit, bool Transform);
    // The same for bytes read from a device as the import goes (an open
    // file, which messages then name), from its start.
    void LoadFromXMLFile(QIODevice &res, int Limit, bool Transform);
    // The same for a text decoded already (a memo's).
    void LoadFromXMLFile(const QString &res, int Limit, bool Transform);
    // Imports records 1 to Limit - 1 of an indexed ISO 2709 file (Limit 0:
    // every record, up to the 1,000,000th), each read by the record model's
    // decoder and its field data decoded by the character set; Transform runs
    // the profile's scripts on each record. S is not used.
    void LoadFromISO2709(const QString &S, int Limit, const TMarc_List &Marc_list, bool Transform);
    // Imports at most Limit records (0: 100,000) of ISO 2709 bytes; a record
    // ends with its record end, and what follows the last one is left out. A
    // MARC-8 record that cannot be decoded ends the import.
    void LoadFromISO2709WithNoCount(const QByteArray &res, quint32 Limit);
    // The records of ISO 2709 bytes as MARC text for reading, decoded as
    // the imports decode them (by the character set) and composed to
    // normalisation form C: each record "LDR " + its leader, then its lines,
    // CR LF after each. At most Limit records (0: all); count receives their
    // number. A record that cannot be read is left out and reported as the
    // imports report theirs.
    QString ISO2709ToText(const QByteArray &res, quint32 Limit, int &count);
    // One ISO 2709 record as its lines, read by the imports' reader with its
    // field data in UTF-8, or in ANSI when it is no UTF-8; a line end inside
    // a field ends a line. leader receives the record's. Throws the record
    // model's error when the bytes hold no record.
    QStringList ISO2709RecordLines(const QByteArray &record, QString &leader);
    // Reads an ISO 2709 file whole into the result list (Limit 0: 1,000,000
    // records); result gets the records' MARC texts, separated by an empty
    // line. With SortZone each record's lines are sorted; sLog, when given,
    // gets each record whose first line is not a 001.
    void LoadISO2709File(const QString &FileName, int Limit, QString &result, QStringList *sLog,
                         bool SortZone);

    // The MARC text of one MARCXML record (the document element, or the first
    // record inside it), a line each ending with LF; the leader goes to the
    // record object. A text that does not begin with "<" comes back as it is.
    QString XMLToMarc(const QString &res);
    // The same as lines (they hold no line end); false, and no lines, for a
    // text that does not begin with "<".
    bool xmlToMarc(const QString &res, QStringList &lines);
    // INTERMARC text converted by the tag map "InterMarcMarc21.txt" of the
    // configuration folder; unchanged when there is no map.
    QString UniToMarc21(const QString &res);
    // The same for lines, in place; false, and the lines as they were, when
    // there is no map.
    bool UniToMarc21(QStringList &lines);
    // Replaces, pair by pair, every name of map ("name=value" lines) by its
    // value.
    static void ISO646Decode(const QStringList &map, QString &res);
    // Writes the text as UTF-16 little-endian with its byte-order mark,
    // replacing the file; a failure is shown and leaves an old file as it was.
    static void SaveToUnicodeFile(const QString &aSource, const QString &aFileName);

private:
    Context m;
};
