#pragma once

// One hand-over of keys to the cataloguing client, whose window is given:
// every key goes out only while a window of the client is the active one, so
// that nothing is typed into another program the user brought to the front.

#include "platform/WindowDriver.h"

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
    bool enter(const QString &failure);

private:
    WindowDriver &m_driver;
    WindowHandle m_client;
};
