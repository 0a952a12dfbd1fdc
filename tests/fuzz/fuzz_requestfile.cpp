// Search request files from outside (a cataloguer's folder, the command
// line): any bytes give 42 values of at most the longest a line edit holds,
// or a refusal that names the file; the values written back read as the
// same values.

#include "FuzzCheck.h"

#include "platform/MessageError.h"
#include "search/SearchRequestFile.h"

#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzFile(u"fuzz.src"_s, data, size);
    QStringList values;
    try {
        values = requestfile::Read(path);
    } catch (const EInOutError &e) {
        FUZZ_CHECK(e.message().contains(path));
        return 0;
    }
    FUZZ_CHECK(values.size() == requestfile::LineCount);
    for (const QString &value : values) {
        FUZZ_CHECK(value.size() <= requestfile::MaxValueLength);
        FUZZ_CHECK(!value.contains(u'\r') && !value.contains(u'\n'));
    }
    const QString again = path + u".again"_s;
    QFile out(again);
    FUZZ_CHECK(out.open(QIODevice::WriteOnly));
    out.write(requestfile::Encode(values, again));
    out.close();
    FUZZ_CHECK(requestfile::Read(again) == values);
    return 0;
}
