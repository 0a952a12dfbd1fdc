// Translation files (one of the kinds a configuration server delivers):
// any bytes are read or refused with a reason; each row read is the one
// found for its window and id, and the rows stand in the order of the two.

#include "FuzzCheck.h"

#include "gui/LanguageDispatcher.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TLanguageDispatcher::Table table;
    QString why;
    if (!TLanguageDispatcher::Parse(fuzzBytes(data, size), table, &why)) {
        FUZZ_CHECK(!why.isEmpty());
        return 0;
    }
    FUZZ_CHECK(!table.isEmpty());
    for (qsizetype i = 0; i < table.size(); ++i) {
        const TLanguageDispatcher::Row &row = table.at(i);
        FUZZ_CHECK(!row.window.isEmpty() && !row.id.isEmpty());
        FUZZ_CHECK(TLanguageDispatcher::Find(table, row.window, row.id) == &row);
        if (i > 0) {
            const TLanguageDispatcher::Row &previous = table.at(i - 1);
            FUZZ_CHECK(previous.window < row.window ||
                       (previous.window == row.window && previous.id < row.id));
        }
    }
    return 0;
}
