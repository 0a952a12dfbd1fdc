#include "handover/x11/X11WindowDriver.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSysInfo>

#include <map>
#include <optional>
#include <vector>

// X11 last: its macros (None, Bool, Status...) would clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace Qt::StringLiterals;

namespace {

// Counts X errors while it lives instead of letting Xlib's default handler
// end the program: a window may vanish between two requests.
class ErrorTrap
{
public:
    explicit ErrorTrap(Display *display)
        : m_display(display)
    {
        if (s_depth++ == 0) {
            XSync(m_display, False);
            s_previous = XSetErrorHandler(&record);
        }
        m_start = s_errors;
    }
    ~ErrorTrap()
    {
        if (--s_depth == 0) {
            XSync(m_display, False);
            XSetErrorHandler(s_previous);
        }
    }
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;

    // True when a request made since the trap was set failed.
    bool failed()
    {
        XSync(m_display, False);
        return s_errors != m_start;
    }

private:
    static int record(Display *, XErrorEvent *)
    {
        ++s_errors;
        return 0;
    }

    Display *m_display;
    unsigned long m_start = 0;
    static inline int s_depth = 0;
    static inline unsigned long s_errors = 0;
    static inline XErrorHandler s_previous = nullptr;
};

KeySym keysymOfVirtualKey(quint16 virtualKey)
{
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return XK_a + (virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9')
        return XK_0 + (virtualKey - '0');
    if (virtualKey >= vk::F1 && virtualKey <= vk::F12)
        return XK_F1 + (virtualKey - vk::F1);
    switch (virtualKey) {
    case vk::Back:
        return XK_BackSpace;
    case vk::Tab:
        return XK_Tab;
    case vk::Return:
        return XK_Return;
    case vk::Shift:
    case vk::LShift:
        return XK_Shift_L;
    case vk::RShift:
        return XK_Shift_R;
    case vk::Control:
    case vk::LControl:
        return XK_Control_L;
    case vk::RControl:
        return XK_Control_R;
    case vk::Menu:
    case vk::LMenu:
        return XK_Alt_L;
    case vk::RMenu:
        return XK_Alt_R;
    case vk::Escape:
        return XK_Escape;
    case vk::Space:
        return XK_space;
    case vk::Prior:
        return XK_Prior;
    case vk::Next:
        return XK_Next;
    case vk::End:
        return XK_End;
    case vk::Home:
        return XK_Home;
    case vk::Left:
        return XK_Left;
    case vk::Up:
        return XK_Up;
    case vk::Right:
        return XK_Right;
    case vk::Down:
        return XK_Down;
    case vk::Delete:
        return XK_Delete;
    default:
        return NoSymbol;
    }
}

KeySym keysymOfCharacter(char32_t c)
{
    switch (c) {
    case U'\t':
        return XK_Tab;
    case U'\r':
    case U'\n':
        return XK_Return;
    case U'\b':
        return XK_BackSpace;
    case 0x1B:
        return XK_Escape;
    case 0x7F:
        return XK_Delete;
    default:
        break;
    }
    if (c < 0x20 || (c >= 0x80 && c < 0xA0) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return NoSymbol;
    // Latin-1 keysyms are the characters' codes; the others have their
    // Unicode keysym.
    if (c < 0x100)
        return KeySym(c);
    return KeySym(0x01000000 | c);
}

class X11WindowDriver final : public WindowDriver
{
public:
    explicit X11WindowDriver(Display *display);
    ~X11WindowDriver() override;

    WindowHandle findWindow(const QString &className, const QString &title) override;
    bool activateWindow(WindowHandle window) override;
    WindowHandle activeWindow() override;
    bool sameProgram(WindowHandle a, WindowHandle b) override;
    bool isOwnWindow(WindowHandle window) override;
    WindowHandle focusedWindowIn(WindowHandle topLevel) override;
    bool sendVirtualKey(quint16 virtualKey, bool down) override;
    bool sendCharacter(char32_t character, KeyModifiers modifiers) override;
    void setClipboardText(const QString &text) override;
    QString clipboardText() override;

private:
    struct Property
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        QByteArray bytes;
        std::vector<unsigned long> values; // format 32
    };

    Atom atom(const char *name) { return XInternAtom(m_display, name, False); }
    std::optional<Property> property(Window window, Atom name, Atom type = AnyPropertyType);
    std::vector<Window> windowList(Window window, Atom name);
    // The window manager's check window when one that honours
    // _NET_ACTIVE_WINDOW runs.
    bool managerActivates();
    std::vector<Window> topLevelWindows();
    // A window's parent and its children from the bottom up; nothing when
    // the window is gone.
    struct Tree
    {
        Window parent = 0;
        std::vector<Window> children;
    };
    std::optional<Tree> queryTree(Window window);
    // The managed window in a child of the root (a frame), or that child.
    Window clientIn(Window rootChild);
    // The child of the root that holds the window, 0 when none does.
    Window rootChildOf(Window window);
    QString titleOf(Window window);
    bool classMatches(Window window, const QString &className);
    qint64 pidOf(Window window);
    QString machineOf(Window window);
    Window parentOf(Window window);
    bool transientChainHolds(Window from, Window owner);

    struct KeyPlace
    {
        KeyCode code = 0;
        unsigned int modifiers = 0; // what the keyboard level needs
    };
    std::optional<KeyPlace> placeOf(KeySym keysym);
    KeyCode spareKeyFor(KeySym keysym);
    KeyCode modifierKey(unsigned int modifierBit);
    KeyCode keycodeOf(KeySym keysym);

    Display *m_display;
    Window m_root;
    Atom m_clientList, m_clientListStacking, m_activeWindow, m_supportingCheck, m_supported,
        m_wmName, m_utf8, m_pid, m_wmState;
    // Keycodes without symbols, lent to characters the keymap lacks; kept
    // mapped until the driver ends so that no client reads a key after its
    // symbol went away.
    std::vector<KeyCode> m_spareKeys;
    std::map<KeySym, KeyCode> m_lentKeys;
    size_t m_nextSpare = 0;
    QString m_clipboardWithoutGui;
};

X11WindowDriver::X11WindowDriver(Display *display)
    : m_display(display)
    , m_root(DefaultRootWindow(display))
{
    m_clientList = atom("_NET_CLIENT_LIST");
    m_clientListStacking = atom("_NET_CLIENT_LIST_STACKING");
    m_activeWindow = atom("_NET_ACTIVE_WINDOW");
    m_supportingCheck = atom("_NET_SUPPORTING_WM_CHECK");
    m_supported = atom("_NET_SUPPORTED");
    m_wmName = atom("_NET_WM_NAME");
    m_utf8 = atom("UTF8_STRING");
    m_pid = atom("_NET_WM_PID");
    m_wmState = atom("WM_STATE");

    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(m_display, &minCode, &maxCode);
    int perCode = 0;
    KeySym *map = XGetKeyboardMapping(m_display, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    if (map) {
        for (int code = minCode; code <= maxCode; ++code) {
            bool empty = true;
            for (int i = 0; i < perCode && empty; ++i)
                empty = map[(code - minCode) * perCode + i] == NoSymbol;
            if (empty)
                m_spareKeys.push_back(KeyCode(code));
        }
        XFree(map);
    }
}

X11WindowDriver::~X11WindowDriver()
{
    {
        ErrorTrap trap(m_display);
        for (const auto &[keysym, code] : m_lentKeys) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(m_display, code, 2, none, 1);
        }
    }
    XCloseDisplay(m_display);
}

std::optional<X11WindowDriver::Property> X11WindowDriver::property(Window window, Atom name,
                                                                   Atom type)
{
    ErrorTrap trap(m_display);
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(m_display, window, name, 0, 1L << 20, False, type,
                                          &actualType, &format, &items, &after, &data);
    if (status != Success || actualType == 0 || !data) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    Property p;
    p.type = actualType;
    p.format = format;
    p.items = items;
    if (format == 8) {
        p.bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(items));
    } else if (format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto *longs = reinterpret_cast<const unsigned long *>(data);
        p.values.assign(longs, longs + items);
    }
    XFree(data);
    return p;
}

std::vector<Window> X11WindowDriver::windowList(Window window, Atom name)
{
    const std::optional<Property> p = property(window, name, XA_WINDOW);
    if (!p || p->format != 32)
        return {};
    return std::vector<Window>(p->values.begin(), p->values.end());
}

bool X11WindowDriver::managerActivates()
{
    const std::vector<Window> check = windowList(m_root, m_supportingCheck);
    if (check.empty() || check.front() == 0)
        return false;
    // A stale check window left by a manager that ended names nothing.
    const std::vector<Window> self = windowList(check.front(), m_supportingCheck);
    if (self.empty() || self.front() != check.front())
        return false;
    const std::optional<Property> supported = property(m_root, m_supported, XA_ATOM);
    if (!supported)
        return false;
    for (unsigned long a : supported->values)
        if (a == m_activeWindow)
            return true;
    return false;
}

std::vector<Window> X11WindowDriver::topLevelWindows()
{
    std::vector<Window> windows = windowList(m_root, m_clientListStacking);
    if (!windows.empty()) {
        // Bottom to top in the property; look-ups go from the top.
        return std::vector<Window>(windows.rbegin(), windows.rend());
    }
    windows = windowList(m_root, m_clientList);
    if (!windows.empty())
        return windows;

    // No manager keeps a list: the root's children, from the top, or the
    // managed window inside a frame.
    ErrorTrap trap(m_display);
    const std::optional<Tree> tree = queryTree(m_root);
    if (!tree)
        return {};
    for (auto it = tree->children.rbegin(); it != tree->children.rend(); ++it)
        windows.push_back(clientIn(*it));
    return windows;
}

std::optional<X11WindowDriver::Tree> X11WindowDriver::queryTree(Window window)
{
    ErrorTrap trap(m_display);
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
        return std::nullopt;
    Tree tree{parent, std::vector<Window>(children, children + count)};
    if (children)
        XFree(children);
    return tree;
}

Window X11WindowDriver::clientIn(Window rootChild)
{
    if (property(rootChild, m_wmState))
        return rootChild;
    ErrorTrap trap(m_display);
    if (const std::optional<Tree> tree = queryTree(rootChild))
        for (const Window inner : tree->children)
            if (property(inner, m_wmState))
                return inner;
    return rootChild;
}

Window X11WindowDriver::rootChildOf(Window window)
{
    for (int depth = 0; depth < 64 && window != 0; ++depth) {
        const Window parent = parentOf(window);
        if (parent == m_root)
            return window;
        window = parent;
    }
    return 0;
}

QString X11WindowDriver::titleOf(Window window)
{
    if (const std::optional<Property> name = property(window, m_wmName, m_utf8);
        name && name->format == 8)
        return QString::fromUtf8(name->bytes);
    const std::optional<Property> name = property(window, XA_WM_NAME);
    if (!name || name->format != 8)
        return {};
    if (name->type == m_utf8)
        return QString::fromUtf8(name->bytes);
    if (name->type == XA_STRING)
        return QString::fromLatin1(name->bytes);
    // COMPOUND_TEXT: let Xlib convert it.
    XTextProperty text{};
    text.value = reinterpret_cast<unsigned char *>(const_cast<char *>(name->bytes.constData()));
    text.encoding = name->type;
    text.format = 8;
    text.nitems = static_cast<unsigned long>(name->bytes.size());
    char **list = nullptr;
    int count = 0;
    QString title;
    if (Xutf8TextPropertyToTextList(m_display, &text, &list, &count) >= Success && list) {
        if (count > 0)
            title = QString::fromUtf8(list[0]);
        XFreeStringList(list);
    } else {
        title = QString::fromLatin1(name->bytes);
    }
    return title;
}

bool X11WindowDriver::classMatches(Window window, const QString &className)
{
    ErrorTrap trap(m_display);
    XClassHint hint{};
    if (!XGetClassHint(m_display, window, &hint))
        return false;
    const bool matches =
        (hint.res_name &&
         QString::fromLatin1(hint.res_name).compare(className, Qt::CaseInsensitive) == 0) ||
        (hint.res_class &&
         QString::fromLatin1(hint.res_class).compare(className, Qt::CaseInsensitive) == 0);
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return matches;
}

qint64 X11WindowDriver::pidOf(Window window)
{
    const std::optional<Property> pid = property(window, m_pid, XA_CARDINAL);
    return pid && !pid->values.empty() ? qint64(pid->values.front()) : 0;
}

QString X11WindowDriver::machineOf(Window window)
{
    const std::optional<Property> machine = property(window, XA_WM_CLIENT_MACHINE);
    return machine && machine->format == 8 ? QString::fromLatin1(machine->bytes) : QString();
}

Window X11WindowDriver::parentOf(Window window)
{
    const std::optional<Tree> tree = queryTree(window);
    return tree ? tree->parent : 0;
}

bool X11WindowDriver::transientChainHolds(Window from, Window owner)
{
    ErrorTrap trap(m_display);
    Window window = from;
    // A bounded walk: a loop of owners must not hang the program.
    for (int depth = 0; depth < 16; ++depth) {
        Window next = 0;
        if (!XGetTransientForHint(m_display, window, &next) || next == 0 || next == m_root)
            return false;
        if (next == owner)
            return true;
        window = next;
    }
    return false;
}

WindowHandle X11WindowDriver::findWindow(const QString &className, const QString &title)
{
    for (Window window : topLevelWindows()) {
        if (!title.isEmpty() && titleOf(window).compare(title, Qt::CaseInsensitive) != 0)
            continue;
        if (!className.isEmpty() && !classMatches(window, className))
            continue;
        return window;
    }
    return 0;
}

bool X11WindowDriver::activateWindow(WindowHandle window)
{
    if (window == 0)
        return false;
    {
        ErrorTrap trap(m_display);
        if (managerActivates()) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = Window(window);
            event.xclient.message_type = m_activeWindow;
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2; // asked by a pager: honoured without focus rules
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                       &event);
        } else {
            // Raised with the frame a manager may have put around it.
            if (const Window frame = rootChildOf(Window(window)))
                XRaiseWindow(m_display, frame);
            XSetInputFocus(m_display, Window(window), RevertToParent, CurrentTime);
        }
        if (trap.failed())
            return false;
    }
    // The window manager answers in its own time.
    QElapsedTimer clock;
    clock.start();
    while (activeWindow() != window) {
        if (clock.elapsed() > 1000)
            return false;
        pause(10);
    }
    return true;
}

