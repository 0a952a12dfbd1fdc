// The file indexer and the record parser: any file is indexed to its end,
// every indexed record is read, and parsing a record costs no more parts than
// it has bytes.

#include "FuzzCheck.h"

#include "iso2709/MarcUnit.h"

#include "platform/ConvertError.h"

#include <chrono>
#include <cstdint>
#include <thread>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzFile(u"input.mrc"_s, data, size);
    TMarc_List list;
    list.LoadFromFile(path);
    while (list.percent.load() != MarcIndexDone)
        std::this_thread::sleep_for(std::chrono::microseconds(50));

    qint64 covered = 0;
    for (qint64 index = 0; index < list.GetCount(); ++index) {
        const QString raw = list.GetRaw(index + 1);
        FUZZ_CHECK(raw.size() <= 100000);
        covered += raw.size();
        try {
            const TMarc marc = list.GetMarc(index);
            qsizetype parts = 0;
            for (int i = 1; i <= marc.Count(); ++i) {
                parts += marc.GetSubFieldCount(i);
                FUZZ_CHECK(marc.GetSubFieldsAsString(i).size() <= 3 * raw.size() + 2);
            }
            FUZZ_CHECK(parts <= raw.size() + marc.Count());
        } catch (const EConvertError &) {
            // A leader or directory entry that is not a number.
        }
    }
    // Records do not overlap: together they are never longer than the file.
    FUZZ_CHECK(covered <= qint64(size));
    return 0;
}
