/*
 * Orders QStringLists by rtl::CompareText: a whole-list sort with optional removal of equal lines,
 * a binary-search insert, and a sort on the first three characters alone.
 */
#include "SortedLines.h"

#include "platform/RtlText.h"

#include <algorithm>

namespace {

bool lessText(const QString &a, const QString &b)
{
    return rtl::CompareText(a, b) < 0;
}

} // namespace

void SortLines(QStringList &lines, bool dropDuplicates)
{
    // A stable sort keeps equal lines in input order, so unique keeps the first of them.
    std::stable_sort(lines.begin(), lines.end(), lessText);
    if (!dropDuplicates)
        return;
    // unique removes only adjacent equals; after the sort, all equal lines are adjacent.
    const auto last =
        std::unique(lines.begin(), lines.end(),
                    [](const QString &a, const QString &b) { return rtl::CompareText(a, b) == 0; });
    lines.erase(last, lines.end());
}

void SortLinesByTag(QStringList &lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const QString &a, const QString &b) {
        return QStringView(a).left(3).compare(QStringView(b).left(3)) < 0;
    });
}

bool AddSortedLine(QStringList &lines, const QString &line)
{
    // lines must already be sorted by lessText for lower_bound.
    const auto at = std::lower_bound(lines.begin(), lines.end(), line, lessText);
    if (at != lines.end() && rtl::CompareText(*at, line) == 0)
        return false;
    lines.insert(at, line);
    return true;
}
