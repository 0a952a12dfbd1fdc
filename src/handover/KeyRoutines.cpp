#include "handover/KeyRoutines.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

bool SendKeyInput(QChar key, bool ctrl, bool shift, bool alt)
{
    // A lone half of a surrogate pair is no character to type.
    if (key.isSurrogate())
        return false;
    return CurrentWindowDriver().sendCharacter(key.unicode(), KeyModifiers{ctrl, alt, shift});
}

bool KeyDown(quint16 virtualKey)
{
    return CurrentWindowDriver().sendVirtualKey(virtualKey, true);
}

bool KeyUp(quint16 virtualKey)
{
    return CurrentWindowDriver().sendVirtualKey(virtualKey, false);
}

bool PressKey(quint16 virtualKey)
{
    return KeyDown(virtualKey) && KeyUp(virtualKey);
}

bool PasteKeys()
{
    if (!KeyDown(vk::Control))
        return false;
    const bool pasted = PressKey('V');
    // Never leave Ctrl held down in the other program.
    return KeyUp(vk::Control) && pasted;
}

bool SetWindowEditText(const QString &windowTitle, const QString &text)
{
    // An empty title names no window (the driver would take it for any).
    if (windowTitle.isEmpty())
        return false;
    if (ClientWindows *client = CurrentClientWindows()) {
        const ClientWindow window = client->find({}, windowTitle);
        if (window == 0)
            return false;
        if (const ClientWindow edit = client->find(u"Edit"_s, {}, window))
            client->setText(edit, text);
        return true;
    }
    WindowDriver &driver = CurrentWindowDriver();
    const WindowHandle window = driver.findWindow({}, windowTitle);
    if (window == 0)
        return false;
    // Keys go only to the window found, never to whatever else is in front.
    if (driver.activateWindow(window)) {
        driver.setClipboardText(text);
        PasteKeys();
        // The clipboard is served by this program: the paste needs its loop.
        driver.processEvents();
    }
    return true;
}

ClientWindow GetWindowHandle(const QString &className, const QString &title, ClientWindow parent)
{
    ClientWindows *client = CurrentClientWindows();
    return client ? client->find(className, title, parent) : 0;
}

std::optional<QString> GetWindowEditText(ClientWindow window)
{
    ClientWindows *client = CurrentClientWindows();
    if (!client)
        return std::nullopt;
    return client->text(window);
}

WindowHandle GetFocusedControl(const QString &windowClass, const QString &windowTitle)
{
    WindowDriver &driver = CurrentWindowDriver();
    const WindowHandle window = driver.findWindow(windowClass, windowTitle);
    if (window == 0 || driver.isOwnWindow(window))
        return 0;
    return driver.focusedWindowIn(window);
}

QString GetUserLanguageName()
{
    const QString name = QLocale::system().nativeLanguageName();
    return name.isEmpty() ? u"English"_s : name;
}

QString GetMyDocumentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    // Not the program folder: what the user saves is his, not the program's.
    return QDir::homePath();
}
