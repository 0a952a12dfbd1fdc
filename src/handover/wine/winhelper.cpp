// The helper that reaches the cataloguing client's controls from inside its
// Wine prefix: the client draws its controls itself, so they are no windows
// of the X desktop, but a program under the same Wine server sees each of
// them by its Win32 class. Built for Windows (MinGW-w64) and run with Wine,
// it answers one request per line on stdin with one line on stdout, UTF-8,
// fields separated by TAB; in a text, "\\", "\t", "\n" and "\r" stand for a
// backslash, a tab, a line feed and a carriage return. Window handles are
// hexadecimal, 0 for none.
//
//   find <parent> <class> <title>   the first window of the client whose class
//                                   and title match (either empty: any, no
//                                   regard to case), among the top-level
//                                   windows when parent is 0, else among the
//                                   parent's descendants -> ok <handle>
//   text <window>                   its text (WM_GETTEXT) -> ok <text>
//   settext <window> <text>         WM_SETTEXT -> ok
//   replace <window> <text>         the whole text selected and replaced, as
//                                   typed (EM_SETSEL, EM_REPLACESEL) -> ok
//   rect <window>                   its screen rectangle -> ok <l> <t> <r> <b>
//   mouse <window> down|up <x> <y>  a left button press or release posted at
//                                   that client position -> ok
//   key <window> <vk> down|up       a key event posted -> ok
//   desktop <window>                its top-level window's window on the X
//                                   desktop (0 when Wine gave it none)
//                                   -> ok <X window>
//   front <window>                  its top-level window brought to the front
//                                   -> ok 1 when it is then the foreground
//                                   window, ok 0 otherwise
//   clipboard <text>                the text put on the clipboard of the
//                                   programs of the prefix -> ok
//   quit                            ends
//
// Other answers: "refused" (a window that is not the client's: only windows
// of the process that owns a top-level window of the client's class, given
// by --client-class, are reached), "gone" (no such window), "timeout" (the
// window's program did not answer), "error <reason>" (a bad request).

#include "handover/wine/Utf8.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// A window that does not answer within this time counts as hung.
constexpr UINT kAnswerMs = 3000;

std::wstring g_clientClass = L"TVirtuaMainForm";

std::string escape(const std::string &s)
{
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        parts.push_back(unescape(line.substr(start, tab - start)));
        if (tab == std::string::npos)
            return parts;
        start = tab + 1;
    }
}

void answer(const std::string &line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string hex(HWND window)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(window)));
    return buffer;
}

bool parseHandle(const std::string &s, HWND *window)
{
    if (s.empty() || s.size() > 16)
        return false;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(s.c_str(), &end, 16);
    if (*end != '\0')
        return false;
    *window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value));
    return true;
}

bool parseInt(const std::string &s, long *value)
{
    if (s.empty())
        return false;
    char *end = nullptr;
    *value = std::strtol(s.c_str(), &end, 10);
    return *end == '\0';
}

std::wstring classOf(HWND window)
{
    wchar_t name[256] = {};
    const int n = GetClassNameW(window, name, 256);
    return std::wstring(name, size_t(n > 0 ? n : 0));
}

// The window's title as the window manager knows it, without asking the
// window's program (which may hang).
std::wstring titleOf(HWND window)
{
    wchar_t title[512] = {};
    const int n = InternalGetWindowText(window, title, 512);
    return std::wstring(title, size_t(n > 0 ? n : 0));
}

bool matches(HWND window, const std::wstring &className, const std::wstring &title)
{
    if (!className.empty() && _wcsicmp(classOf(window).c_str(), className.c_str()) != 0)
        return false;
    return title.empty() || _wcsicmp(titleOf(window).c_str(), title.c_str()) == 0;
}

// The processes that own a top-level window of the client's class.
std::vector<DWORD> clientProcesses()
{
    std::vector<DWORD> processes;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            if (_wcsicmp(classOf(window).c_str(), g_clientClass.c_str()) == 0) {
                DWORD process = 0;
                GetWindowThreadProcessId(window, &process);
                reinterpret_cast<std::vector<DWORD> *>(data)->push_back(process);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&processes));
    return processes;
}

bool isClients(HWND window)
{
    if (!IsWindow(window))
        return false;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    for (const DWORD client : clientProcesses())
        if (client == process)
            return true;
    return false;
}

