#pragma once

// What the program needs of the desktop to drive another program's windows:
// find a top-level window, bring it to the front, tell which window is
// active, send key events and use the clipboard. The engine and the record
// model reach the desktop only through this interface, so that they link no
// windowing library; the program installs the X11 implementation at start
// (handover/x11), the tests a recording one or the real one under Xvfb.
//
// Keys are named by Windows virtual-key codes (the numbers the cataloguing
// client's key protocol is written in); each implementation maps them to its
// own keys. All calls belong to the GUI thread.

#include <QString>
#include <QtGlobal>

// 0 is "no window".
using WindowHandle = quint64;

// Windows virtual-key codes of the keys the callers send. A letter or digit
// key is its upper-case character code ('A', '7').
namespace vk {
inline constexpr quint16 Back = 0x08;
inline constexpr quint16 Tab = 0x09;
inline constexpr quint16 Return = 0x0D;
inline constexpr quint16 Shift = 0x10;
inline constexpr quint16 Control = 0x11;
inline constexpr quint16 Menu = 0x12; // Alt
inline constexpr quint16 Escape = 0x1B;
inline constexpr quint16 Space = 0x20;
inline constexpr quint16 Prior = 0x21;
inline constexpr quint16 Next = 0x22;
inline constexpr quint16 End = 0x23;
inline constexpr quint16 Home = 0x24;
inline constexpr quint16 Left = 0x25;
inline constexpr quint16 Up = 0x26;
inline constexpr quint16 Right = 0x27;
inline constexpr quint16 Down = 0x28;
inline constexpr quint16 Delete = 0x2E;
inline constexpr quint16 F1 = 0x70; // F1 to F12 follow one another
inline constexpr quint16 F12 = 0x7B;
inline constexpr quint16 LShift = 0xA0;
inline constexpr quint16 RShift = 0xA1;
inline constexpr quint16 LControl = 0xA2;
inline constexpr quint16 RControl = 0xA3;
inline constexpr quint16 LMenu = 0xA4;
inline constexpr quint16 RMenu = 0xA5;
} // namespace vk

struct KeyModifiers
{
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};

class WindowDriver
{
public:
    virtual ~WindowDriver() = default;

    // The first top-level window, from the top of the stacking order, whose
    // class and title equal the given ones without regard to case; an empty
    // class or title matches any. 0 when there is none.
    virtual WindowHandle findWindow(const QString &className, const QString &title) = 0;
    // Brings the window to the front with the keyboard focus; true when it
    // is then the active window.
    virtual bool activateWindow(WindowHandle window) = 0;
    // The top-level window that has the keyboard focus, 0 when none.
    virtual WindowHandle activeWindow() = 0;
    // True when both windows belong to one program (a dialog and its main
    // window, say).
    virtual bool sameProgram(WindowHandle a, WindowHandle b) = 0;
    // True when the window belongs to this program.
    virtual bool isOwnWindow(WindowHandle window) = 0;
    // The window inside `topLevel` (or `topLevel` itself) that has the
    // keyboard focus, 0 when the focus is elsewhere.
    virtual WindowHandle focusedWindowIn(WindowHandle topLevel) = 0;

    // Presses or releases the key of a virtual-key code in whatever window
    // has the focus. False when the key has no equivalent here or could not
    // be sent.
    virtual bool sendVirtualKey(quint16 virtualKey, bool down) = 0;
    // Types one character with the modifiers held, as one batch: modifiers
    // down in the order Ctrl, Alt, Shift, the character's key (with what its
    // keyboard level needs), modifiers up in the same order. False when the
    // character cannot be typed.
    virtual bool sendCharacter(char32_t character, KeyModifiers modifiers) = 0;

    virtual void setClipboardText(const QString &text) = 0;
    virtual QString clipboardText() = 0;

    // Lets pending events run (the X11 clipboard is served by its owner, so
    // a paste needs this program's event loop), but not the user's input
    // (handover/EventWait.h).
    virtual void processEvents();
    // Waits for the time given while the event loop keeps running, the
    // user's input held back.
    virtual void pause(int milliseconds);
};

// The installed driver; a driver that finds no window and sends nothing when
// none is installed (the unattended run, tests).
WindowDriver &CurrentWindowDriver();
// Installs a driver (not owned; nullptr restores the empty one) and returns
// the previous one, nullptr when that was the empty one.
WindowDriver *SetWindowDriver(WindowDriver *driver);
