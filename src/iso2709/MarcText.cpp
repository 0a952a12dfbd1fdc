/*
 * Finds where a MARC text line's field text starts and what kind of field it is, reading the
 * indicators of a data field only when no subfield mark stands in their place.
 */
#include "iso2709/MarcText.h"

namespace marctext {

bool isControlTag(QStringView tag)
{
    // Compares the first three characters as text: "008" sorts before "010", while "245" sorts
    // after it.
    return tag.left(3).compare(u"010") < 0;
}

LineLayout layoutOf(QStringView line)
{
    LineLayout layout;
    if (isControlTag(line.left(3))) {
        layout.kind = FieldKind::Control;
        layout.textFrom = std::min<qsizetype>(4, line.size());
        return layout;
    }
    if (!line.contains(u'$')) {
        layout.textFrom = std::min<qsizetype>(4, line.size());
        return layout;
    }
    layout.kind = FieldKind::Data;
    // A mark where the indicators should stand: the indicators are missing.
    const auto startsMark = [line](qsizetype i) {
        return i < line.size() && detail::isMarkAt(line.utf16() + i, line.size() - i, 0);
    };
    const auto at = [line](qsizetype i) { return i < line.size() ? line[i].unicode() : u' '; };
    // In "650 $a Roman" the mark stands at 4, so both indicators stay blanks; in "650 1$a" it
    // stands at 5, so only ind1 is read.
    if (startsMark(4)) {
        layout.textFrom = 4;
    } else if (startsMark(5)) {
        layout.ind1 = at(4);
        layout.textFrom = 5;
    } else {
        layout.ind1 = at(4);
        layout.ind2 = at(5);
        layout.textFrom = std::min<qsizetype>(6, line.size());
    }
    return layout;
}

} // namespace marctext
