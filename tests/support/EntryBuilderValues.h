#pragma once

// Everything an entry builder is given, owned by a test: the builder and the
// parts of the search component built on it run without a component.

#include "record/uVikNotice.h"
#include "search/EntryBuilder.h"

#include <functional>
#include <utility>

namespace testsupport {

struct EntryBuilderValues
{
    TVikNotice notice;
    TRecordList list;
    TSiteConnection site;
    TListSettings order;
    QString cfgFilePath;
    QString indexCharToDelete;
    QStringList locationCodes;
    bool saveRecordsToFile = false;
    int maxFields = 0;

    TEntryBuilder builder(std::function<void()> displaying = {},
                          std::function<void()> loadProfile = {})
    {
        return TEntryBuilder({.notice = notice,
                              .list = list,
                              .site = site,
                              .order = order,
                              .cfgFilePath = cfgFilePath,
                              .indexCharToDelete = indexCharToDelete,
                              .locationCodes = locationCodes,
                              .saveRecordsToFile = saveRecordsToFile,
                              .maxFields = maxFields,
                              .displaying = std::move(displaying),
                              .loadProfile = std::move(loadProfile)});
    }
};

} // namespace testsupport
