#pragma once

// A desktop for unit tests: windows are entries of a table, and every
// activation, key, paste and pause is recorded as one line, in order:
//   "activate <title>", "down ALT", "up F", "char s CAS" (the modifiers held),
//   "paste <clipboard text>" (V pressed while Ctrl is down), "pause 300".
// It installs itself while it lives.

#include "handover/WindowDriver.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>

namespace testsupport {

class RecordingWindowDriver final : public WindowDriver
{
public:
    RecordingWindowDriver();
    ~RecordingWindowDriver() override;
    RecordingWindowDriver(const RecordingWindowDriver &) = delete;
    RecordingWindowDriver &operator=(const RecordingWindowDriver &) = delete;

    // Adds a top-level window (found after those added before); windows of
    // one program share its number; program 0 is this program.
    WindowHandle addWindow(const QString &className, const QString &title, int program = 1);
    void removeWindow(WindowHandle window);
    // Activating this window does not work (the focus stays where it was).
    void refuseActivation(WindowHandle window);
    void setActive(WindowHandle window) { m_active = window; }
    // This key cannot be sent.
    void refuseKey(quint16 virtualKey) { m_refusedKeys.insert(virtualKey); }

    QStringList events;
    // Called after each recorded line (a test may change the desktop there).
    std::function<void(const QString &line)> onEvent;

    WindowHandle findWindow(const QString &className, const QString &title) override;
    bool activateWindow(WindowHandle window) override;
    WindowHandle activeWindow() override { return m_active; }
    bool sameProgram(WindowHandle a, WindowHandle b) override;
    bool isOwnWindow(WindowHandle window) override;
    WindowHandle focusedWindowIn(WindowHandle topLevel) override;
    bool sendVirtualKey(quint16 virtualKey, bool down) override;
    bool sendCharacter(char32_t character, KeyModifiers modifiers) override;
    void setClipboardText(const QString &text) override { m_clipboard = text; }
    QString clipboardText() override { return m_clipboard; }
    void processEvents() override {}
    void pause(int milliseconds) override;

private:
    struct Window
    {
        WindowHandle handle;
        QString className;
        QString title;
        int program;
        bool activates = true;
    };
    const Window *window(WindowHandle handle) const;
    void record(const QString &line);

    QList<Window> m_windows;
    WindowHandle m_next = 0x100;
    WindowHandle m_active = 0;
    QSet<quint16> m_refusedKeys;
    bool m_ctrlDown = false;
    QString m_clipboard;
    WindowDriver *m_previous = nullptr;
};

} // namespace testsupport
