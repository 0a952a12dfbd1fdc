#pragma once

// One record of MARC text as a MARCXML record element, prepared for a printed
// catalogue when asked (sort keys, sort numbers, non-sort marks taken out,
// hyphenated ISBNs).

#include <QString>
#include <QStringList>

#include <functional>

class IXMLCursor;
class MarcXmlWriter;

class TMarcToXml
{
public:
    // indexFields: the index definitions of a printed catalogue's records
    // (none: a sort key of the 245); log takes what a record lost on the way.
    TMarcToXml(const QStringList &indexFields, std::function<void(const QString &)> log);

    // Appends the record res (MARC text, one field a line) as a MARCXML
    // "record" element below the element document stands on (as the
    // document's element of an empty cursor; nowhere on a cursor on no
    // node). Leader, when not empty, gives a "leader" element, Idx, when not
    // 0, a "recno" element; MarcHeader puts "marc:" before the names and
    // declares that prefix on the cursor's element unless it is in force
    // there; aFormatISBN hyphenates ISBNs with a right check character;
    // isFOP prepares the record for a printed catalogue (IndexFields, sort
    // subfields, lines sorted). Values keep the blank that stood before the
    // next subfield mark. Errors are shown ("XML error with : " and the
    // record's first line); characters XML cannot hold are left out and
    // logged.
    void MarcToXMLList(IXMLCursor &document, const QString &res, const QString &Leader, int Idx,
                       bool MarcHeader, bool aFormatISBN, bool isFOP);
    // The same record element written by writer, whose prefix takes the
    // place of MarcHeader: an export that only saves MARCXML writes its file
    // record by record. A file that does not take the text throws
    // ERecordCodecError to the caller.
    void MarcToXMLList(MarcXmlWriter &writer, const QString &res, const QString &Leader, int Idx,
                       bool aFormatISBN, bool isFOP);

private:
    const QStringList &m_indexFields;
    std::function<void(const QString &)> m_log;
};
