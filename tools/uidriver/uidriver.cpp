// uidriver: runs the steps of its command line against the windows of other processes (find a
// window, type into a control, click, read texts, states and the focus) and prints what it finds.
// The command line is documented in README.md beside this file.
#include <windows.h>
#include <richedit.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <stdlib.h>

#include <string>
#include <vector>

namespace {

// Interval between polls in the window, gone and focus loops.
const DWORD kPollMs = 20;
// Bounds each SendMessageTimeoutW, so a hung target fails the step instead of hanging the driver.
const UINT kSendTimeoutMs = 10000;
// How long a failed run goes on closing the windows it drove.
const DWORD kCloseForMs = 10000;

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    // The first call, with no buffer, returns the byte count; the second fills the string. The
    // explicit length keeps any terminator out, and a failed conversion (n 0 or less) gives an
    // empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], n, nullptr, nullptr);
    return result;
}

// A text for one output line: backslash, carriage return, line feed and tab written as \\, \r, \n, \t.
std::string Escaped(const std::wstring& text) {
    // Keeps every read text on one output line: a message box text "First line\r\nSecond line"
    // prints as First line\r\nSecond line. Doubling the backslash keeps a literal backslash-r
    // apart from an escaped carriage return.
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
        case L'\\': out += L"\\\\"; break;
        case L'\r': out += L"\\r"; break;
        case L'\n': out += L"\\n"; break;
        case L'\t': out += L"\\t"; break;
        default: out += c;
        }
    }
    return Utf8(out);
}

// The whole text must be a number: "12" gives 12, while "12x" and "" fail because end does not
// reach the terminator.
bool ParseNumber(const std::wstring& text, long* value) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    long v = wcstol(text.c_str(), &end, 10);
    if (*end) return false;
    *value = v;
    return true;
}

// Looks up this process's own entry in a process snapshot; 0 when the snapshot fails or the entry
// is missing, which makes "-p parent" an option error.
DWORD ParentProcessId() {
    DWORD self = GetCurrentProcessId(), parent = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

std::wstring ImageName(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // "?" when the process cannot be opened or its image path not read.
    if (!process) return L"?";
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    std::wstring name = L"?";
    if (QueryFullProcessImageNameW(process, 0, path, &size)) {
        name = path;
        // Both separators are accepted; the name is what follows the last one.
        size_t slash = name.find_last_of(L"\\/");
        if (slash != std::wstring::npos) name = name.substr(slash + 1);
    }
    CloseHandle(process);
    return name;
}

BOOL CALLBACK TakeFirstWindow(HWND hWnd, LPARAM lParam) {
    *reinterpret_cast<HWND*>(lParam) = hWnd;
    // Returning FALSE stops EnumThreadWindows after the first window, which is the one kept.
    return FALSE;
}

// Waits until a thread has handled what was posted to it. A thread handles the messages sent to
// any of its windows whenever it asks for a message, before the posted ones: the first answer
// comes when it is about to take the posted message, the second once that message is handled, or
// once the modal loop it opened (a message box) asks for messages. The messages go to any window
// the thread still has (each GUI thread keeps its hidden IME window), since the one that was
// clicked may be gone with its dialog.
void Settle(DWORD threadId) {
    // Up to ten sends, stopping after two answers; a timed-out send counts only as a try. It
    // returns at once when the thread has no window left.
    for (int answers = 0, tries = 0; answers < 2 && tries < 10; ++tries) {
        HWND any = nullptr;
        EnumThreadWindows(threadId, TakeFirstWindow, reinterpret_cast<LPARAM>(&any));
        if (!any) return;
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(any, WM_NULL, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &result)) ++answers;
    }
}

// Options must run before Run. A window step sets m_window, which every later control, key, focus
// and gone step reads until the next window step replaces it.
class Driver {
public:
    // Parses the options; false (with a message) for a command line that cannot be read.
    bool Options(const std::vector<std::wstring>& args, size_t* next);
    // Runs the steps from args[first]; the process exit code.
    int Run(const std::vector<std::wstring>& args, size_t first);

private:
    // One table row: the step's name, how many command-line words it takes as arguments, and the
    // member that runs it with those words.
    struct Step {
        const wchar_t* name;
        size_t arguments;
        bool (Driver::*run)(const std::vector<std::wstring>& a);
    };
    static const Step kSteps[];

