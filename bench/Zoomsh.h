#pragma once

// zoomsh, YAZ's own Z39.50 client, as the reference of the search
// benchmarks.

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QStringList>

namespace bench {

// Wall-clock seconds of one zoomsh run of the commands, stopping at the
// first that fails ("-e"); -1 when it did not start or failed.
inline double zoomshSeconds(const QStringList &commands)
{
    const QStringList arguments = QStringList{QStringLiteral("-e")} + commands;
    QElapsedTimer t;
    t.start();
    const testsupport::ProgramResult p =
        testsupport::runProgram(QStringLiteral("zoomsh"), arguments);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    return p.started && p.exitCode == 0 ? seconds : -1;
}

} // namespace bench
