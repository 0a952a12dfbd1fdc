#include "handover/WindowDriver.h"

#include "handover/EventWait.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Without a desktop: no window is found and no key goes anywhere. The
// clipboard is kept here so that what was set can still be read.
class EmptyWindowDriver final : public WindowDriver
{
public:
    WindowHandle findWindow(const QString &, const QString &) override { return 0; }
    bool activateWindow(WindowHandle) override { return false; }
    WindowHandle activeWindow() override { return 0; }
    bool sameProgram(WindowHandle a, WindowHandle b) override { return a != 0 && a == b; }
    bool isOwnWindow(WindowHandle) override { return false; }
    WindowHandle focusedWindowIn(WindowHandle) override { return 0; }
    bool sendVirtualKey(quint16, bool) override { return false; }
    bool sendCharacter(char32_t, KeyModifiers) override { return false; }
    void setClipboardText(const QString &text) override { m_clipboard = text; }
    QString clipboardText() override { return m_clipboard; }

private:
    QString m_clipboard;
};

EmptyWindowDriver g_emptyDriver;
std::atomic<WindowDriver *> g_driver{nullptr};

} // namespace

void WindowDriver::processEvents()
{
    RunPendingEvents();
}

void WindowDriver::pause(int milliseconds)
{
    if (milliseconds <= 0) {
        processEvents();
        return;
    }
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    WaitWithEvents(QDeadlineTimer(milliseconds, Qt::PreciseTimer));
}

WindowDriver &CurrentWindowDriver()
{
    WindowDriver *driver = g_driver.load();
    return driver ? *driver : g_emptyDriver;
}

WindowDriver *SetWindowDriver(WindowDriver *driver)
{
    return g_driver.exchange(driver);
}