    bool Window(const std::vector<std::wstring>& a);
    bool SetText(const std::vector<std::wstring>& a);
    bool Click(const std::vector<std::wstring>& a);
    bool Key(const std::vector<std::wstring>& a);
    bool Text(const std::vector<std::wstring>& a);
    bool Visible(const std::vector<std::wstring>& a);
    bool Checked(const std::vector<std::wstring>& a);
    bool Enabled(const std::vector<std::wstring>& a);
    bool ReadOnly(const std::vector<std::wstring>& a);
    bool Focus(const std::vector<std::wstring>& a);
    bool Foreground(const std::vector<std::wstring>& a);
    bool Gone(const std::vector<std::wstring>& a);
    bool Sleep(const std::vector<std::wstring>& a);
    bool SysClose(const std::vector<std::wstring>& a);
    bool ClickChar(const std::vector<std::wstring>& a);

    void Print(const std::string& line);
    bool Fail(const std::string& reason);
    // The control of the current window by its id (0: the window itself); null with a failure.
    HWND Control(const std::wstring& id);
    HWND FindVisible(const std::wstring& className, const std::wstring& title);
    void CloseAll();

    // Bounds the window and gone waits; -t sets it.
    DWORD m_timeoutMs = 30000;
    // Limits the window search to one process; 0 searches every process.
    DWORD m_pid = 0;
    bool m_closeOnFailure = false;
    // Standard output unless -o names a file.
    HANDLE m_out = INVALID_HANDLE_VALUE;
    HWND m_window = nullptr;
    // Lets CloseAll find the windows to close when -p was not given.
    DWORD m_windowPid = 0;
    // Named in a step's failure line, as in "fail text: no control 999".
    std::string m_step;
};

// Run looks steps up by exact name; every name here differs.
const Driver::Step Driver::kSteps[] = {
    {L"window", 2, &Driver::Window},   {L"settext", 2, &Driver::SetText}, {L"click", 1, &Driver::Click},
    {L"key", 1, &Driver::Key},         {L"text", 1, &Driver::Text},       {L"visible", 1, &Driver::Visible},
    {L"checked", 1, &Driver::Checked}, {L"focus", 0, &Driver::Focus},     {L"gone", 0, &Driver::Gone},
    {L"sleep", 1, &Driver::Sleep},     {L"foreground", 0, &Driver::Foreground},
    {L"sysclose", 0, &Driver::SysClose}, {L"clickchar", 2, &Driver::ClickChar},
    {L"enabled", 1, &Driver::Enabled},   {L"readonly", 1, &Driver::ReadOnly},
};

