#pragma once

// The keystroke and window routines with which the program drives the
// cataloguing client's windows, and two look-ups of the user's environment.
// They go through the installed WindowDriver and belong to the GUI thread.
// Keys typed while another window has the focus go to that window: callers
// check the active window first.

#include "platform/WindowDriver.h"

#include <QChar>
#include <QString>

// Types one character with the chosen modifiers held, as one batch of key
// events. False when it could not be typed.
bool SendKeyInput(QChar key, bool ctrl, bool shift, bool alt);

// One press or release of a key named by its virtual-key code (platform/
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
// that title. Another program's controls cannot be written to on this
// desktop: the window is brought to the front and the text pasted into its
// focused field (a dialog opens with its first edit field focused). The text
// goes whole, whatever its length.
bool SetWindowEditText(const QString &windowTitle, const QString &text);

// The window that has the keyboard focus inside another program's top-level
// window found by class and title (either empty = any); 0 when that window is
// not found, is one of this program's own, or does not have the focus.
WindowHandle GetFocusedControl(const QString &windowClass, const QString &windowTitle);

// The native name of the language of the user's locale ("français",
// "Deutsch"); "English" for the C locale, which has none.
QString GetUserLanguageName();
// The user's documents folder; the home folder when there is none.
QString GetMyDocumentsFolder();
