#pragma once

// The one clock of the program. Nothing reads the system time directly, so
// that tests can set the time.

#include <QDateTime>

namespace Clock {

QDateTime now();
// From now on now() gives this moment (tests).
void setFixed(const QDateTime &moment);
// Back to the system time.
void clearFixed();

} // namespace Clock
