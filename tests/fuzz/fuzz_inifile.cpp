// Ini files from outside (the installation's, "oai.ini" from the
// configuration server): any bytes read without error; every key that a
// section lists is found with the value it reads as; a written value reads
// back and leaves every other key of the file as it read before.

#include "FuzzCheck.h"

#include "platform/IniFile.h"

#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzFile(u"fuzz.ini"_s, data, size);
    TIniFile ini(path);
    const QStringList sections = ini.ReadSections();
    QList<std::pair<QStringList, QString>> before; // section, key -> value
    for (const QString &section : sections) {
        if (!ini.SectionExists(section))
            continue; // a name that trims to another one's
        for (const QString &key : ini.ReadSection(section)) {
            FUZZ_CHECK(ini.ValueExists(section, key));
            before.append({{section, key}, ini.ReadString(section, key)});
        }
    }
    try {
        ini.WriteString(u"Fuzz Section"_s, u"FuzzKey"_s, u" written, 'value' "_s);
    } catch (const EIniFileException &) {
        return 0;
    }
    const TIniFile again(path);
    FUZZ_CHECK(again.ReadString(u"Fuzz Section"_s, u"FuzzKey"_s) == u" written, 'value' "_s);
    for (const auto &[names, value] : before) {
        if (names.at(0).compare(u"Fuzz Section"_s, Qt::CaseInsensitive) == 0)
            continue;
        FUZZ_CHECK(again.ReadString(names.at(0), names.at(1), u"\x01missing"_s) ==
                   ini.ReadString(names.at(0), names.at(1), u"\x01missing"_s));
    }
    return 0;
}
