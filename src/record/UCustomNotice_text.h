#pragma once

// Text helpers shared by the record object's source files (not part of the
// record object's interface).

#include "record/nubUtils.h"
#include "record/nubUtils_internal.h"

#include <QString>

namespace noticetext {

using nubutils_internal::collapseBlanks;
using nubutils_internal::isDigit;
using nubutils_internal::tagOf;
using nubutils_internal::tagView;

// Accent-folded, upper-cased copy of t that keeps every position of t, so
// that a place found in it is the same place in t ("Ä" gives "A", not "AE").
inline QString foldKeepingPositions(const QString &t)
{
    QString out;
    out.reserve(t.size());
    for (QChar c : t) {
        const QString f = FoldAccents(QString(c));
        out.append(f.isEmpty() ? c : f.at(0));
    }
    return out;
}

} // namespace noticetext
