// ISO 2709 reading and writing: any bytes are read or refused with the
// codec's own error, the reading as UTF-8 lines agrees with the reading of
// bytes decoded whole, what the writer writes reads back, and once the text has
// settled, writing and reading come back to the same text and the same
// bytes. The MARCXML of that text is well-formed.

#include "FuzzCheck.h"

#include "record/UCustomNotice.h"
#include "record/UCustomNotice_codecs.h"
#include "record/mirtXMLCursor.h"

#include "platform/RtlText.h"

#include <QStringDecoder>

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

// The reading as UTF-8 lines gives what the reading of bytes gives once its
// text is decoded whole and split at CR LF; it leaves alone only text that
// is not UTF-8, or holds a line end of a tag (a CR or LF beside the line
// ends).
void checkUtf8Reading(TCustomNotice &notice, const QByteArray &record, const Decoded &d)
{
    QString leader;
    QStringList lines;
    const bool read = notice.ISO2709DecodeUtf8(leader, record, lines);
    QString bytesLeader;
    const QByteArray bytes = notice.ISO2709DecodeBytes(bytesLeader, record);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString whole = utf8.decode(bytes);
    if (!read) {
        FUZZ_CHECK(utf8.hasError() || whole.contains(u'\r') || whole.contains(u'\n'));
        return;
    }
    FUZZ_CHECK(!utf8.hasError());
    FUZZ_CHECK(leader == d.leader);
    FUZZ_CHECK(lines == (whole.isEmpty() ? QStringList() : whole.split(u"\r\n"_s)));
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
        const QByteArray record = fuzzBytes(data, size);
        first = decode(notice, record);
        checkUtf8Reading(notice, record, first);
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
