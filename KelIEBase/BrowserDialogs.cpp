#include "BrowserDialogs.h"

#include <atlstr.h>

#include <cstring>
#include <vector>

#include "AnsiText.h"
#include "CatchAtBoundary.h"
#include "IELookups.h"
#include "WindowsVersion.h"

namespace {

const char kDialogClass[] = "#32770";
const char kButtonClass[] = "Button";
const char kEditClass[] = "Edit";

DWORD ProcessOf(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

CStringA WindowTextOf(HWND hwnd, int maxChars) {
    CStringA text;
    const int n = GetWindowTextA(hwnd, text.GetBuffer(maxChars + 1), maxChars + 1);
    text.ReleaseBuffer(n > 0 ? n : 0);
    return text;
}

// The direct child of that class whose text is exactly the text; null when none.
HWND FindChildWithText(HWND parent, const char* pszClass, const CStringA& text) {
    for (HWND child = FindWindowExA(parent, nullptr, pszClass, nullptr); child;
         child = FindWindowExA(parent, child, pszClass, nullptr)) {
        const int length = GetWindowTextLengthA(child);
        if (length == text.GetLength() && WindowTextOf(child, length) == text) return child;
    }
    return nullptr;
}

// The first window of the class after hwnd among its siblings. (Wine's FindWindowEx finds nothing
// when the window to start after is of another class than the one searched for.)
HWND NextSiblingOfClass(HWND hwnd, const char* pszClass) {
    if (!hwnd) return nullptr;
    for (HWND next = GetWindow(hwnd, GW_HWNDNEXT); next; next = GetWindow(next, GW_HWNDNEXT)) {
        if (IsWindowOfClass(next, pszClass)) return next;
    }
    return nullptr;
}

void PressButton(HWND button, ButtonPress how) {
    if (how == ButtonPress::Send) {
        SendMessageW(button, WM_LBUTTONDOWN, 0, 0);
        SendMessageW(button, WM_LBUTTONUP, 0, 0);
    } else {
        PostMessageW(button, WM_LBUTTONDOWN, 0, 0);
        PostMessageW(button, WM_LBUTTONUP, 0, 0);
    }
}

void SetText(HWND hwnd, const wchar_t* text) {
    if (hwnd) SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L""));
}

// The processes whose dialogs may receive the logon: the IE window's and those of the tab
// windows inside it (a tab may run in a process of its own).
struct BrowserProcesses {
    std::vector<DWORD> pids;
    bool Holds(HWND hwnd) const {
        const DWORD pid = ProcessOf(hwnd);
        for (DWORD p : pids)
            if (p == pid) return true;
        return false;
    }
    static BOOL CALLBACK AddTab(HWND hwnd, LPARAM lParam) {
        auto* self = reinterpret_cast<BrowserProcesses*>(lParam);
        return CatchAtBoundary<BOOL>("AddTab", FALSE, FALSE, [&] {
            if (IsWindowOfClass(hwnd, kTabWindowClass)) self->pids.push_back(ProcessOf(hwnd));
            return TRUE;
        });
    }
};

BrowserProcesses ProcessesOfBrowser(HWND hwndIE) {
    BrowserProcesses processes;
    processes.pids.push_back(ProcessOf(hwndIE));
    EnumChildWindows(hwndIE, BrowserProcesses::AddTab, reinterpret_cast<LPARAM>(&processes));
    return processes;
}

// Whether the dialog belongs to the browser: owned by the IE window, or by the window right
// after it in z-order when that window has the IE window's title.
bool IsBrowserDialog(HWND dialog, HWND hwndIE, const CStringA& ieTitle) {
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (!owner) return false;
    if (owner == hwndIE) return true;
    return owner == GetWindow(dialog, GW_HWNDNEXT) && WindowTextOf(owner, 260) == ieTitle;
}

// The newer layout's dialog: the first top-level "#32770", then "#32770(Dialog)", window of
// the browser's processes that belongs to the browser.
HWND FindNewerLogonDialog(HWND hwndIE, const BrowserProcesses& processes) {
    const CStringA ieTitle = WindowTextOf(hwndIE, 260);
    for (const char* pszClass : {kDialogClass, "#32770(Dialog)"}) {
        for (HWND dialog = FindWindowExA(nullptr, nullptr, pszClass, nullptr); dialog;
             dialog = FindWindowExA(nullptr, dialog, pszClass, nullptr)) {
            if (processes.Holds(dialog) && IsBrowserDialog(dialog, hwndIE, ieTitle)) return dialog;
        }
    }
    return nullptr;
}