struct Search
{
    std::wstring className;
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK searchWindow(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<Search *>(data);
    if (matches(window, search->className, search->title) && isClients(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Checks the window named by field `index`: the answer when it cannot be used.
bool target(const std::vector<std::string> &f, size_t index, HWND *window)
{
    if (f.size() <= index || !parseHandle(f[index], window)) {
        answer("error bad window");
        return false;
    }
    if (!IsWindow(*window)) {
        answer("gone");
        return false;
    }
    if (!isClients(*window)) {
        answer("refused");
        return false;
    }
    return true;
}

bool send(HWND window, UINT message, WPARAM w, LPARAM l, DWORD_PTR *result)
{
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, message, w, l, SMTO_ABORTIFHUNG | SMTO_BLOCK, kAnswerMs,
                               result ? result : &ignored) != 0;
}

void handle(const std::vector<std::string> &f)
{
    const std::string &verb = f[0];
    HWND window = nullptr;
    if (verb == "find") {
        if (f.size() != 4 || !parseHandle(f[1], &window)) {
            answer("error bad find");
            return;
        }
        Search search{widen(f[2]), widen(f[3])};
        if (window == nullptr) {
            EnumWindows(searchWindow, reinterpret_cast<LPARAM>(&search));
        } else {
            if (!IsWindow(window)) {
                answer("gone");
                return;
            }
            if (!isClients(window)) {
                answer("refused");
                return;
            }
            EnumChildWindows(window, searchWindow, reinterpret_cast<LPARAM>(&search));
        }
        answer("ok\t" + hex(search.found));
    } else if (verb == "text") {
        if (!target(f, 1, &window))
            return;
        DWORD_PTR length = 0;
        if (!send(window, WM_GETTEXTLENGTH, 0, 0, &length)) {
            answer("timeout");
            return;
        }
        std::wstring text(size_t(length) + 1, L'\0');
        DWORD_PTR copied = 0;
        if (!send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                  &copied)) {
            answer("timeout");
            return;
        }
        text.resize(std::min<size_t>(size_t(copied), text.size()));
        answer("ok\t" + escape(narrow(text)));
    } else if (verb == "settext" || verb == "replace") {
        if (!target(f, 1, &window))
            return;
        if (f.size() != 3) {
            answer("error bad text");
            return;
        }
        const std::wstring text = widen(f[2]);
        const bool sent =
            verb == "settext"
                ? send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), nullptr)
                : send(window, EM_SETSEL, 0, -1, nullptr) &&
                      send(window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()),
                           nullptr);
        answer(sent ? "ok" : "timeout");
    } else if (verb == "rect") {
        if (!target(f, 1, &window))
            return;
        RECT r{};
        if (!GetWindowRect(window, &r)) {
            answer("gone");
            return;
        }
        answer("ok\t" + std::to_string(r.left) + "\t" + std::to_string(r.top) + "\t" +
               std::to_string(r.right) + "\t" + std::to_string(r.bottom));
    } else if (verb == "mouse") {
        long x = 0, y = 0;
        if (!target(f, 1, &window))
            return;
        if (f.size() != 5 || (f[2] != "down" && f[2] != "up") || !parseInt(f[3], &x) ||
            !parseInt(f[4], &y)) {
            answer("error bad mouse");
            return;
        }
        const bool down = f[2] == "down";
        const bool posted = PostMessageW(window, down ? WM_LBUTTONDOWN : WM_LBUTTONUP,
                                         down ? MK_LBUTTON : 0, MAKELPARAM(x, y));
        answer(posted ? "ok" : "gone");
    } else if (verb == "key") {
        long key = 0;
        if (!target(f, 1, &window))
            return;
        if (f.size() != 4 || !parseInt(f[2], &key) || key <= 0 || key > 0xFE ||
            (f[3] != "down" && f[3] != "up")) {
            answer("error bad key");
            return;
        }
        const bool down = f[3] == "down";
        const UINT scan = MapVirtualKeyW(UINT(key), MAPVK_VK_TO_VSC);
        LPARAM l = 1 | (LPARAM(scan) << 16);
        if (!down)
            l |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
        const bool posted = PostMessageW(window, down ? WM_KEYDOWN : WM_KEYUP, WPARAM(key), l);
        answer(posted ? "ok" : "gone");
    } else if (verb == "desktop") {
        if (!target(f, 1, &window))
            return;
        // Wine's X11 driver keeps the X window of each top-level window in
        // this property.
        const HANDLE x = GetPropW(GetAncestor(window, GA_ROOT), L"__wine_x11_whole_window");
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%llx",
                      static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(x)));
        answer(std::string("ok\t") + buffer);
    } else if (verb == "clipboard") {
        if (f.size() != 2) {
            answer("error bad clipboard");
            return;
        }
        const std::wstring text = widen(f[1]);
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
        if (!memory) {
            answer("error no memory");
            return;
        }
        if (auto *chars = static_cast<wchar_t *>(GlobalLock(memory))) {
            std::copy(text.c_str(), text.c_str() + text.size() + 1, chars);
            GlobalUnlock(memory);
        }
        if (!OpenClipboard(nullptr)) {
            GlobalFree(memory);
            answer("timeout");
            return;
        }
        EmptyClipboard();
        const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        if (!set)
            GlobalFree(memory);
        CloseClipboard();
        answer(set ? "ok" : "error clipboard refused");
    } else if (verb == "front") {
        if (!target(f, 1, &window))
            return;
        const HWND top = GetAncestor(window, GA_ROOT);
        if (IsIconic(top))
            ShowWindow(top, SW_RESTORE);
        // Only the program in front may give the front away: the helper
        // borrows its input state for the call.
        const DWORD self = GetCurrentThreadId();
        const HWND front = GetForegroundWindow();
        const DWORD frontThread = front ? GetWindowThreadProcessId(front, nullptr) : 0;
        const bool attached =
            frontThread != 0 && frontThread != self && AttachThreadInput(self, frontThread, TRUE);
        BringWindowToTop(top);
        SetForegroundWindow(top);
        if (attached)
            AttachThreadInput(self, frontThread, FALSE);
        // The desktop's window manager answers in its own time.
        for (int wait = 0; wait < 100 && GetForegroundWindow() != top; ++wait)
            Sleep(10);
        answer(GetForegroundWindow() == top ? "ok\t1" : "ok\t0");
    } else {
        answer("error unknown request");
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Lines end with a bare line feed, as the bridge reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--client-class" && i + 1 < argc) {
            g_clientClass = widen(argv[++i]);
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    answer("ready");
    std::string line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF) {
        if (c != '\n') {
            // A request longer than any the bridge makes is refused whole.
            if (line.size() < (1u << 20))
                line += char(c);
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> f = fields(line);
        line.clear();
        if (f[0] == "quit")
            break;
        handle(f);
    }
    return 0;
}
