#pragma once

// One hand-over of keys to the cataloguing client, whose window is given:
// every key goes out only while a window of the client is the active one, so
// that nothing is typed into another program the user brought to the front.

#include "handover/ClientWindows.h"
#include "handover/WindowDriver.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class TVirtuaHandOver
{
public:
    TVirtuaHandOver(WindowDriver &driver, WindowHandle client)
        : m_driver(driver)
        , m_client(client)
    {}

    // The key of a character: a letter is its letter key whatever its case
    // (a lower-case letter's code would be a key of the numeric pad), a digit
    // its digit key, a blank the space bar; nullopt for anything else.
    static std::optional<quint16> KeyOf(QChar c);

    // A top-level window of the client by its class: its Win32 class through
    // the client's controls when they are in reach (handover/ClientWindows.h),
    // else the desktop's class. The desktop's window; 0 when not found.
    static WindowHandle FindByClass(WindowDriver &driver, const QString &className);
    // The client's main window and its MARC editor: by their class, else
    // by the title given (on the desktop, a window of a program under Wine
    // has the program's file name for class). 0 when not found.
    static WindowHandle FindMain(WindowDriver &driver, const QString &title);
    static WindowHandle FindEditor(WindowDriver &driver, const QString &title);
    // The memo over the editor's selected cell ("TMemo" inside the editor),
    // through the client's controls; 0 when they or it are out of reach.
    static ClientWindow FindCellMemo();

    // True when a window of the client is active; otherwise says so.
    bool clientInFront();
    // Sends one key (or one batch) through send, when the client is in
    // front. False with `failure` shown when it could not be sent.
    bool send(const std::function<bool()> &send, const QString &failure);
    // The key with the modifier keys held: each modifier down in order, the
    // key, the modifiers up in the reverse order (none is ever left down).
    bool chord(const QList<quint16> &modifiers, quint16 key, const QString &failure);
    // One character: its key, or the character typed as text when it has
    // no key of its own.
    bool type(QChar c, const QString &failure);
    // Alt with the first key, then the others, each followed by the pause.
    bool typeSequence(const QList<quint16> &keys, int pauseMs, const QString &failure);
    // Ctrl+V of the clipboard's text, which must be one line.
    bool paste(const QString &failure);
    // Ctrl+V of the text given, put on the clipboard the client pastes from.
    bool pasteText(const QString &text, const QString &failure);
    bool enter(const QString &failure);
    // Waits, the event loop running, until a window of the client other
    // than the one given is the active one (opened: a dialog of the client),
    // or that window itself is again (not opened); false after the time-out.
    // Keys sent before would go to the window that had the focus.
    bool waitForDialog(bool opened, int timeoutMs);
    // The same for the client's add-field dialog through its controls, which
    // see it whether or not the desktop put it in front: an open dialog left
    // behind is brought to the front, unless the cataloguer put another
    // program's window there (said, false); once it is closed (and the
    // desktop no longer names it the active window, which a busy desktop
    // does a while longer), the client's window takes the front back from
    // none or from a window setStartedFrom accepts.
    bool waitForAddField(ClientWindows &client, bool opened, int timeoutMs);
    // The windows of this program the client's window may take the front
    // back from once its dialog closed; by default every one.
    void setStartedFrom(std::function<bool(WindowHandle)> startedFrom)
    {
        m_startedFrom = std::move(startedFrom);
    }

private:
    // `put`: the text is not on the desktop's clipboard yet.
    bool putAndPaste(const QString &text, bool put, const QString &failure);

    WindowDriver &m_driver;
    WindowHandle m_client;
    std::function<bool(WindowHandle)> m_startedFrom;
    // The desktop's window of the add-field dialog last seen open.
    WindowHandle m_addField = 0;
};
