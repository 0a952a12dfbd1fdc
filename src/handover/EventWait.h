#pragma once

// The hand-over's waits with the event loop running, in one place. Keys go
// to another program from the window's thread, a pause apart, and the helper
// under Wine is asked on that thread too: meanwhile this program must keep
// serving the clipboard the client pastes from (X11 and Wine ask its owner
// for the text) and keep its windows painted, but must not take the
// cataloguer's clicks and keys, which would run another handler in the
// middle of this one (a window closed under the feeding, a second hand-over
// started). Their input stays queued until the wait is over.

#include <QDeadlineTimer>

#include <functional>

class QEventLoop;

// Lets the pending events but the user's input run.
void RunPendingEvents();
// Runs the events but the user's input until the deadline has passed, or
// until a signal that `wakeUps` connects to the loop's quit() comes.
void WaitWithEvents(const QDeadlineTimer &deadline,
                    const std::function<void(QEventLoop &)> &wakeUps = {});
