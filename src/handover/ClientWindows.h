#pragma once

// The cataloguing client's own windows and controls (its editor's cells, the
// memo that shows the selected cell, its dialogs' parts), named by their
// Win32 class. Under Wine these are drawn by Wine inside the client's X
// windows and are no windows of the desktop driver: a helper program inside
// the client's Wine prefix reaches them (handover/WineClientWindows.h).
// Handles are the client's Win32 handles, never desktop windows. Every call
// refuses, as 0, nullopt or false, a window that is not the client's, a
// window that is gone and a window whose program does not answer. All calls
// belong to the GUI thread.

#include "handover/WindowDriver.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <optional>

// 0 is "no window".
using ClientWindow = quint64;

class ClientWindows
{
public:
    virtual ~ClientWindows() = default;

    // The first window of the client whose class and title equal the given
    // ones without regard to case (either empty: any): among the top-level
    // windows when `parent` is 0, else among its descendants.
    virtual ClientWindow find(const QString &className, const QString &title,
                              ClientWindow parent = 0) = 0;
    // Its text (WM_GETTEXT).
    virtual std::optional<QString> text(ClientWindow window) = 0;
    // Its text set (WM_SETTEXT).
    virtual bool setText(ClientWindow window, const QString &text) = 0;
    // Its whole text selected and replaced, as if typed (an edit control).
    virtual bool replaceText(ClientWindow window, const QString &text) = 0;
    // Its rectangle on the screen.
    virtual std::optional<QRect> rect(ClientWindow window) = 0;
    // A left button press or release posted at a point of its client area.
    virtual bool click(ClientWindow window, QPoint at, bool down) = 0;
    // A key event (virtual-key code) posted to it.
    virtual bool postKey(ClientWindow window, quint16 virtualKey, bool down) = 0;
    // The desktop driver's window of its top-level window; 0 when none.
    virtual WindowHandle desktopWindow(ClientWindow window) = 0;
    // Puts a text on the clipboard the client pastes from (Wine takes the
    // desktop's clipboard over only in its own time).
    virtual bool setClipboardText(const QString &text) = 0;
    // Its top-level window brought to the front; true when it is then there.
    virtual bool toFront(ClientWindow window) = 0;
};

// The installed bridge to the client's controls; nullptr when the client
// does not run under Wine here (its controls are then out of reach).
ClientWindows *CurrentClientWindows();
// Installs one (not owned; nullptr for none) and returns the previous one.
ClientWindows *SetClientWindows(ClientWindows *windows);
