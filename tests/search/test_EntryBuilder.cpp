// The entry builder on values of its own, without a search component: the
// entries take the site it is given, its hooks fire as the component's events
// would, and the re-sort keys each entry by its own site and gives the site
// back.

#include "search/EntryBuilder.h"

#include "support/EntryBuilderValues.h"
#include "support/PrintQt.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(EntryBuilder, FillsTheListItIsGivenFromTheValuesItIsGiven)
{
    testsupport::EntryBuilderValues values;
    TRecordList &list = values.list;
    list.SetSorted(true);
    TSiteConnection &site = values.site;
    TListSettings &order = values.order;
    order.SortResult = TSortType::byTitle;
    order.DisplayOptions.insert(TZones::oTitle);
    const int &maxFields = values.maxFields;
    int shown = 0;
    int loads = 0;
    TEntryBuilder builder = values.builder([&shown] { ++shown; }, [&loads] { ++loads; });

    const QString leader = u"00000nam a2200000 a 4500"_s;
    site.HostName = u"XYZ"_s;
    site.Host = u"xyz.example"_s;
    builder.AddRecordToDisplayList(u"001 x\r\n020    $a 1\r\n245 10 $a Alpha"_s, QString(), leader,
                                   1);
    site.HostName = u"ABC"_s;
    site.Host = u"abc.example"_s;
    builder.AddRecordToDisplayList(u"001 a\r\n245 10 $a Zeta"_s, QString(), leader, 2);

    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Objects(0)->HostName(), u"XYZ"_s);
    EXPECT_EQ(list.Objects(0)->Server(), u"xyz.example"_s);
    EXPECT_EQ(list.Objects(0)->ISBD(), u"Alpha"_s);
    EXPECT_EQ(list.Objects(1)->HostName(), u"ABC"_s);
    EXPECT_EQ(maxFields, 3);
    EXPECT_EQ(shown, 2);
    // Without a profile table there is no profile to load.
    EXPECT_EQ(loads, 0);

    order.SortResult = TSortType::BySite;
    builder.SortListAgain();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Objects(0)->HostName(), u"ABC"_s);
    EXPECT_TRUE(list.Strings(0).startsWith(u"ABC$"_s)) << list.Strings(0).toStdString();
    EXPECT_EQ(site.HostName, u"ABC"_s);
}

TEST(EntryBuilder, FilterAndZoneValuesTakeTheSettingsTheyAreGiven)
{
    const QString marc = u"001 a\r\n650  0 $a Chats\r\n650  0 $a Chiens"_s;
    EXPECT_TRUE(TEntryBuilder::RecordFiltered(u"650$a%chat\u00A71"_s, marc));
    EXPECT_FALSE(TEntryBuilder::RecordFiltered(u"650$a%oiseau\u00A71"_s, marc));

    TListSettings order;
    order.SortZone = u"650$a"_s;
    TRecord rec;
    TEntryBuilder::GetSortZoneValues(order, marc, rec);
    EXPECT_EQ(rec.SortValues, (QStringList{u"Chats"_s, u"Chiens"_s}));
}
