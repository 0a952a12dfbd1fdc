#include "handover/VirtuaHandOver.h"

#include "handover/KeyRoutines.h"
#include "platform/MessageSink.h"

#include <QElapsedTimer>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kMainClass = u"TVirtuaMainForm"_s;
const QString kEditorClass = u"TeditorWindow"_s;
const QString kMemoClass = u"TMemo"_s;
const QString kAddFieldClass = u"TAddTagDlg"_s;
const QString kNotInFront =
    u"The Virtua window is no longer in front: nothing more was sent to it"_s;
const QString kLineBreak = u"The text to paste into Virtua holds a line break: it was not pasted"_s;

} // namespace

std::optional<quint16> TVirtuaHandOver::KeyOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z')
        return quint16(u - u'a' + u'A');
    if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return quint16(u);
    if (u == u' ')
        return vk::Space;
    return std::nullopt;
}

WindowHandle TVirtuaHandOver::FindByClass(WindowDriver &driver, const QString &className)
{
    // Under Wine the client's Win32 classes are known to its prefix only.
    if (ClientWindows *client = CurrentClientWindows())
        if (const ClientWindow window = client->find(className, {}))
            return client->desktopWindow(window);
    return driver.findWindow(className, {});
}

WindowHandle TVirtuaHandOver::FindMain(WindowDriver &driver, const QString &title)
{
    const WindowHandle main = FindByClass(driver, kMainClass);
    return main != 0 || title.isEmpty() ? main : driver.findWindow({}, title);
}

WindowHandle TVirtuaHandOver::FindEditor(WindowDriver &driver, const QString &title)
{
    const WindowHandle editor = FindByClass(driver, kEditorClass);
    return editor != 0 || title.isEmpty() ? editor : driver.findWindow({}, title);
}

bool TVirtuaHandOver::waitForAddField(ClientWindows &client, bool opened, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const ClientWindow dialog = client.find(kAddFieldClass, {});
        const WindowHandle active = m_driver.activeWindow();
        if (opened && dialog != 0) {
            const WindowHandle window = client.desktopWindow(dialog);
            m_addField = window;
            if (window != 0 && active == window)
                return true;
            // The cataloguer took the front: nothing is brought over it.
            if (active != 0 && active != m_client && !m_driver.sameProgram(active, m_client))
                return clientInFront();
            // The desktop may leave a new window of the client behind the
            // editor, or between two windows for a moment.
            if (window != 0 && m_driver.activateWindow(window))
                return true;
        } else if (!opened && dialog == 0 && (active == 0 || active != m_addField)) {
            // The desktop gives the front of a closed window to the window
            // the hand-over was started from, or to none: the client's
            // window takes it back. Any other window there stops what
            // follows.
            const bool startedFrom = active != 0 && (m_startedFrom ? m_startedFrom(active)
                                                                   : m_driver.isOwnWindow(active));
            if (active == 0 || startedFrom)
                m_driver.activateWindow(m_client);
            return true;
        }
        if (clock.elapsed() > timeoutMs)
            return !opened && dialog == 0;
        m_driver.pause(20);
    }
}

ClientWindow TVirtuaHandOver::FindCellMemo()
{
    ClientWindows *client = CurrentClientWindows();
    if (!client)
        return 0;
    const ClientWindow editor = client->find(kEditorClass, {});
    return editor != 0 ? client->find(kMemoClass, {}, editor) : 0;
}

bool TVirtuaHandOver::waitForDialog(bool opened, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const WindowHandle active = m_driver.activeWindow();
        const bool dialog =
            active != 0 && active != m_client && m_driver.sameProgram(active, m_client);
        if (opened ? dialog : active == m_client)
            return true;
        if (clock.elapsed() > timeoutMs)
            return false;
        m_driver.pause(20);
    }
}

bool TVirtuaHandOver::type(QChar c, const QString &failure)
{
    return send(
        [c] {
            const std::optional<quint16> key = KeyOf(c);
            return key ? PressKey(*key) : SendKeyInput(c, false, false, false);
        },
        failure);
}

bool TVirtuaHandOver::clientInFront()
{
    const WindowHandle active = m_driver.activeWindow();
    if (active != 0 && m_client != 0 &&
        (active == m_client || m_driver.sameProgram(active, m_client)))
        return true;
    ShowMessage(kNotInFront);
    return false;
}

bool TVirtuaHandOver::send(const std::function<bool()> &send, const QString &failure)
{
    if (!clientInFront())
        return false;
    if (!send()) {
        ShowMessage(failure);
        return false;
    }
    return true;
}

bool TVirtuaHandOver::chord(const QList<quint16> &modifiers, quint16 key, const QString &failure)
{
    return send(
        [&modifiers, key] {
            bool sent = true;
            qsizetype down = 0;
            for (; down < modifiers.size() && sent; ++down)
                sent = KeyDown(modifiers[down]);
            if (!sent)
                --down; // the one that failed is not down
            sent = sent && PressKey(key);
            while (down > 0)
                sent = KeyUp(modifiers[--down]) && sent;
            return sent;
        },
        failure);
}

bool TVirtuaHandOver::typeSequence(const QList<quint16> &keys, int pauseMs, const QString &failure)
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const bool sent = i == 0 ? chord({vk::Menu}, keys[i], failure)
                                 : send([&keys, i] { return PressKey(keys[i]); }, failure);
        if (!sent)
            return false;
        m_driver.pause(pauseMs);
    }
    return true;
}

bool TVirtuaHandOver::paste(const QString &failure)
{
    return putAndPaste(m_driver.clipboardText(), false, failure);
}

bool TVirtuaHandOver::pasteText(const QString &text, const QString &failure)
{
    return putAndPaste(text, true, failure);
}

bool TVirtuaHandOver::putAndPaste(const QString &text, bool put, const QString &failure)
{
    if (text.contains(u'\r') || text.contains(u'\n')) {
        ShowMessage(kLineBreak);
        return false;
    }
    // Under Wine the client pastes from Wine's clipboard, which takes the
    // desktop's over only in its own time (and may take an older text over a
    // newer one): the text is put there directly.
    if (ClientWindows *client = CurrentClientWindows()) {
        if (!client->setClipboardText(text)) {
            ShowMessage(failure);
            return false;
        }
    } else if (put) {
        m_driver.setClipboardText(text);
        m_driver.processEvents();
    }
    return send([] { return PasteKeys(); }, failure);
}

bool TVirtuaHandOver::enter(const QString &failure)
{
    return send([] { return PressKey(vk::Return); }, failure);
}
