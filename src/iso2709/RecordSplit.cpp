#include "iso2709/RecordSplit.h"

#include "iso2709/MarcUnit.h"

#include "platform/RtlText.h"

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// The length a record's first five bytes declare, or -1 when they are no
// number.
qint64 declaredLength(const QByteArray &raw)
{
    if (raw.size() < 5)
        return -1;
    qint64 length = 0;
    for (int i = 0; i < 5; ++i) {
        if (raw[i] < '0' || raw[i] > '9')
            return -1;
        length = length * 10 + (raw[i] - '0');
    }
    return length;
}

} // namespace

bool iso2709::isBlank(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) <= 0x20; });
}

// The record's 001 for error messages: from the record model's reading, else
// from the raw record's directory, else the record's number.
QString iso2709::errorKey(const QString &read, const QByteArray &raw, qint64 number)
{
    QString bibId;
    if (!read.isEmpty()) {
        for (const QString &line : rtl::SplitListText(read))
            if (line.startsWith(u"001"_s)) {
                bibId = rtl::Trim(line.mid(3));
                break;
            }
    } else {
        try {
            const TMarc marc(QString::fromLatin1(raw));
            for (int i = 1; i <= marc.Count(); ++i)
                if (marc.GetFieldTag(i) == u"001"_s) {
                    bibId = rtl::Trim(marc.GetSubFieldsAsString(i));
                    break;
                }
        } catch (const std::exception &) {
        }
    }
    return bibId.isEmpty() ? u"(record %1)"_s.arg(number) : bibId;
}

// The error line of a record that the file's end cut off, or nothing.
QString iso2709::cutOff(const QByteArray &raw, qint64 number)
{
    const qint64 length = declaredLength(raw);
    if (length <= raw.size())
        return {};
    return u"Error BibID: "_s + errorKey(QString(), raw, number) +
           u" : the record is cut off (%1 of its %2 bytes)"_s.arg(raw.size()).arg(length);
}