bool Driver::Options(const std::vector<std::wstring>& args, size_t* next) {
    m_out = GetStdHandle(STD_OUTPUT_HANDLE);
    // args[0] is the program. Only two-character words starting with '-' are options, so the first
    // other word starts the steps.
    size_t i = 1;
    for (; i < args.size() && args[i].size() == 2 && args[i][0] == L'-'; ++i) {
        wchar_t option = args[i][1];
        if (option == L'c') {
            m_closeOnFailure = true;
            continue;
        }
        // Every option but -c takes a value, so a trailing "-t" fails and the program exits with
        // 2.
        if (i + 1 >= args.size()) return false;
        const std::wstring& value = args[++i];
        long number = 0;
        // -t 0 is allowed: a window step then searches once and fails at once if nothing is there.
        if (option == L't' && ParseNumber(value, &number) && number >= 0) {
            m_timeoutMs = static_cast<DWORD>(number);
        } else if (option == L'p' && value == L"parent") {
            m_pid = ParentProcessId();
            if (!m_pid) return false;
        } else if (option == L'p' && ParseNumber(value, &number) && number > 0) {
            m_pid = static_cast<DWORD>(number);
        } else if (option == L'o') {
            m_out = CreateFileW(value.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (m_out == INVALID_HANDLE_VALUE) return false;
        } else {
            return false;
        }
    }
    *next = i;
    // An option list with no steps after it counts as unreadable as well.
    return i < args.size();
}

int Driver::Run(const std::vector<std::wstring>& args, size_t first) {
    // Example: "settext 201 box click 1" runs settext with {"201","box"} and moves i by 3, then
    // click with {"1"} and moves i by 2.
    for (size_t i = first; i < args.size();) {
        const Step* step = nullptr;
        for (const Step& s : kSteps) {
            if (args[i] == s.name) step = &s;
        }
        // "settext 201" at i 0 with two words gives 0+2 >= 2: missing arguments. Exit codes are 2
        // here, 1 for a failed step and 0 when every step ran.
        if (!step || i + step->arguments >= args.size()) {
            Print("fail " + Utf8(args[i]) + ": unknown step or missing arguments");
            return 2;
        }
        std::vector<std::wstring> a(args.begin() + i + 1, args.begin() + i + 1 + step->arguments);
        m_step = Utf8(args[i]);
        if (!(this->*step->run)(a)) {
            // With -c the driven windows are closed, so a modal loop in the driven process ends
            // rather than waiting forever.
            if (m_closeOnFailure) CloseAll();
            return 1;
        }
        i += 1 + step->arguments;
    }
    return 0;
}

void Driver::Print(const std::string& line) {
    // Lines go nowhere when there is no output handle; each ends with CRLF, one output line per
    // step.
    if (m_out == INVALID_HANDLE_VALUE || !m_out) return;
    std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(m_out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool Driver::Fail(const std::string& reason) {
    Print("fail " + m_step + ": " + reason);
    return false;
}

HWND Driver::Control(const std::wstring& id) {
    long number = 0;
    // The id is checked before the window, so "abc" fails as "not a control id" even with no
    // current window.
    if (!ParseNumber(id, &number)) {
        Fail("not a control id");
        return nullptr;
    }
    if (!m_window || !IsWindow(m_window)) {
        Fail("no current window");
        return nullptr;
    }
    // Id 0 addresses the current window itself.
    if (number == 0) return m_window;
    // Only the low 16 bits are used, so "-1" becomes 0xFFFF, the id that the message box's text
    // answers to ("text -1").
    HWND control = GetDlgItem(m_window, static_cast<int>(number & 0xFFFF));
    if (!control) Fail("no control " + Utf8(id));
    return control;
}

// What FindVisible looks for, and what it found.
struct WindowSearch {
    DWORD pid;  // 0: any process
    const std::wstring* className;
    const std::wstring* title;
    HWND found;
};

// Skips hidden windows and, when pid is set, those of other processes. "*" matches any class or
// title; otherwise each must match exactly, as read into a 512-character buffer. The first match
// stops the enumeration.
BOOL CALLBACK MatchWindow(HWND hWnd, LPARAM lParam) {
    WindowSearch* s = reinterpret_cast<WindowSearch*>(lParam);
    if (!IsWindowVisible(hWnd)) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    if (s->pid && pid != s->pid) return TRUE;
    wchar_t text[512];
    if (*s->className != L"*" && (!GetClassNameW(hWnd, text, 512) || *s->className != text)) return TRUE;
    if (*s->title != L"*") {
        // A title that cannot be read compares as empty.
        text[0] = 0;
        GetWindowTextW(hWnd, text, 512);
        if (*s->title != text) return TRUE;
    }
    s->found = hWnd;
    return FALSE;
}

// Closes the visible top-level windows of one process; counts them.
struct WindowCloser {
    DWORD pid;
    int closed;
};

// WM_CLOSE is posted, not sent, so a busy or modal thread cannot stall the driver. Returning TRUE
// visits every top-level window.
BOOL CALLBACK CloseWindowOf(HWND hWnd, LPARAM lParam) {
    WindowCloser* c = reinterpret_cast<WindowCloser*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(hWnd, &owner);
    if (owner == c->pid && IsWindowVisible(hWnd)) {
        PostMessageW(hWnd, WM_CLOSE, 0, 0);
        ++c->closed;
    }
    return TRUE;
}

HWND Driver::FindVisible(const std::wstring& className, const std::wstring& title) {
    // Searches top-level windows only, limited by the -p process, not by the current window's.
    WindowSearch search = {m_pid, &className, &title, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool Driver::Window(const std::vector<std::wstring>& a) {
    DWORD start = GetTickCount();
    HWND found = nullptr;
    // Unsigned tick subtraction keeps the elapsed time right across a GetTickCount wrap.
    while (!(found = FindVisible(a[0], a[1]))) {
        if (GetTickCount() - start >= m_timeoutMs) return Fail("no window \"" + Utf8(a[1]) + "\"");
        ::Sleep(kPollMs);
    }
    m_window = found;
    // Prints a line such as "window 1234 test.exe".
    GetWindowThreadProcessId(found, &m_windowPid);
    Print("window " + std::to_string(m_windowPid) + " " + Utf8(ImageName(m_windowPid)));
    return true;
}

bool Driver::SetText(const std::vector<std::wstring>& a) {
    HWND control = Control(a[0]);
    if (!control) return false;
    DWORD_PTR result = 0;
    // Sent and waited on, so the text is in place before the next step reads it; the system copies
    // WM_SETTEXT's string into the other process.
    if (!SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a[1].c_str()), SMTO_NORMAL,
                             kSendTimeoutMs, &result))
        return Fail("WM_SETTEXT not answered");
    return true;
}

bool Driver::Click(const std::vector<std::wstring>& a) {
    HWND control = Control(a[0]);
    if (!control) return false;
    // Read before posting, since the click may destroy the control with its dialog.
    DWORD thread = GetWindowThreadProcessId(control, nullptr);
    // Posted rather than sent: a click that opens a message box would keep a send from returning
    // until the box closed. Settle then waits for the click, or for the box's loop.
    if (!PostMessageW(control, BM_CLICK, 0, 0)) return Fail("cannot post");
    Settle(thread);
    return true;
}

bool Driver::SysClose(const std::vector<std::wstring>&) {
    if (!m_window || !IsWindow(m_window)) return Fail("no current window");
    // Posts the same command as the title bar's close button.
    if (!PostMessageW(m_window, WM_SYSCOMMAND, SC_CLOSE, 0)) return Fail("cannot post");
    Settle(GetWindowThreadProcessId(m_window, nullptr));
    return true;
}

bool Driver::ClickChar(const std::vector<std::wstring>& a) {
    HWND control = Control(a[0]);
    if (!control) return false;
    long index = 0;
    if (!ParseNumber(a[1], &index) || index < 0) return Fail("bad character index");
    // A rich edit control answers with the point packed in the result when wParam is an index.
    DWORD_PTR packed = 0;
    if (!SendMessageTimeoutW(control, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0, SMTO_NORMAL, kSendTimeoutMs,
                             &packed))
        return Fail("no answer");
    // Two pixels right and down from the character's top-left corner lands inside it; the casts to
    // short keep negative coordinates.
    LPARAM point = MAKELPARAM(static_cast<short>(LOWORD(packed)) + 2, static_cast<short>(HIWORD(packed)) + 2);
    if (!PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, point) || !PostMessageW(control, WM_LBUTTONUP, 0, point))
        return Fail("cannot post");
    Settle(GetWindowThreadProcessId(control, nullptr));
    return true;
}

bool Driver::Key(const std::vector<std::wstring>& a) {
    long vk = 0;
    if (a[0] == L"escape")
        vk = VK_ESCAPE;
    else if (a[0] == L"return")
        vk = VK_RETURN;
    else if (a[0] == L"tab")
        vk = VK_TAB;
    else if (!ParseNumber(a[0], &vk) || vk <= 0 || vk > 0xFE)
        return Fail("unknown key");
    if (!m_window || !IsWindow(m_window)) return Fail("no current window");
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    HWND target = m_window;
    // The key goes to the focused window of the current window's thread when one is reported,
    // otherwise to the window itself.
    if (GetGUIThreadInfo(GetWindowThreadProcessId(m_window, nullptr), &info) && info.hwndFocus)
        target = info.hwndFocus;
    UINT scan = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
    // Repeat count 1 in the low bits and the scan code from bit 16; key up also sets bits 30 and
    // 31 (was down, now released).
    LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
    LPARAM up = down | (static_cast<LPARAM>(3) << 30);
    if (!PostMessageW(target, WM_KEYDOWN, static_cast<WPARAM>(vk), down) ||
        !PostMessageW(target, WM_KEYUP, static_cast<WPARAM>(vk), up))
        return Fail("cannot post");
    Settle(GetWindowThreadProcessId(target, nullptr));
    return true;
}

bool Driver::Text(const std::vector<std::wstring>& a) {
    HWND control = Control(a[0]);
    if (!control) return false;
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &length))
        return Fail("WM_GETTEXTLENGTH not answered");
    // One more character leaves room for the terminator that WM_GETTEXT writes.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_NORMAL,
                             kSendTimeoutMs, &copied))
        return Fail("WM_GETTEXT not answered");
    // Example: length 5 gives a 6-character buffer; copied 5 keeps 5. Were copied to reach the
    // buffer size, the text would still be cut to the 5 reported first.
    text.resize(copied < text.size() ? copied : text.size() - 1);
    Print("text " + Utf8(a[0]) + " " + Escaped(text));
    return true;
}

