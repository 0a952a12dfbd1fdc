// ISO 2709 reading and writing: any bytes are read or refused with the
// codec's own error, what the writer writes reads back, and once the text has
// settled, writing and reading come back to the same text and the same
// bytes. The MARCXML of that text is well-formed.

#include "FuzzCheck.h"

#include "record/UCustomNotice.h"
#include "record/UCustomNotice_codecs.h"
#include "record/mirtXMLCursor.h"

#include "platform/RtlText.h"

#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

struct Decoded
{
    QString leader;
    QStringList lines;
};

// The record's text with its data read as UTF-8, as the program holds it.
Decoded decode(TCustomNotice &notice, const QByteArray &record)
{
    Decoded d;
    const QString text = notice.ISO2709Decode(nullptr, d.leader, record);
    d.lines = rtl::SplitListText(QString::fromUtf8(text.toLatin1()));
    return d;
}

QByteArray encode(TCustomNotice &notice, const Decoded &d)
{
    notice.SetLeader(d.leader);
    QStringList lines = d.lines;
    return notice.ISO2709(nullptr, lines, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzFolder();
    TCustomNotice notice;
    Decoded first;
    QByteArray written;
    try {
        first = decode(notice, fuzzBytes(data, size));
        written = encode(notice, first);
    } catch (const ERecordCodecError &) {
        // Not a record, or lines that cannot be written: refused.
        notice.NubError.clear();
        return 0;
    }
    // What the writer wrote is a record. Reading it may still settle the
    // text once (a character that was not UTF-8 was written as U+FFFD, which
    // reads as "|"); from there on reading and writing give the same text and
    // the same bytes.
    const Decoded second = decode(notice, written);
    const QByteArray again = encode(notice, second);
    const Decoded third = decode(notice, again);
    const QByteArray settled = encode(notice, third);
    FUZZ_CHECK(settled == again);
    const Decoded fourth = decode(notice, settled);
    FUZZ_CHECK(fourth.lines == third.lines);
    FUZZ_CHECK(fourth.leader == third.leader);

    TXMLCursor document;
    XMLCursorPtr collection = document.AppendChild(u"collection"_s, QString());
    notice.MarcToXML(third.lines.join(u"\r\n"_s), third.leader, *collection, false);
    TXMLCursor reread;
    reread.LoadXML(document.XML());
    FUZZ_CHECK(reread.Select(u"//record"_s)->Count() == 1);

    // The record's errors are not saved to a file by the fuzz run.
    notice.NubError.clear();
    return 0;
}
