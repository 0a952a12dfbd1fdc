// The mapping tables as a set is made: every table declared, and each set
// its own, however many are made and on whatever thread.

#include "search/MappingTables.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// This holds one table's expected state in a new set; the member pointer lets one loop check every
// table of a set.
struct Expected
{
    TClientDataSet TMappingTables::*table;
    int fields;
    QString index; // empty: none
    bool open;     // open and empty from the start
};

// Of the six tables, the first four are declared but closed, while Subfields and Vericat are open
// and empty; Vericat alone has no index.
const Expected kTables[] = {
    {&TMappingTables::Unimarc, 7, u"INDEX1"_s, false},
    {&TMappingTables::InterMarc, 7, u"INDEX1"_s, false},
    {&TMappingTables::Marc21, 4, u"MAIN_INDEX"_s, false},
    {&TMappingTables::CountryCodes, 4, u"CITY"_s, false},
    {&TMappingTables::Subfields, 6, u"SubfieldIndex"_s, true},
    {&TMappingTables::Vericat, 3, {}, true},
};

// Empty string when the set is as a new one should be, else what is not.
QString fault(const TMappingTables &set)
{
    // The first mismatch is returned with what differs, named by the table's index, or by
    // "Vericat" where there is none.
    for (const Expected &e : kTables) {
        const TClientDataSet &t = set.*e.table;
        const QString name = e.index.isEmpty() ? u"Vericat"_s : e.index;
        if (t.DeclaredFields().size() != e.fields)
            return name + u": fields"_s;
        if (e.index.isEmpty() ? !t.IndexDefs().isEmpty()
                              : t.IndexDefs().size() != 1 || t.IndexDefs()[0].name != e.index)
            return name + u": index"_s;
        if (t.Active() != e.open || (e.open && t.RecordCount() != 0))
            return name + u": state"_s;
        // A new set has no file name on any table.
        if (!t.FileName().isEmpty())
            return name + u": file"_s;
    }
    return {};
}

} // namespace

TEST(MappingTables, EveryTableStartsDeclared)
{
    const TMappingTables set;
    EXPECT_EQ(fault(set), QString());
    // Marc21 and Subfields trim trailing blanks; Unimarc does not.
    EXPECT_TRUE(set.Marc21.TrimTrailingBlanks());
    EXPECT_TRUE(set.Subfields.TrimTrailingBlanks());
    EXPECT_FALSE(set.Unimarc.TrimTrailingBlanks());
    EXPECT_EQ(set.CountryCodes.IndexDefs()[0].options, TClientDataSet::ixPrimary |
                                                           TClientDataSet::ixUnique |
                                                           TClientDataSet::ixCaseInsensitive);
}

TEST(MappingTables, WhatOneSetChangesReachesNoOther)
{
    // The first set gets rows, an index, a file name and new fields; the later set still passing
    // fault shows none of these reached it.
    TMappingTables first;
    first.Subfields.Append();
    first.Subfields.FieldByName(u"OldZone"_s).SetAsString(u"200"_s);
    first.Subfields.Post();
    first.Vericat.Append();
    first.Vericat.FieldByName(u"FileName"_s).SetAsString(u"a.xml"_s);
    first.Vericat.Post();
    first.Unimarc.AddIndex(u"EXTRA"_s, u"NewZone"_s);
    first.CountryCodes.SetFileName(u"places.cds"_s);
    first.Marc21.DeclareFields({{u"Zone"_s, TFieldType::String, 3, 0}});

    const TMappingTables later;
    EXPECT_EQ(fault(later), QString());

    // The configuration window's way: a copy edited, the original kept.
    TMappingTables copy = later;
    // Editing the copy adds a row to it only, and the set it was copied from still passes.
    copy.Subfields.Append();
    copy.Subfields.FieldByName(u"OldZone"_s).SetAsString(u"700"_s);
    copy.Subfields.Post();
    EXPECT_EQ(copy.Subfields.RecordCount(), 1);
    EXPECT_EQ(fault(later), QString());
}

TEST(MappingTables, SetsMadeOnSeveralThreadsAtOnceAreEachWhole)
{
    // Each thread builds up to 50 sets and stops at its first fault; faults[i] is written only by
    // thread i and read after all joins.
    constexpr int kThreads = 4;
    std::vector<QString> faults(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&faults, i] {
            for (int n = 0; n < 50 && faults[i].isEmpty(); ++n) {
                TMappingTables set;
                faults[i] = fault(set);
                // A row is added before each set is destroyed, so each set is used and not only
                // built.
                set.Subfields.Append();
                set.Subfields.Post();
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (const QString &f : faults)
        EXPECT_EQ(f, QString());
}
