// The table layer over datapackets from outside (site profiles, mapping
// tables, scripts): any text is loaded or refused with the table's error, and
// a loaded table's datapacket loads again into the same datapacket.

#include "FuzzCheck.h"

#include "platform/ClientDataSet.h"

#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TClientDataSet table;
    try {
        table.SetXMLData(QString::fromUtf8(fuzzBytes(data, size)));
    } catch (const EDatabaseError &) {
        return 0;
    }
    // Every row and field is read.
    for (table.First(); !table.Eof(); table.Next())
        for (int i = 0; i < table.FieldCount(); ++i)
            table.Fields(i).AsString();

    QString xml;
    try {
        xml = table.XMLData();
    } catch (const EDatabaseError &) {
        // A value that XML cannot carry is refused, not written.
        return 0;
    }
    TClientDataSet again;
    again.SetXMLData(xml);
    FUZZ_CHECK(again.RecordCount() == table.RecordCount());
    FUZZ_CHECK(again.FieldCount() == table.FieldCount());
    FUZZ_CHECK(again.XMLData() == xml);
    return 0;
}
