// MARCXML from outside read as a stream: any bytes give records and then the
// end or an error, after which nothing more comes; bytes that are UTF-8 and
// say nothing of their encoding give the same as their decoded text; the one
// record of an answer comes only from a whole document.

#include "FuzzCheck.h"

#include "record/MarcXmlReader.h"

#include <QBuffer>
#include <QList>

#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

struct Reading
{
    QList<MarcXmlRecord> records;
    bool failed = false;
};

Reading readAll(MarcXmlReader &reader)
{
    Reading reading;
    MarcXmlRecord record;
    while (reading.records.size() < 1000 && reader.next(record)) {
        for (const QString &line : record.lines)
            FUZZ_CHECK(!line.contains(u'\n') && !line.contains(u'\r'));
        reading.records.append(record);
    }
    reading.failed = !reader.error().isEmpty();
    if (reading.records.size() < 1000)
        FUZZ_CHECK(!reader.next(record));
    return reading;
}

bool sameRecords(const Reading &a, const Reading &b)
{
    if (a.failed != b.failed || a.records.size() != b.records.size())
        return false;
    for (qsizetype i = 0; i < a.records.size(); ++i)
        if (a.records[i].leader != b.records[i].leader || a.records[i].lines != b.records[i].lines)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzFolder();
    const QByteArray bytes = fuzzBytes(data, size);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    MarcXmlReader fromBytes(buffer, MarcXmlReader::Records::Answer,
                            MarcXmlReader::LineForm::Import);
    const Reading byBytes = readAll(fromBytes);

    const QString text = QString::fromUtf8(bytes);
    if (bytes.isValidUtf8() && !bytes.contains(char(0)) && !bytes.startsWith("\xEF\xBB\xBF") &&
        !bytes.contains("encoding")) {
        MarcXmlReader fromText(text, MarcXmlReader::Records::Answer,
                               MarcXmlReader::LineForm::Import);
        FUZZ_CHECK(sameRecords(byBytes, readAll(fromText)));
    }

    MarcXmlReader one(text, MarcXmlReader::Records::FirstWithFields,
                      MarcXmlReader::LineForm::Record);
    const Reading first = readAll(one);
    FUZZ_CHECK(first.records.size() <= 1);
    FUZZ_CHECK(!(first.failed && !first.records.isEmpty()));
    return 0;
}
