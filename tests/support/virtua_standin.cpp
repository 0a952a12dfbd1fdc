// A stand-in for the cataloguing client, for the tests that drive it: a
// plain Xlib program (as the client under Wine is) with a main window, an
// editor window and dialogs that open on menu letters. It writes one line to
// stdout for every key event it receives and reads the clipboard on Ctrl+V,
// so that a test sees exactly what arrived:
//
//   <time> <window> down|up <keysym> <modifiers held: C A S or ->
//   <time> <window> paste <clipboard text>
//   <time> <window> opened            (a dialog)
//   <time> <window> accepted <text>   (a dialog closed by Return; the text
//                                      pasted or typed into it)
//   <time> saved <path>               (the record file written, see --save)
//
// A dialog opens when the last letter of its menu is released, and closes
// when Return is released. Ctrl+Shift+A in the editor opens the add-field
// dialog ("addfield", class TAddTagDlg), which takes the characters typed
// (tag, TAB, indicators) and gives the focus back to the editor when it
// closes.
//   ready                             (once the windows are shown)
//
// <time> is the X server's time of the event in milliseconds.
//
// Options:
//   --main-title T        title of the main window ("virtua")
//   --main-class C        WM_CLASS of the main window ("TVirtuaMainForm")
//   --editor-title T      title of the editor window ("MARC Editor")
//   --no-editor           no editor window
//   --dialog W:LETTERS:T  in window W (main or editor) the first letter with
//                         Alt, then the others, open a dialog titled T
//   --skip-windows N      window numbers to leave unused first
//   --blocker             only one window, "blocker", which takes the focus
//                         back whenever it loses it
//   --save MS:FILE        when a menu dialog is accepted, MS milliseconds
//                         later the bytes of FILE are written to the path
//                         pasted into it (a Windows path "Z:\x\y" is /x/y)

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct DialogSpec
{
    std::string owner;
    std::string letters;
    std::string title;
};

struct Win
{
    Window id = 0;
    std::string name; // as logged
    std::string title;
    bool mapped = false;
    bool isDialog = false;
    const DialogSpec *opens = nullptr; // menu of this window
    size_t menuStep = 0;
    KeySym pendingKey = NoSymbol; // its release opens or closes a dialog
    bool pendingAddField = false; // the pending key opens the add-field dialog
    bool isAddField = false;
    Window owner = 0;
    std::string content;
};

// A record file to write some time after its dialog was accepted.
struct PendingSave
{
    std::string path;
    std::chrono::steady_clock::time_point at;
};
std::vector<PendingSave> saves;
long saveDelayMs = -1;
std::string saveSource;

Display *display = nullptr;
std::vector<Win *> windows;
Atom clipboardAtom, utf8Atom, pasteProperty, deleteAtom, pidAtom, netWmName;
Time lastTime = 0;
bool blocker = false;

Win *find(Window id)
{
    for (Win *w : windows)
        if (w->id == id)
            return w;
    return nullptr;
}

void say(const std::string &line)
{
    std::printf("%lu %s\n", static_cast<unsigned long>(lastTime), line.c_str());
    std::fflush(stdout);
}

Win *create(const std::string &name, const std::string &title, const std::string &resClass,
            Window transientFor)
{
    auto *w = new Win;
    w->name = name;
    w->title = title;
    w->id = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 300, 200, 1,
                                BlackPixel(display, 0), WhitePixel(display, 0));
    XSelectInput(display, w->id,
                 KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);

    XTextProperty name8;
    char *titleText = const_cast<char *>(title.c_str());
    XStringListToTextProperty(&titleText, 1, &name8);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XClassHint classHint{};
    std::string resName = "virtua";
    classHint.res_name = resName.data();
    std::string resClassCopy = resClass;
    classHint.res_class = resClassCopy.data();
    XSizeHints size{};
    size.flags = PPosition | PSize;
    size.x = 10;
    size.y = 10;
    size.width = 300;
    size.height = 200;
    XSetWMProperties(display, w->id, &name8, &name8, nullptr, 0, &size, &hints, &classHint);
    XFree(name8.value);
    XChangeProperty(display, w->id, netWmName, utf8Atom, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(title.data()), int(title.size()));
    long pid = getpid();
    XChangeProperty(display, w->id, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&pid), 1);
    XSetWMProtocols(display, w->id, &deleteAtom, 1);
    if (transientFor)
        XSetTransientForHint(display, w->id, transientFor);
    windows.push_back(w);
    XMapRaised(display, w->id);
    return w;
}

std::string modifiers(unsigned int state)
{
    std::string m;
    if (state & ControlMask)
        m += 'C';
    if (state & Mod1Mask)
        m += 'A';
    if (state & ShiftMask)
        m += 'S';
    return m.empty() ? "-" : m;
}