WindowHandle X11WindowDriver::activeWindow()
{
    if (managerActivates()) {
        const std::vector<Window> active = windowList(m_root, m_activeWindow);
        return active.empty() ? 0 : active.front();
    }
    ErrorTrap trap(m_display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    if (focus == 0 || focus == PointerRoot || focus == m_root)
        return 0;
    // The top-level window is the root's child, or the client in its frame.
    const Window top = rootChildOf(focus);
    return top ? clientIn(top) : 0;
}

bool X11WindowDriver::sameProgram(WindowHandle a, WindowHandle b)
{
    if (a == 0 || b == 0)
        return false;
    if (a == b)
        return true;
    const qint64 pid = pidOf(Window(a));
    if (pid != 0 && pid == pidOf(Window(b)) && machineOf(Window(a)) == machineOf(Window(b)))
        return true;
    // A program that does not name its process still names a dialog's owner.
    return transientChainHolds(Window(a), Window(b)) || transientChainHolds(Window(b), Window(a));
}

bool X11WindowDriver::isOwnWindow(WindowHandle window)
{
    if (window == 0 || pidOf(Window(window)) != QCoreApplication::applicationPid())
        return false;
    const QString machine = machineOf(Window(window));
    return machine.isEmpty() || machine == QSysInfo::machineHostName();
}

WindowHandle X11WindowDriver::focusedWindowIn(WindowHandle topLevel)
{
    if (topLevel == 0)
        return 0;
    ErrorTrap trap(m_display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    if (focus == 0 || focus == PointerRoot)
        return 0;
    Window window = focus;
    for (int depth = 0; depth < 64 && window != 0 && window != m_root; ++depth) {
        if (window == Window(topLevel))
            return focus;
        window = parentOf(window);
    }
    return 0;
}

std::optional<X11WindowDriver::KeyPlace> X11WindowDriver::placeOf(KeySym keysym)
{
    XkbDescPtr keyboard = XkbGetMap(m_display, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (!keyboard)
        return std::nullopt;
    std::optional<KeyPlace> found;
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && !found; ++code) {
        if (XkbKeyNumGroups(keyboard, code) == 0)
            continue;
        XkbKeyTypePtr type = XkbKeyKeyType(keyboard, code, 0);
        const int levels = XkbKeyGroupWidth(keyboard, code, 0);
        for (int level = 0; level < levels && !found; ++level) {
            if (XkbKeySymEntry(keyboard, code, level, 0) != keysym)
                continue;
            if (level == 0) {
                found = KeyPlace{KeyCode(code), 0};
                break;
            }
            // The modifiers of the key type's entry for that level.
            for (int e = 0; e < type->map_count; ++e) {
                if (type->map[e].active && type->map[e].level == level) {
                    found = KeyPlace{KeyCode(code), type->map[e].mods.mask};
                    break;
                }
            }
        }
    }
    XkbFreeKeyboard(keyboard, XkbAllComponentsMask, True);
    // Caps Lock is a state, not a key to hold: such a level is not used.
    if (found && (found->modifiers & LockMask))
        return std::nullopt;
    return found;
}

KeyCode X11WindowDriver::spareKeyFor(KeySym keysym)
{
    if (const auto it = m_lentKeys.find(keysym); it != m_lentKeys.end())
        return it->second;
    if (m_spareKeys.empty())
        return 0;
    const KeyCode code = m_spareKeys[m_nextSpare];
    m_nextSpare = (m_nextSpare + 1) % m_spareKeys.size();
    for (auto it = m_lentKeys.begin(); it != m_lentKeys.end(); ++it) {
        if (it->second == code) {
            m_lentKeys.erase(it);
            break;
        }
    }
    // The symbol on both levels: typed with or without Shift it stays itself.
    KeySym symbols[2] = {keysym, keysym};
    ErrorTrap trap(m_display);
    XChangeKeyboardMapping(m_display, code, 2, symbols, 1);
    if (trap.failed())
        return 0;
    m_lentKeys[keysym] = code;
    return code;
}

KeyCode X11WindowDriver::keycodeOf(KeySym keysym)
{
    if (const auto it = m_lentKeys.find(keysym); it != m_lentKeys.end())
        return it->second;
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    return code ? code : spareKeyFor(keysym);
}

KeyCode X11WindowDriver::modifierKey(unsigned int modifierBit)
{
    if (modifierBit == ShiftMask)
        return keycodeOf(XK_Shift_L);
    if (modifierBit == ControlMask)
        return keycodeOf(XK_Control_L);
    // Mod1 to Mod5 (AltGr is one of them): the first key the server lists.
    XModifierKeymap *map = XGetModifierMapping(m_display);
    if (!map)
        return 0;
    int index = 0;
    while (index < 8 && (1u << index) != modifierBit)
        ++index;
    KeyCode code = 0;
    for (int i = 0; index < 8 && i < map->max_keypermod && code == 0; ++i)
        code = map->modifiermap[index * map->max_keypermod + i];
    XFreeModifiermap(map);
    return code;
}

bool X11WindowDriver::sendVirtualKey(quint16 virtualKey, bool down)
{
    const KeySym keysym = keysymOfVirtualKey(virtualKey);
    if (keysym == NoSymbol)
        return false;
    const KeyCode code = keycodeOf(keysym);
    if (code == 0)
        return false;
    ErrorTrap trap(m_display);
    XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
    return !trap.failed();
}

bool X11WindowDriver::sendCharacter(char32_t character, KeyModifiers modifiers)
{
    const KeySym keysym = keysymOfCharacter(character);
    if (keysym == NoSymbol)
        return false;
    KeyPlace place;
    if (const std::optional<KeyPlace> known = placeOf(keysym)) {
        place = *known;
    } else {
        place.code = spareKeyFor(keysym);
        if (place.code == 0)
            return false;
    }

    // What the caller asked for, in the order Ctrl, Alt, Shift, then what
    // the character's level needs on top of it.
    std::vector<KeyCode> held;
    if (modifiers.ctrl)
        held.push_back(keycodeOf(XK_Control_L));
    if (modifiers.alt)
        held.push_back(keycodeOf(XK_Alt_L));
    if (modifiers.shift)
        held.push_back(keycodeOf(XK_Shift_L));
    std::vector<KeyCode> level;
    for (unsigned int bit = 1; bit <= Mod5Mask; bit <<= 1) {
        if (!(place.modifiers & bit) || (bit == ShiftMask && modifiers.shift) ||
            (bit == ControlMask && modifiers.ctrl))
            continue;
        const KeyCode code = modifierKey(bit);
        if (code == 0)
            return false;
        level.push_back(code);
    }
    for (KeyCode code : held)
        if (code == 0)
            return false;

    ErrorTrap trap(m_display);
    for (KeyCode code : held)
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    for (KeyCode code : level)
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, place.code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, place.code, False, CurrentTime);
    for (auto it = level.rbegin(); it != level.rend(); ++it)
        XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
    for (KeyCode code : held)
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    return !trap.failed();
}

void X11WindowDriver::setClipboardText(const QString &text)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    else
        m_clipboardWithoutGui = text;
}

QString X11WindowDriver::clipboardText()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    return m_clipboardWithoutGui;
}

} // namespace

std::unique_ptr<WindowDriver> CreateX11WindowDriver(QString *error)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        if (error)
            *error = u"cannot open the X display \"%1\""_s.arg(qEnvironmentVariable("DISPLAY"));
        return nullptr;
    }
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        if (error)
            *error = u"the X server has no XTEST extension"_s;
        return nullptr;
    }
    return std::make_unique<X11WindowDriver>(display);
}
