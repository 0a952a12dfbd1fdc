#pragma once

// Bytes of ISO 2709 records (a file read whole, a text held in memory) split
// into records, and the lines that tell of a record that cannot be read.

#include "iso2709/Iso2709Layout.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace iso2709 {

// The bytes hold nothing above blank.
bool isBlank(const QByteArray &bytes);

// The record's 001 for error messages: from the record model's reading, else
// from the raw record's directory, else the record's number.
QString errorKey(const QString &read, const QByteArray &raw, qint64 number);

// The error line of a record that the file's end cut off, or nothing.
QString cutOff(const QByteArray &raw, qint64 number);

// Calls record(raw) for each record of the text: the bytes up to and with
// each record end, leaving out blank ones and what follows the last record
// end. record returns false to end the reading.
template <class F>
void forEachRecord(const QByteArray &text, F &&record, QStringList *errors = nullptr)
{
    using namespace Qt::StringLiterals;
    for (qsizetype from = 0, number = 1;; ++number) {
        const qsizetype end = text.indexOf(char(RecordEnd), from);
        if (end < 0) {
            // A last record without its end was cut off.
            const QByteArray rest = text.mid(from);
            if (errors && !isBlank(rest))
                errors->append(cutOff(rest, number).isEmpty()
                                   ? u"Error BibID: "_s + errorKey(QString(), rest, number) +
                                         u" : the record has no record end"_s
                                   : cutOff(rest, number));
            return;
        }
        const QByteArray raw = text.mid(from, end + 1 - from);
        from = end + 1;
        if (isBlank(raw.chopped(1)))
            continue;
        if (!record(raw))
            return;
    }
}

} // namespace iso2709
