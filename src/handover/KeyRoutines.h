#pragma once

// The keystroke and window routines with which the program drives the
// cataloguing client's windows, and two look-ups of the user's environment.
// They go through the installed WindowDriver and belong to the GUI thread.
// Keys typed while another window has the focus go to that window: callers
// check the active window first.

#include "handover/ClientWindows.h"
#include "handover/WindowDriver.h"

#include <QChar>
#include <QString>

#include <optional>

// Types one character with the chosen modifiers held, as one batch of key
// events. False when it could not be typed.
bool SendKeyInput(QChar key, bool ctrl, bool shift, bool alt);

// One press or release of a key named by its virtual-key code (handover/
// WindowDriver.h). False when the key could not be sent.
bool KeyDown(quint16 virtualKey);
bool KeyUp(quint16 virtualKey);
// KeyDown then KeyUp of the same key (no release without the press).
bool PressKey(quint16 virtualKey);
// Ctrl+V into whatever window has the focus; Ctrl is released whatever
// happened to V.
bool PasteKeys();

// Puts a text into the edit field of another program's top-level window found
// by its title (any class); false, with nothing sent, when no window bears
// that title. With the client's controls in reach (handover/ClientWindows.h)
// the text is set into the window's first "Edit" control, and true comes
// also when it has none; otherwise the window is brought to the front and the
// text pasted into its focused field (a dialog opens with its first edit
// field focused). The text goes whole, whatever its length.
bool SetWindowEditText(const QString &windowTitle, const QString &text);

// A window of the cataloguing client by its Win32 class and title (either
// empty = any): a top-level one, or with `parent` one of its descendants. 0
// when there is none or the client's controls are out of reach.
ClientWindow GetWindowHandle(const QString &className, const QString &title,
                             ClientWindow parent = 0);
// The text of a window of the client; nullopt when it cannot be read.
std::optional<QString> GetWindowEditText(ClientWindow window);

// The window that has the keyboard focus inside another program's top-level
// window found by class and title (either empty = any); 0 when that window is
// not found, is one of this program's own, or does not have the focus.
WindowHandle GetFocusedControl(const QString &windowClass, const QString &windowTitle);

// The native name of the language of the user's locale ("français",
// "Deutsch"); "English" for the C locale, which has none.
QString GetUserLanguageName();
// The user's documents folder; the home folder when there is none.
QString GetMyDocumentsFolder();
