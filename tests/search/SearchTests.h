#pragma once

// Helpers of the search component's tests.

#include "search/uZ3950compo.h"

#include <QStringList>

namespace searchtests {

// The 001 of each entry of the component's result list, in list order.
inline QStringList entryIds(const TZ3950 &z)
{
    using namespace Qt::StringLiterals;
    QStringList ids;
    for (int i = 0; i < z.RecordList.Count(); ++i)
        for (const QString &line : z.GetRecord(i)->MARC().split(u"\r\n"_s))
            if (line.startsWith(u"001 "_s))
                ids << line.mid(4).trimmed();
    return ids;
}

} // namespace searchtests
