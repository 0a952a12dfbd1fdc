#pragma once

// A desktop driver around another whose pause after each press of one key
// (or every pause) lasts until the test's condition holds, the event loop
// running meanwhile: the program under test takes its next step only once
// the test has seen what it waits for (the other program's line of that
// key, a window brought to the front), however busy the machine. Installed
// while it lives.

#include "handover/WindowDriver.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>

#include <functional>
#include <optional>
#include <utility>

namespace testsupport {

class HeldPauseDriver final : public WindowDriver
{
public:
    // The key held after: a virtual-key code, and whether Ctrl is down with
    // it (a paste is V with Ctrl).
    struct Key
    {
        quint16 virtualKey;
        bool withCtrl = false;
    };
    static constexpr Key kPaste{'V', true};

    // `ready` is asked with the number of presses of the key so far; after
    // kHangMs the pause ends anyway (a hang, which the test's checks show).
    HeldPauseDriver(WindowDriver &inner, Key key, std::function<bool(int presses)> ready)
        : m_inner(inner)
        , m_key(key)
        , m_ready(std::move(ready))
        , m_previous(SetWindowDriver(this))
    {}
    // Every pause is held until `ready` holds.
    HeldPauseDriver(WindowDriver &inner, const std::function<bool()> &ready)
        : m_inner(inner)
        , m_ready([ready](int) { return ready(); })
        , m_previous(SetWindowDriver(this))
    {}
    ~HeldPauseDriver() override { SetWindowDriver(m_previous); }
    HeldPauseDriver(const HeldPauseDriver &) = delete;
    HeldPauseDriver &operator=(const HeldPauseDriver &) = delete;

    WindowHandle findWindow(const QString &className, const QString &title) override
    {
        return m_inner.findWindow(className, title);
    }
    bool activateWindow(WindowHandle window) override { return m_inner.activateWindow(window); }
    WindowHandle activeWindow() override { return m_inner.activeWindow(); }
    bool sameProgram(WindowHandle a, WindowHandle b) override { return m_inner.sameProgram(a, b); }
    bool isOwnWindow(WindowHandle window) override { return m_inner.isOwnWindow(window); }
    WindowHandle focusedWindowIn(WindowHandle topLevel) override
    {
        return m_inner.focusedWindowIn(topLevel);
    }
    bool sendVirtualKey(quint16 virtualKey, bool down) override
    {
        if (virtualKey == vk::Control || virtualKey == vk::LControl || virtualKey == vk::RControl)
            m_ctrlDown = down;
        else if (down)
            pressed(virtualKey, m_ctrlDown);
        return m_inner.sendVirtualKey(virtualKey, down);
    }
    bool sendCharacter(char32_t character, KeyModifiers modifiers) override
    {
        const char32_t upper = character >= U'a' && character <= U'z' ? character - 32 : character;
        pressed(quint16(upper), modifiers.ctrl || m_ctrlDown);
        return m_inner.sendCharacter(character, modifiers);
    }
    void setClipboardText(const QString &text) override { m_inner.setClipboardText(text); }
    QString clipboardText() override { return m_inner.clipboardText(); }
    void processEvents() override { m_inner.processEvents(); }
    void pause(int milliseconds) override
    {
        m_inner.pause(milliseconds);
        if (!std::exchange(m_held, false) && m_key)
            return;
        QElapsedTimer clock;
        clock.start();
        while (!m_ready(m_presses) && clock.elapsed() < kHangMs)
            m_inner.pause(10);
    }

private:
    void pressed(quint16 virtualKey, bool ctrl)
    {
        if (m_key && virtualKey == m_key->virtualKey && ctrl == m_key->withCtrl) {
            ++m_presses;
            m_held = true;
        }
    }

    WindowDriver &m_inner;
    std::optional<Key> m_key;
    std::function<bool(int)> m_ready;
    WindowDriver *m_previous;
    int m_presses = 0;
    bool m_held = false;
    bool m_ctrlDown = false;
};

} // namespace testsupport
