#pragma once

// Entries of a search component's result list made as a search makes them.

#include "platform/RtlText.h"
#include "search/uZ3950compo.h"

namespace testsupport {

// One entry of the component's list, as a search adds it: the record
// object holds the record, the entry takes its fields.
inline void addRecord(TZ3950 &z, const QStringList &fields, const QString &leader,
                      const QString &display)
{
    z.Notice->Clear();
    z.Notice->SetLeader(leader);
    z.Notice->setTextMARC(fields);
    z.AddRecordToList(display, rtl::ListText(fields), leader, false);
}

} // namespace testsupport
