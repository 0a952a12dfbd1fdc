#include "handover/VirtuaFeed.h"

#include "platform/RtlText.h"

using namespace Qt::StringLiterals;

namespace {

// The shortest line that holds a tag, indicators and some data.
constexpr qsizetype kShortestField = 8;

bool removed(const QString &tag, const TFeedRemoval &removal)
{
    if (!removal.code040Updated)
        return false;
    return tag == u"040"_s ||
           (removal.siteField && !removal.siteCode.isEmpty() && tag == rtl::Trim(removal.siteCode));
}

} // namespace

QList<TFeedLine> PlanFeed(const QStringList &lines, const TFeedRemoval &removal)
{
    QList<TFeedLine> plan;
    plan.reserve(lines.size());
    for (const QString &line : lines) {
        TFeedLine step;
        step.line = line;
        step.tag = rtl::Trim(line.left(3));
        if (removed(step.tag, removal))
            continue;
        if (line.startsWith(u'#')) {
            step.kind = TFeedLine::Kind::Comment;
        } else if (line.size() < kShortestField) {
            step.kind = TFeedLine::Kind::TooSmall;
        } else if (step.tag < u"009"_s) {
            step.indicators = u"  "_s;
            step.data = rtl::Trim(line.mid(3));
        } else {
            step.indicators = line.mid(4, 2);
            step.data = rtl::Trim(line.mid(7));
        }
        plan.append(step);
    }
    return plan;
}
