// The XML cursor over files from outside: any bytes are loaded or refused
// with the cursor's error; a loaded document is walked, and its XML loads
// again and is then written alike.

#include "FuzzCheck.h"

#include "record/mirtXMLCursor.h"

#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzFile(u"input.xml"_s, data, size);
    TXMLCursor cursor;
    try {
        cursor.Load(path);
    } catch (const EXMLCursorError &) {
        return 0;
    }
    XMLCursorPtr nodes = cursor.Select(u"//*"_s);
    int walked = 0;
    for (nodes->First(); !nodes->Eof() && walked < 1000; nodes->Next(), ++walked) {
        nodes->NodeName();
        nodes->GetValue(u"."_s);
        nodes->GetValue(u"@*"_s);
    }
    // The cursor's XML loads again; from there on it is written alike (the
    // first writing may still turn characters into references or back).
    TXMLCursor again;
    again.LoadXML(cursor.XML());
    const QString xml = again.XML();
    TXMLCursor third;
    third.LoadXML(xml);
    FUZZ_CHECK(third.XML() == xml);
    return 0;
}
