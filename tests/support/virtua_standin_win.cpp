// A stand-in for the cataloguing client as it runs under Wine, for the tests
// that drive its controls: a Windows program (built with MinGW-w64) with a
// main form of class "TVirtuaMainForm", a MARC editor "TEditorWindow" whose
// grid has a tag, two indicator and a data cell per field and shows the
// selected cell's text in a child "TMemo" laid over the cell, and the
// add-field dialog "TAddTagDlg". It answers the keys the client answers:
//
//   editor: DOWN/UP (row), TAB (next cell, the next row's tag cell after the
//           data cell), Return (back to the row's tag cell), Ctrl+V (the
//           clipboard's text into the selected cell), Ctrl+Shift+A (opens the
//           add-field dialog); a click selects the cell under it
//   add-field dialog: Ctrl+V and typed characters (into the tag, then after
//           TAB the indicators), Return (the field is added in tag order and
//           selected: its data cell after --memo-delay ms, the tag cell until
//           then)
//   TMemo:  a text set or replaced in it goes into the selected cell
//
// One line on stdout for each thing received, and the whole record after
// every change:
//
//   ready
//   <window> key <key> <modifiers C S, or ->     (main, editor or addfield)
//   <window> paste <text>
//   addfield opened | addfield accepted <tag>|<indicators>
//   editor select <row> <column>
//   record<TAB><line><TAB><line>...              (MARC text lines)
//
// Options:
//   --main-title T     the main form's title ("virtua")
//   --editor-title T   the editor's title ("MARC Editor")
//   --record L|L|...   the record in the editor, MARC text lines
//   --memo-delay MS    how long the selection waits before it moves to a new
//                      field's data cell (0)
//   --move-delay MS    how long the selection waits before it moves on a DOWN
//                      or TAB key or a click, each received meanwhile taken in
//                      turn (0)

#include "handover/wine/Utf8.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Row
{
    std::wstring tag, i1, i2, data;
};

constexpr int kColumns = 4;
constexpr int kLeft[kColumns] = {8, 48, 68, 88};
constexpr int kWidth[kColumns] = {38, 18, 18, 400};
constexpr int kTop = 8;
constexpr int kRowHeight = 20;
constexpr UINT_PTR kMemoTimer = 1;
constexpr UINT_PTR kMoveTimer = 2;

std::vector<Row> g_rows;
int g_row = 0, g_column = 0;
HWND g_main = nullptr, g_editor = nullptr, g_memo = nullptr, g_addField = nullptr;
WNDPROC g_editProc = nullptr;
bool g_settingMemo = false;
int g_memoDelay = 0;
int g_pendingRow = -1;
int g_moveDelay = 0;
// A key (DOWN or TAB), or a click on a cell (key 0).
struct PendingMove
{
    WPARAM key;
    int row, column;
};
std::vector<PendingMove> g_pendingMoves;
std::wstring g_fieldTag, g_fieldIndicators;
int g_fieldPart = 0;

