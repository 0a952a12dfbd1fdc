/*
 * Finds a table entry by name, ignoring case, with a linear scan; the first match is returned,
 * else nullptr.
 */
#include "search/SettingsDefaults.h"

namespace settingsdefaults {

const Entry *Find(QStringView name)
{
    for (const Entry &e : kTable)
        if (name.compare(QStringView(e.name.data(), qsizetype(e.name.size())),
                         Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

} // namespace settingsdefaults