bool Driver::Visible(const std::vector<std::wstring>& a) {
    HWND control = Control(a[0]);
    if (!control) return false;
    Print("visible " + Utf8(a[0]) + (IsWindowVisible(control) ? " 1" : " 0"));
    return true;
}

bool Driver::Checked(const std::vector<std::wstring>& a) {
    HWND control = Control(a[0]);
    if (!control) return false;
    DWORD_PTR state = 0;
    if (!SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &state))
        return Fail("BM_GETCHECK not answered");
    // Prints the raw state: 0 unchecked, 1 checked, 2 indeterminate.
    Print("checked " + Utf8(a[0]) + " " + std::to_string(static_cast<unsigned long>(state)));
    return true;
}
bool Driver::Enabled(const std::vector<std::wstring>& a) {
    HWND control = Control(a[0]);
    if (!control) return false;
    Print("enabled " + Utf8(a[0]) + (IsWindowEnabled(control) ? " 1" : " 0"));
    return true;
}
bool Driver::ReadOnly(const std::vector<std::wstring>& a) {
    HWND control = Control(a[0]);
    if (!control) return false;
    // Read from the style bits, without sending the control anything.
    const bool readOnly = (GetWindowLongPtrW(control, GWL_STYLE) & ES_READONLY) != 0;
    Print("readonly " + Utf8(a[0]) + (readOnly ? " 1" : " 0"));
    return true;
}