// The newer layout: "DirectUIHWND" > "CtrlNotifySink" children, each holding an Edit (the first
// takes the user name, later ones the password) or the "OK" button. True when an Edit was filled.
bool FillDirectUILogon(HWND directUI, const wchar_t* user, const wchar_t* password) {
    const CStringA ok("OK");
    HWND okSink = nullptr;
    bool filled = false;
    for (HWND sink = FindWindowExA(directUI, nullptr, "CtrlNotifySink", nullptr); sink;
         sink = FindWindowExA(directUI, sink, "CtrlNotifySink", nullptr)) {
        if (HWND edit = FindWindowExA(sink, nullptr, kEditClass, nullptr)) {
            SetText(edit, filled ? password : user);
            filled = true;
        } else if (FindChildWithText(sink, kButtonClass, ok)) {
            okSink = sink;
        }
    }
    if (okSink) {
        if (HWND button = FindChildWithText(okSink, kButtonClass, ok)) PressButton(button, ButtonPress::Send);
    }
    return filled;
}

bool IsXPOrLater() {
    const OSVERSIONINFOEXA& version = RzUtilsGetVersionRecord();
    return version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion > 0);
}

// Whether some top-level "#32770" window has a "Button" child.
bool AnyDialogWithButton() {
    for (HWND dialog = FindWindowExA(nullptr, nullptr, kDialogClass, nullptr); dialog;
         dialog = FindWindowExA(nullptr, dialog, kDialogClass, nullptr)) {
        if (FindWindowExA(dialog, nullptr, kButtonClass, nullptr)) return true;
    }
    return false;
}

void PressOK(HWND dialog) {
    if (HWND button = FindChildWithText(dialog, kButtonClass, CStringA("OK"))) PressButton(button, ButtonPress::Send);
}

}  // namespace

HWND FindPrecedingDialog(HWND hwndIE) {
    if (!hwndIE) return nullptr;
    const DWORD pid = ProcessOf(hwndIE);
    if (!pid) return nullptr;
    for (HWND hwnd = GetWindow(hwndIE, GW_HWNDPREV); hwnd; hwnd = GetWindow(hwnd, GW_HWNDPREV)) {
        if (ProcessOf(hwnd) != pid) return nullptr;
        char className[64] = {};
        if (GetClassNameA(hwnd, className, sizeof(className)) <= 0) continue;
        if (strstr(className, kDialogClass)) return hwnd;
    }
    return nullptr;
}

void ClickDialogButton(const wchar_t* caption, HWND dialog, ButtonPress how, long* status) {
    CStringA text;
    if (!ToThreadAnsi(caption, &text)) return;
    if (HWND button = FindChildWithText(dialog, kButtonClass, text)) {
        PressButton(button, how);
        *status = 0;
    } else if (text.IsEmpty()) {
        CloseWindow(dialog);
        *status = 2;
    }
}

void AnswerLogonDialog(HWND hwndIE, const wchar_t* user, const wchar_t* password, long* status) {
    const BrowserProcesses processes = ProcessesOfBrowser(hwndIE);
    HWND browserDialog = FindNewerLogonDialog(hwndIE, processes);
    HWND directUI = browserDialog ? FindWindowExA(browserDialog, nullptr, "DirectUIHWND", nullptr) : nullptr;
    if (directUI && FillDirectUILogon(directUI, user, password)) {
        *status = 0;
        return;
    }
    HWND dialog = browserDialog && !directUI ? browserDialog : FindPrecedingDialog(hwndIE);
    if (!dialog || !processes.Holds(dialog)) return;
    if (IsXPOrLater()) {
        if (HWND credential = FindWindowExA(dialog, nullptr, "SysCredential", nullptr)) {
            HWND userBox = FindWindowExA(credential, nullptr, "ComboBoxEx32", nullptr);
            SetText(userBox, user);
            SetText(NextSiblingOfClass(userBox, kEditClass), password);
            PressOK(dialog);
            *status = 0;
        } else if (AnyDialogWithButton()) {
            // A confirmation comes before the logon box: answer it; the box follows.
            long ignored = -1;
            for (const wchar_t* caption : {L"&Yes", L"Yes"}) {
                if (HWND confirmation = FindPrecedingDialog(hwndIE))
                    ClickDialogButton(caption, confirmation, ButtonPress::Send, &ignored);
            }
        }
        return;
    }
    HWND userEdit = FindWindowExA(dialog, nullptr, kEditClass, nullptr);
    SetText(userEdit, user);
    SetText(NextSiblingOfClass(userEdit, kEditClass), password);
    PressOK(dialog);
    *status = 0;
}
