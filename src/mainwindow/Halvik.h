#pragma once

// The program's entry: one instance per user, the windows that live for the
// whole run created in their order, the message loop.

#include <QString>

#include <memory>

class QLockFile;
class TfMain;

namespace halvik {

// The per-user lock file of the single instance: in $XDG_RUNTIME_DIR when it
// is a folder only the user can write to, else in a folder of the user's own
// under the cache folder (made with mode 0700). Empty when no such folder can
// be had.
QString InstanceLockPath();

// Takes the lock; a lock left by a process that is not this program is
// stale and taken over. False when another instance holds it.
bool TakeInstanceLock(QLockFile &lock);

// Creates the windows that live for the whole run in the order of start-up:
// the main window, then the windows it owns. Destroying it destroys them, in
// the reverse order.
std::unique_ptr<TfMain> CreateForms();

// The whole program. With HALVIK_QUIT_WHEN_SHOWN set in the environment,
// messages go to stderr and the program ends once the main window has shown,
// after writing "Halvik: main window shown (language <n>)" and the line
// "Halvik: sites ticked: " with the names of the sites ticked, ";" between them.
int Run(int argc, char **argv);

} // namespace halvik