bool Driver::Focus(const std::vector<std::wstring>&) {
    if (!m_window || !IsWindow(m_window)) return Fail("no current window");
    // The focus comes back to a window a moment after a box over it has closed: a focus outside
    // the window is read again, once the window's thread has caught up, for up to two seconds.
    const DWORD thread = GetWindowThreadProcessId(m_window, nullptr);
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    // Each pass settles the thread, then reads its focus; it stops once the focus is inside the
    // window or two seconds have passed.
    for (DWORD start = GetTickCount();; ::Sleep(kPollMs)) {
        Settle(thread);
        if (!GetGUIThreadInfo(thread, &info)) return Fail("GetGUIThreadInfo error " + std::to_string(GetLastError()));
        const bool inside = info.hwndFocus && (info.hwndFocus == m_window || IsChild(m_window, info.hwndFocus));
        if (inside || GetTickCount() - start >= 2000) break;
    }
    // Prints none, 0 for the window itself, the control id for a child, or other for a focus
    // outside the window.
    if (!info.hwndFocus)
        Print("focus none");
    else if (info.hwndFocus == m_window)
        Print("focus 0");
    else if (IsChild(m_window, info.hwndFocus))
        Print("focus " + std::to_string(GetDlgCtrlID(info.hwndFocus)));
    else
        Print("focus other");
    return true;
}

bool Driver::Foreground(const std::vector<std::wstring>&) {
    if (!m_window || !IsWindow(m_window)) return Fail("no current window");
    Print(std::string("foreground ") + (GetForegroundWindow() == m_window ? "1" : "0"));
    return true;
}

bool Driver::Gone(const std::vector<std::wstring>&) {
    DWORD start = GetTickCount();
    // Ends when the window is destroyed or hidden, or at once when there is no current window.
    while (m_window && IsWindow(m_window) && IsWindowVisible(m_window)) {
        if (GetTickCount() - start >= m_timeoutMs) return Fail("the window is still there");
        ::Sleep(kPollMs);
    }
    Print("gone");
    return true;
}

bool Driver::Sleep(const std::vector<std::wstring>& a) {
    long ms = 0;
    // Negative or non-numeric durations fail the step.
    if (!ParseNumber(a[0], &ms) || ms < 0) return Fail("not a number");
    ::Sleep(static_cast<DWORD>(ms));
    return true;
}

void Driver::CloseAll() {
    // The -p process first, else that of the last window found; with neither, nothing is closed.
    DWORD pid = m_pid ? m_pid : m_windowPid;
    if (!pid) return;
    DWORD quietSince = GetTickCount(), start = quietSince;
    // Passes every 100 ms until a full second passes with nothing to close, or kCloseForMs runs
    // out. Windows that show up after others close, such as a dialog behind a closed message box,
    // are caught by a later pass.
    while (GetTickCount() - quietSince < 1000 && GetTickCount() - start < kCloseForMs) {
        WindowCloser closer = {pid, 0};
        EnumWindows(CloseWindowOf, reinterpret_cast<LPARAM>(&closer));
        if (closer.closed) quietSince = GetTickCount();
        ::Sleep(100);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int argc = 0;
    // Splits the command line by its quoting, so "\"UiDriver Probe\"" arrives as one word.
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 2;
    std::vector<std::wstring> args(argv, argv + argc);
    LocalFree(argv);

    Driver driver;
    size_t first = 0;
    // Exit code 2 when the options cannot be read.
    if (!driver.Options(args, &first)) return 2;
    return driver.Run(args, first);
}
