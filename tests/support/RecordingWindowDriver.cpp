/*
 * Gives tests a desktop held in memory: windows are entries of a list with handles counted up from
 * 0x101, and every WindowDriver call is answered from that list. Activations, keys, characters,
 * pastes and pauses go through record, which appends to events and then calls onEvent. The
 * constructor installs this driver with SetWindowDriver and the destructor puts back the one it
 * replaced, so drivers made one inside another must be destroyed in reverse order. Ctrl is the
 * only key whose state is kept, which is how Ctrl+V becomes a paste line.
 */
#include "RecordingWindowDriver.h"

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {

// Letters and digits show as their character and a few keys by name; any other code shows as "0x"
// and its hex digits, unpadded.
QString keyName(quint16 key)
{
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return QString(QChar(key));
    switch (key) {
    case vk::Menu:
        return u"ALT"_s;
    case vk::Control:
        return u"CTRL"_s;
    case vk::Shift:
        return u"SHIFT"_s;
    case vk::Return:
        return u"RETURN"_s;
    case vk::Tab:
        return u"TAB"_s;
    case vk::Down:
        return u"DOWN"_s;
    default:
        return u"0x"_s + QString::number(key, 16);
    }
}

} // namespace

RecordingWindowDriver::RecordingWindowDriver()
{
    // Kept so that the destructor can put back whatever driver was installed before.
    m_previous = SetWindowDriver(this);
}

RecordingWindowDriver::~RecordingWindowDriver()
{
    SetWindowDriver(m_previous);
}

WindowHandle RecordingWindowDriver::addWindow(const QString &className, const QString &title,
                                              int program)
{
    // Pre-increment, so the first handle is 0x101, handles are never reused after removeWindow,
    // and 0 stays free to mean no window.
    m_windows.append(Window{++m_next, className, title, program});
    return m_next;
}

void RecordingWindowDriver::removeWindow(WindowHandle handle)
{
    m_windows.removeIf([handle](const Window &w) { return w.handle == handle; });
    // Cleared so that activeWindow does not keep returning a window that is gone.
    if (m_active == handle)
        m_active = 0;
}

void RecordingWindowDriver::refuseActivation(WindowHandle handle)
{
    // Only the entry's flag changes; activateWindow still logs each attempt on it.
    for (Window &w : m_windows)
        if (w.handle == handle)
            w.activates = false;
}

const RecordingWindowDriver::Window *RecordingWindowDriver::window(WindowHandle handle) const
{
    // The pointer is only good until m_windows next changes.
    for (const Window &w : m_windows)
        if (w.handle == handle)
            return &w;
    return nullptr;
}

void RecordingWindowDriver::record(const QString &line)
{
    // Appended before the callback, so a handler already sees the line in events.
    events.append(line);
    if (onEvent)
        onEvent(line);
}

WindowHandle RecordingWindowDriver::findWindow(const QString &className, const QString &title)
{
    // The first match in order of adding wins; an empty class name or title matches any, and both
    // comparisons ignore case.
    for (const Window &w : m_windows) {
        if (!className.isEmpty() && w.className.compare(className, Qt::CaseInsensitive) != 0)
            continue;
        if (!title.isEmpty() && w.title.compare(title, Qt::CaseInsensitive) != 0)
            continue;
        return w.handle;
    }
    return 0;
}

bool RecordingWindowDriver::activateWindow(WindowHandle handle)
{
    const Window *w = window(handle);
    // Logged even for an unknown handle ("activate ?") or a refused one; only a successful
    // activation moves m_active.
    record(u"activate "_s + (w ? w->title : u"?"_s));
    if (!w || !w->activates)
        return false;
    m_active = handle;
    return true;
}

bool RecordingWindowDriver::sameProgram(WindowHandle a, WindowHandle b)
{
    const Window *wa = window(a);
    const Window *wb = window(b);
    // False whenever either handle is unknown, even if neither is known.
    return wa && wb && wa->program == wb->program;
}

bool RecordingWindowDriver::isOwnWindow(WindowHandle handle)
{
    const Window *w = window(handle);
    return w && w->program == 0;
}

WindowHandle RecordingWindowDriver::focusedWindowIn(WindowHandle topLevel)
{
    // No child windows exist here: the focused window is the top-level itself, and only while it
    // is the active one.
    return topLevel != 0 && topLevel == m_active ? topLevel : 0;
}

bool RecordingWindowDriver::sendVirtualKey(quint16 virtualKey, bool down)
{
    // A refused key leaves no line and changes no state.
    if (m_refusedKeys.contains(virtualKey))
        return false;
    record((down ? u"down "_s : u"up "_s) + keyName(virtualKey));
    // The paste is logged only on V going down while Ctrl is held, right after its "down V" line.
    if (virtualKey == vk::Control)
        m_ctrlDown = down;
    else if (virtualKey == 'V' && down && m_ctrlDown)
        record(u"paste "_s + m_clipboard);
    return true;
}

bool RecordingWindowDriver::sendCharacter(char32_t character, KeyModifiers modifiers)
{
    // Held modifiers are listed in the fixed order C, A, S: Ctrl and Shift with 'x' log "char x
    // CS".
    QString held;
    if (modifiers.ctrl)
        held += u'C';
    if (modifiers.alt)
        held += u'A';
    if (modifiers.shift)
        held += u'S';
    record(u"char "_s + QString::fromUcs4(&character, 1) +
           (held.isEmpty() ? u""_s : u" "_s + held));
    return true;
}

void RecordingWindowDriver::pause(int milliseconds)
{
    // Nothing waits; the pause only becomes a line.
    record(u"pause "_s + QString::number(milliseconds));
}

} // namespace testsupport