void say(const std::string &line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool isControlTag(const std::wstring &tag)
{
    return tag < L"010";
}

Row rowOf(const std::wstring &line)
{
    Row r;
    r.tag = line.substr(0, 3);
    if (isControlTag(r.tag)) {
        r.data = line.size() > 4 ? line.substr(4) : L"";
    } else {
        r.i1 = line.size() > 4 ? line.substr(4, 1) : L" ";
        r.i2 = line.size() > 5 ? line.substr(5, 1) : L" ";
        r.data = line.size() > 7 ? line.substr(7) : L"";
    }
    return r;
}

std::wstring lineOf(const Row &r)
{
    if (isControlTag(r.tag))
        return r.tag + L" " + r.data;
    return r.tag + L" " + r.i1 + r.i2 + L" " + r.data;
}

void sayRecord()
{
    std::string line = "record";
    for (const Row &r : g_rows)
        line += "\t" + narrow(lineOf(r));
    say(line);
}

std::wstring *cell(int row, int column)
{
    if (row < 0 || row >= int(g_rows.size()))
        return nullptr;
    Row &r = g_rows[size_t(row)];
    switch (column) {
    case 0:
        return &r.tag;
    case 1:
        return &r.i1;
    case 2:
        return &r.i2;
    default:
        return &r.data;
    }
}

// The memo over the selected cell, showing its text.
void placeMemo()
{
    const std::wstring *text = cell(g_row, g_column);
    g_settingMemo = true;
    SetWindowTextW(g_memo, text ? text->c_str() : L"");
    g_settingMemo = false;
    MoveWindow(g_memo, kLeft[g_column], kTop + g_row * kRowHeight, kWidth[g_column], kRowHeight - 2,
               TRUE);
    InvalidateRect(g_editor, nullptr, TRUE);
}

void select(int row, int column)
{
    if (g_rows.empty())
        return;
    g_row = row < 0 ? 0 : row >= int(g_rows.size()) ? int(g_rows.size()) - 1 : row;
    g_column = column < 0 ? 0 : column >= kColumns ? kColumns - 1 : column;
    placeMemo();
    say("editor select " + std::to_string(g_row) + " " + std::to_string(g_column));
}

void setCell(const std::wstring &text)
{
    if (std::wstring *c = cell(g_row, g_column)) {
        *c = text;
        placeMemo();
        sayRecord();
    }
}

std::wstring clipboardText()
{
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto *chars = static_cast<const wchar_t *>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

std::string keyName(WPARAM key)
{
    switch (key) {
    case VK_DOWN:
        return "Down";
    case VK_UP:
        return "Up";
    case VK_TAB:
        return "Tab";
    case VK_RETURN:
        return "Return";
    case VK_ESCAPE:
        return "Escape";
    default:
        if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
            return std::string(1, char(key));
        return "vk" + std::to_string(unsigned(key));
    }
}

bool held(int key)
{
    return (GetKeyState(key) & 0x8000) != 0;
}

// Logs a key; false for a modifier key, which does nothing by itself.
bool logKey(const char *window, WPARAM key)
{
    if (key == VK_CONTROL || key == VK_SHIFT || key == VK_MENU)
        return false;
    std::string modifiers;
    if (held(VK_CONTROL))
        modifiers += 'C';
    if (held(VK_SHIFT))
        modifiers += 'S';
    say(std::string(window) + " key " + keyName(key) + " " + (modifiers.empty() ? "-" : modifiers));
    return true;
}

void openAddField()
{
    if (g_addField)
        return;
    g_fieldTag.clear();
    g_fieldIndicators.clear();
    g_fieldPart = 0;
    g_addField =
        CreateWindowExW(0, L"TAddTagDlg", L"Add Tag", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 120,
                        260, 120, g_editor, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(g_addField);
    SetFocus(g_addField);
    say("addfield opened");
}

void acceptField()
{
    say("addfield accepted " + narrow(g_fieldTag) + "|" + narrow(g_fieldIndicators));
    Row r;
    r.tag = g_fieldTag.substr(0, 3);
    std::wstring indicators = g_fieldIndicators + L"  ";
    r.i1 = indicators.substr(0, 1);
    r.i2 = indicators.substr(1, 1);
    size_t at = 0;
    while (at < g_rows.size() && g_rows[at].tag <= r.tag)
        ++at;
    g_rows.insert(g_rows.begin() + long(at), r);
    DestroyWindow(g_addField);
    g_addField = nullptr;
    SetForegroundWindow(g_editor);
    SetFocus(g_editor);
    sayRecord();
    // The client shows the new field at once and selects its data cell a
    // moment later: a paste before that lands in the cell selected before
    // (the selection keeps its place in the grid).
    placeMemo();
    g_pendingRow = int(at);
    if (g_memoDelay > 0) {
        SetTimer(g_editor, kMemoTimer, UINT(g_memoDelay), nullptr);
    } else {
        g_pendingRow = -1;
        select(int(at), 3);
    }
}

// The selection moved as a DOWN or TAB key moves it.
void move(WPARAM key)
{
    if (key == VK_DOWN) {
        select(g_row + 1, g_column);
    } else if (g_column + 1 < kColumns) {
        select(g_row, g_column + 1);
    } else if (g_row + 1 < int(g_rows.size())) {
        select(g_row + 1, 0);
    }
}

void move(const PendingMove &m)
{
    if (m.key != 0)
        move(m.key);
    else
        select(m.row, m.column);
}

// A busy client moves the selection a while after the key or click.
void moveLater(const PendingMove &m)
{
    if (g_moveDelay <= 0) {
        move(m);
        return;
    }
    g_pendingMoves.push_back(m);
    if (g_pendingMoves.size() == 1)
        SetTimer(g_editor, kMoveTimer, UINT(g_moveDelay), nullptr);
}

LRESULT CALLBACK memoProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    return CallWindowProcW(g_editProc, window, message, w, l);
}

void paintEditor(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    for (size_t r = 0; r < g_rows.size(); ++r) {
        const int y = kTop + int(r) * kRowHeight;
        for (int c = 0; c < kColumns; ++c) {
            const std::wstring *text = cell(int(r), c);
            TextOutW(dc, kLeft[c] + 2, y + 2, text->c_str(), int(text->size()));
        }
    }
    EndPaint(window, &ps);
}

LRESULT CALLBACK editorProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_PAINT:
        paintEditor(window);
        return 0;
    case WM_LBUTTONDOWN: {
        const int x = short(LOWORD(l)), y = short(HIWORD(l));
        int column = 0;
        for (int c = 0; c < kColumns; ++c)
            if (x >= kLeft[c])
                column = c;
        moveLater({0, (y - kTop) / kRowHeight, column});
        SetFocus(window);
        return 0;
    }
    case WM_TIMER:
        if (w == kMemoTimer) {
            KillTimer(window, kMemoTimer);
            if (g_pendingRow >= 0)
                select(g_pendingRow, 3);
            g_pendingRow = -1;
        } else if (w == kMoveTimer) {
            move(g_pendingMoves.front());
            g_pendingMoves.erase(g_pendingMoves.begin());
            if (g_pendingMoves.empty())
                KillTimer(window, kMoveTimer);
        }
        return 0;
    case WM_COMMAND:
        // The memo's text set from outside goes into the selected cell.
        if (HWND(l) == g_memo && HIWORD(w) == EN_CHANGE && !g_settingMemo) {
            const int length = GetWindowTextLengthW(g_memo);
            std::wstring text(size_t(length) + 1, L'\0');
            GetWindowTextW(g_memo, text.data(), length + 1);
            text.resize(size_t(length));
            if (std::wstring *c = cell(g_row, g_column)) {
                *c = text;
                InvalidateRect(window, nullptr, TRUE);
                sayRecord();
            }
        }
        return 0;
    case WM_KEYDOWN:
        if (!logKey("editor", w))
            return 0;
        if (w == VK_DOWN || w == VK_TAB) {
            moveLater({w, 0, 0});
        } else if (w == VK_UP) {
            select(g_row - 1, g_column);
        } else if (w == VK_RETURN) {
            select(g_row, 0);
        } else if (w == 'V' && held(VK_CONTROL)) {
            const std::wstring text = clipboardText();
            say("editor paste " + narrow(text));
            setCell(text);
        } else if (w == 'A' && held(VK_CONTROL) && held(VK_SHIFT)) {
            openAddField();
        }
        return 0;
    case WM_CLOSE:
        return 0;
    default:
        return DefWindowProcW(window, message, w, l);
    }
}