bool isModifier(KeySym s)
{
    return IsModifierKey(s) || s == XK_ISO_Level3_Shift || s == XK_Mode_switch;
}

void openDialog(Win *owner)
{
    Win *d = create("dialog", owner->opens->title, "TEditDialog", owner->id);
    d->isDialog = true;
    d->owner = owner->id;
}

void openAddField(Win *owner)
{
    Win *d = create("addfield", "Add Tag", "TAddTagDlg", owner->id);
    d->isDialog = true;
    d->isAddField = true;
    d->owner = owner->id;
}

// The path as this system names it: Wine's "Z:" drive is the root.
std::string unixPath(std::string path)
{
    if (path.size() > 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') {
        path = path.substr(2);
        for (char &c : path)
            if (c == '\\')
                c = '/';
    }
    return path;
}

void writeSaves()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = saves.begin(); it != saves.end();) {
        if (it->at > now) {
            ++it;
            continue;
        }
        std::string bytes;
        if (FILE *in = std::fopen(saveSource.c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
                bytes.append(buffer, n);
            std::fclose(in);
        }
        const std::string path = unixPath(it->path);
        if (FILE *out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
            say("saved " + path);
        } else {
            say("save-failed " + path);
        }
        it = saves.erase(it);
    }
}

void key(XKeyEvent &e, bool down)
{
    Win *w = find(e.window);
    if (!w)
        return;
    lastTime = e.time;
    char text[32];
    KeySym sym = NoSymbol;
    const int length = XLookupString(&e, text, sizeof text, &sym, nullptr);
    // A modifier key by its own name (Alt with Shift held is not "Meta").
    const KeySym base = XLookupKeysym(&e, 0);
    if (isModifier(base))
        sym = base;
    const char *symName = XKeysymToString(sym);
    say(w->name + (down ? " down " : " up ") + (symName ? symName : "NoSymbol") + " " +
        modifiers(e.state));
    if (isModifier(base))
        return;
    // A dialog opens, and closes, when the key that does it is released, so
    // that every line of one key comes from one window.
    if (!down) {
        if (w->pendingKey != base)
            return;
        w->pendingKey = NoSymbol;
        if (w->isDialog) {
            say(w->name + " accepted " + w->content);
            if (!w->isAddField && saveDelayMs >= 0)
                saves.push_back({w->content, std::chrono::steady_clock::now() +
                                                 std::chrono::milliseconds(saveDelayMs)});
            // As the client does, the window the dialog came from gets the
            // focus back.
            if (w->isAddField && find(w->owner))
                XSetInputFocus(display, w->owner, RevertToParent, CurrentTime);
            XDestroyWindow(display, w->id);
        } else if (w->pendingAddField) {
            w->pendingAddField = false;
            openAddField(w);
        } else {
            openDialog(w);
        }
        return;
    }

    if (base == XK_v && (e.state & ControlMask)) {
        XConvertSelection(display, clipboardAtom, utf8Atom, pasteProperty, w->id, e.time);
        return;
    }
    if (base == XK_Return && w->isDialog) {
        w->pendingKey = base;
        return;
    }
    if (base == XK_a && (e.state & ControlMask) && (e.state & ShiftMask) && w->name == "editor") {
        w->pendingKey = base;
        w->pendingAddField = true;
        return;
    }
    if (w->isAddField) {
        w->content.append(text, size_t(std::max(0, length)));
        return;
    }
    // The menu: its first letter with Alt, the next ones without.
    if (w->opens) {
        const std::string &letters = w->opens->letters;
        const char wanted = char(std::tolower(static_cast<unsigned char>(letters[w->menuStep])));
        const bool altOk = w->menuStep > 0 || (e.state & Mod1Mask);
        if (base == KeySym(wanted) && altOk) {
            if (++w->menuStep == letters.size()) {
                w->menuStep = 0;
                w->pendingKey = base;
            }
        } else {
            w->menuStep = 0;
        }
    }
}

void selectionArrived(XSelectionEvent &e)
{
    Win *w = find(e.requestor);
    if (!w)
        return;
    if (e.property == 0) {
        say(w->name + " paste-failed");
        return;
    }
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    XGetWindowProperty(display, w->id, pasteProperty, 0, 1 << 20, True, AnyPropertyType, &type,
                       &format, &items, &after, &data);
    std::string text = data ? std::string(reinterpret_cast<char *>(data), items) : std::string();
    if (data)
        XFree(data);
    if (w->isDialog)
        w->content += text;
    say(w->name + " paste " + text);
}

} // namespace

