// The plan of a feeding into the cataloguing client's editor: which lines go,
// and as which tag, indicators and data.

#include "handover/VirtuaFeed.h"

#include "support/PrintQt.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One step as "kind|tag|indicators|data".
QString describe(const TFeedLine &step)
{
    // The names are indexed by the kind's integer value, so they must follow the order comment,
    // small, field.
    static const char *const kinds[] = {"comment", "small", "field"};
    return QString::fromLatin1(kinds[int(step.kind)]) + u'|' + step.tag + u'|' + step.indicators +
           u'|' + step.data;
}

} // namespace

// A "#" line is a comment whose tag is its first three characters; a line under 8 characters is
// small, with the tag still taken from its first three. Control fields (005, 007) get blank
// indicators and their data from index 4, trimmed. Data fields, 009 included, take indicators from
// indices 4–5 and data from index 7, with trailing blanks trimmed.
TEST(FeedPlan, EachLineIsSkippedReportedOrSplitIntoTagIndicatorsAndData)
{
    const struct
    {
        const char *name;
        QString line;
        QString step;
    } cases[] = {
        {"a comment", u"# 650  0 $a Paris"_s, u"comment|# 6||"_s},
        {"an empty line", QString(), u"small|||"_s},
        {"7 characters", u"650  0 "_s, u"small|650||"_s},
        {"8 characters: a field", u"650  0 x"_s, u"field|650| 0|x"_s},
        {"a control field: blank indicators, data from the 4th character", u"005 20240101"_s,
         u"field|005|  |20240101"_s},
        {"a control field's data is trimmed", u"007   ta   "_s, u"field|007|  |ta"_s},
        {"009 is a data field", u"009 12 $a x"_s, u"field|009|12|$a x"_s},
        {"a data field: 5th and 6th characters, data from the 8th", u"245 10 $a Titre / $c A. "_s,
         u"field|245|10|$a Titre / $c A."_s},
        {"blank indicators of a data field are sent as they are", u"500    $a Note"_s,
         u"field|500|  |$a Note"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TFeedLine> plan = PlanFeed({c.line});
        ASSERT_EQ(plan.size(), 1);
        EXPECT_EQ(describe(plan.first()), c.step);
        // Each step keeps its source line unchanged beside the parsed parts.
        EXPECT_EQ(plan.first().line, c.line);
    }
}

TEST(FeedPlan, The040AndSiteLinesLeaveOnlyWhenThe040WasUpdated)
{
    // The 930 line is never removed; only the 040 line and the site's tag (915) are candidates.
    const QStringList lines{u"040    $a FR $b fre"_s, u"245 10 $a Titre"_s, u"915    $a OVRA"_s,
                            u"930    $a X"_s};
    const struct
    {
        const char *name;
        // From the case names, the removal's fields are whether the 040 was updated, whether the
        // record holds the site's field, and that field's tag.
        TFeedRemoval removal;
        QStringList tags;
    } cases[] = {
        {"not updated: every line goes",
         {false, true, u"915"_s},
         {u"040"_s, u"245"_s, u"915"_s, u"930"_s}},
        {"updated, the record without the site's field",
         {true, false, u"915"_s},
         {u"245"_s, u"915"_s, u"930"_s}},
        {"updated, the record with the site's field", {true, true, u"915"_s}, {u"245"_s, u"930"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList tags;
        for (const TFeedLine &step : PlanFeed(lines, c.removal))
            tags.append(step.tag);
        EXPECT_EQ(tags, c.tags);
    }
}