LRESULT CALLBACK addFieldProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_KEYDOWN:
        if (!logKey("addfield", w))
            return 0;
        if (w == VK_TAB) {
            g_fieldPart = 1;
        } else if (w == 'V' && held(VK_CONTROL)) {
            const std::wstring text = clipboardText();
            say("addfield paste " + narrow(text));
            (g_fieldPart == 0 ? g_fieldTag : g_fieldIndicators) += text;
        } else if (w == VK_RETURN) {
            // Accepted once this key's message is done with.
            PostMessageW(window, WM_APP, 0, 0);
        }
        return 0;
    case WM_CHAR:
        if (w >= L' ')
            (g_fieldPart == 0 ? g_fieldTag : g_fieldIndicators) += wchar_t(w);
        return 0;
    case WM_APP:
        acceptField();
        return 0;
    default:
        return DefWindowProcW(window, message, w, l);
    }
}

LRESULT CALLBACK mainProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_KEYDOWN:
        logKey("main", w);
        return 0;
    case WM_CLOSE:
        return 0;
    default:
        return DefWindowProcW(window, message, w, l);
    }
}

void registerClass(const wchar_t *name, WNDPROC proc)
{
    WNDCLASSW c{};
    c.lpfnWndProc = proc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    c.lpszClassName = name;
    RegisterClassW(&c);
}

} // namespace

int main(int argc, char **argv)
{
    // Lines end with a bare line feed, as the tests read them.
    _setmode(_fileno(stdout), _O_BINARY);
    std::wstring mainTitle = L"virtua", editorTitle = L"MARC Editor";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--main-title" && hasValue) {
            mainTitle = widen(argv[++i]);
        } else if (a == "--editor-title" && hasValue) {
            editorTitle = widen(argv[++i]);
        } else if (a == "--memo-delay" && hasValue) {
            g_memoDelay = std::atoi(argv[++i]);
        } else if (a == "--move-delay" && hasValue) {
            g_moveDelay = std::atoi(argv[++i]);
        } else if (a == "--record" && hasValue) {
            const std::wstring record = widen(argv[++i]);
            size_t start = 0;
            while (start <= record.size()) {
                const size_t bar = record.find(L'|', start);
                const std::wstring line = record.substr(start, bar - start);
                if (!line.empty())
                    g_rows.push_back(rowOf(line));
                if (bar == std::wstring::npos)
                    break;
                start = bar + 1;
            }
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (g_rows.empty())
        g_rows.push_back(rowOf(L"001 standin"));

    registerClass(L"TVirtuaMainForm", mainProc);
    registerClass(L"TEditorWindow", editorProc);
    registerClass(L"TAddTagDlg", addFieldProc);
    // The memo is an edit control under the client's own class name.
    WNDCLASSW edit{};
    GetClassInfoW(nullptr, L"EDIT", &edit);
    g_editProc = edit.lpfnWndProc;
    edit.lpfnWndProc = memoProc;
    edit.hInstance = GetModuleHandleW(nullptr);
    edit.lpszClassName = L"TMemo";
    RegisterClassW(&edit);

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    g_main =
        CreateWindowExW(0, L"TVirtuaMainForm", mainTitle.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                        10, 10, 400, 120, nullptr, nullptr, instance, nullptr);
    g_editor =
        CreateWindowExW(0, L"TEditorWindow", editorTitle.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                        60, 160, 560, 360, g_main, nullptr, instance, nullptr);
    g_memo = CreateWindowExW(0, L"TMemo", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                             0, 0, 10, 10, g_editor, nullptr, instance, nullptr);
    g_row = int(g_rows.size()) - 1;
    g_column = 0;
    placeMemo();
    SetForegroundWindow(g_editor);
    SetFocus(g_editor);
    say("ready");
    sayRecord();

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