int main(int argc, char **argv)
{
    std::string mainTitle = "virtua", mainClass = "TVirtuaMainForm", editorTitle = "MARC Editor";
    bool editor = true;
    long skipWindows = 0;
    std::vector<DialogSpec> dialogs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--main-title" && hasValue)
            mainTitle = argv[++i];
        else if (a == "--main-class" && hasValue)
            mainClass = argv[++i];
        else if (a == "--editor-title" && hasValue)
            editorTitle = argv[++i];
        else if (a == "--no-editor")
            editor = false;
        else if (a == "--skip-windows" && hasValue)
            skipWindows = std::atol(argv[++i]);
        else if (a == "--blocker")
            blocker = true;
        else if (a == "--save" && hasValue) {
            const std::string option = argv[++i];
            const size_t colon = option.find(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "bad --save %s\n", option.c_str());
                return 2;
            }
            saveDelayMs = std::atol(option.substr(0, colon).c_str());
            saveSource = option.substr(colon + 1);
        } else if (a == "--dialog" && hasValue) {
            const std::string option = argv[++i];
            const size_t c1 = option.find(':'), c2 = option.find(':', c1 + 1);
            if (c1 == std::string::npos || c2 == std::string::npos || c2 == c1 + 1) {
                std::fprintf(stderr, "bad --dialog %s\n", option.c_str());
                return 2;
            }
            dialogs.push_back(
                {option.substr(0, c1), option.substr(c1 + 1, c2 - c1 - 1), option.substr(c2 + 1)});
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }

    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    clipboardAtom = XInternAtom(display, "CLIPBOARD", False);
    utf8Atom = XInternAtom(display, "UTF8_STRING", False);
    pasteProperty = XInternAtom(display, "STANDIN_PASTE", False);
    deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    // A focus request for a window the window manager has not shown yet fails;
    // that is no reason to end.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });

    // A stand-in started right after another gets the same window numbers,
    // and a window manager still letting go of the old windows mixes the new
    // ones up with them: the numbers the test tells to skip are used up.
    for (long i = 0; i < skipWindows; ++i)
        XDestroyWindow(
            display, XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0));

    size_t expected = 0;
    if (blocker) {
        create("blocker", "blocker", "Blocker", 0);
        expected = 1;
    } else {
        Win *m = create("main", mainTitle, mainClass, 0);
        ++expected;
        Win *ed = nullptr;
        if (editor) {
            ed = create("editor", editorTitle, "TeditorWindow", 0);
            ++expected;
        }
        for (const DialogSpec &d : dialogs) {
            Win *owner = d.owner == "editor" ? ed : m;
            if (owner)
                owner->opens = &d;
        }
    }

    size_t mapped = 0;
    bool announced = false;
    for (;;) {
        // Waits for the display, or for the next record file due.
        while (!XPending(display)) {
            writeSaves();
            int timeout = -1;
            const auto now = std::chrono::steady_clock::now();
            for (const PendingSave &save : saves) {
                const long ms = long(
                    std::chrono::duration_cast<std::chrono::milliseconds>(save.at - now).count());
                timeout =
                    timeout < 0 ? int(std::max(0L, ms)) : std::min(timeout, int(std::max(0L, ms)));
            }
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            ::poll(&fd, 1, timeout);
        }
        XEvent e;
        XNextEvent(display, &e);
        switch (e.type) {
        case MappingNotify:
            XRefreshKeyboardMapping(&e.xmapping);
            break;
        case MapNotify:
            if (Win *w = find(e.xmap.window)) {
                if (!w->mapped && !w->isDialog)
                    ++mapped;
                w->mapped = true;
                if (w->isDialog) {
                    XSetInputFocus(display, w->id, RevertToParent, CurrentTime);
                    say(w->name + " opened");
                } else if (blocker) {
                    XSetInputFocus(display, w->id, RevertToParent, CurrentTime);
                }
            }
            if (!announced && mapped == expected) {
                announced = true;
                std::printf("ready\n");
                std::fflush(stdout);
            }
            break;
        case FocusOut:
            // The blocker takes the focus back from whoever took it.
            if (blocker && e.xfocus.mode == NotifyNormal && e.xfocus.detail != NotifyInferior)
                XSetInputFocus(display, e.xfocus.window, RevertToParent, CurrentTime);
            break;
        case KeyPress:
            key(e.xkey, true);
            break;
        case KeyRelease:
            key(e.xkey, false);
            break;
        case SelectionNotify:
            selectionArrived(e.xselection);
            break;
        case DestroyNotify:
            for (auto it = windows.begin(); it != windows.end(); ++it) {
                if ((*it)->id == e.xdestroywindow.window) {
                    delete *it;
                    windows.erase(it);
                    break;
                }
            }
            break;
        default:
            break;
        }
    }
}
