#pragma once

// The WindowDriver of an X11 desktop: windows found through the window
// manager's client list (or the root's children when none runs), activation
// through _NET_ACTIVE_WINDOW (or the input focus), keys through XTest, the
// clipboard through Qt (a QGuiApplication must exist for it).

#include "handover/WindowDriver.h"

#include <QString>

#include <memory>

// A driver on the display of $DISPLAY; nullptr when it cannot be opened or
// lacks XTest, with the reason in *error.
std::unique_ptr<WindowDriver> CreateX11WindowDriver(QString *error = nullptr);
