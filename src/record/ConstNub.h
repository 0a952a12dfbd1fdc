#pragma once

// Constants shared by the record model.

#include <QString>

namespace ConstNub {

// The subfield mark of the MARC text form.
inline constexpr QChar SubfieldMark = u'$';

} // namespace ConstNub
