#pragma once

// Opening an address or a file with the desktop's default program, in place
// of the original's shell "open". Only http and https addresses and local
// files are opened; anything else is refused.

#include <QUrl>

#include <functional>

// True when the address was handed to a program of the desktop that opens
// it. False when it is refused, when no opener can be started, or when the
// desktop's list of applications (xdg-mime) names none for its kind: the
// caller then says where the file is, or which address could not be shown.
bool ShellOpen(const QUrl &url);

// Tests see the addresses instead of the desktop; an empty function restores
// the desktop.
void SetShellOpenHandler(std::function<void(const QUrl &)> handler);
