/*
 * Builds modal dialogs from an in-memory template with no controls, filling each in at
 * WM_INITDIALOG according to a DialogState. Run raises the owner and hands the state to
 * DialogProc, which keeps it in DWLP_USER, builds the body, and on a button click records the
 * caption and the texts of the user and password boxes before ending the dialog. Closing the
 * dialog or leaving it unanswered for 30 seconds ends it with IDCANCEL and leaves `pressed` false.
 * RunButtonDialog shows a row of captioned buttons. RunLogonDialog registers the forwarding
 * classes, may first ask a Yes/No question, and then picks a body from the layout. Each step is
 * written to the journal.
 */
#include "StandInDialogs.h"

#include <commctrl.h>

#include "Journal.h"

namespace {

// Buttons take ids from 1000 upward in caption order; DialogProc ignores commands with lower ids,
// which covers the user (900) and password (901) boxes.
const int kFirstButtonId = 1000;
const int kUserId = 900;
const int kPasswordId = 901;
// A dialog nobody answers closes itself after this long, so that a test whose answer went astray
// fails instead of waiting for ever in the call the dialog holds.
const UINT kUnansweredMs = 30000;
const UINT_PTR kUnansweredTimer = 1;
// These class names are registered with ForwardingProc so the logon layouts can nest their
// controls inside windows of these classes; kPeerOwnerClass is only the hidden owner of the
// vista-peer layout.
const wchar_t kSinkClass[] = L"CtrlNotifySink";
const wchar_t kDirectUIClass[] = L"DirectUIHWND";
const wchar_t kCredentialClass[] = L"SysCredential";
const wchar_t kPeerOwnerClass[] = L"Alternate Owner";

enum class Body { Buttons, DirectUI, Credential, TwoEdits };

// Shared by the caller and DialogProc through DWLP_USER. The caller fills body, title, text and
// captions, and the dialog fills the rest; userBox and passwordBox stay null in button dialogs, so
// TextOf gives empty user and password there.
struct DialogState {
    Body body = Body::Buttons;
    std::wstring title;
    std::wstring text;
    std::vector<std::wstring> captions;
    // What the dialog ended with.
    bool pressed = false;
    std::wstring caption;
    std::wstring user;
    std::wstring password;
    HWND userBox = nullptr;
    HWND passwordBox = nullptr;
};

// Children of the logon layouts pass their buttons' clicks on to the dialog, as the newer
// layout's sink windows do.
LRESULT CALLBACK ForwardingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // GA_ROOT reaches the dialog however deep the button sits (in the DirectUI body: DirectUIHWND
    // > sink > button), and wParam and lParam pass unchanged, so DialogProc still sees the
    // button's own id and handle.
    if (msg == WM_COMMAND) return SendMessageW(GetAncestor(hwnd, GA_ROOT), msg, wParam, lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RegisterForwardingClass(const wchar_t* name) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    // Returns early when the class already exists, so RunLogonDialog can call this on every logon.
    if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &wc)) return;
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ForwardingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y, int cx, int cy) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

HWND Button(HWND parent, const std::wstring& caption, int id, int x, int y) {
    return Child(parent, L"Button", caption.c_str(), BS_PUSHBUTTON | WS_TABSTOP, id, x, y, 80, 24);
}

// Button row example: three captions land at x 10, 100 and 190. The DirectUI body stacks four
// 30-pixel sink strips holding user, password, OK and Cancel. The Credential body puts a
// ComboBoxEx and a password edit inside a SysCredential window, with buttons on the dialog itself.
void BuildBody(HWND dialog, DialogState* state) {
    switch (state->body) {
    case Body::Buttons: {
        Child(dialog, L"Static", state->text.c_str(), SS_LEFT, 0xFFFF, 10, 10, 300, 40);
        int x = 10;
        for (size_t i = 0; i < state->captions.size(); ++i, x += 90)
            Button(dialog, state->captions[i], kFirstButtonId + static_cast<int>(i), x, 60);
        return;
    }
    case Body::DirectUI: {
        HWND directUI = Child(dialog, kDirectUIClass, L"", 0, 0, 0, 0, 320, 140);
        HWND sinks[4];
        for (int i = 0; i < 4; ++i) sinks[i] = Child(directUI, kSinkClass, L"", 0, 0, 0, i * 30, 320, 30);
        state->userBox = Child(sinks[0], L"Edit", L"", WS_BORDER, kUserId, 10, 2, 200, 24);
        state->passwordBox = Child(sinks[1], L"Edit", L"", WS_BORDER | ES_PASSWORD, kPasswordId, 10, 2, 200, 24);
        Button(sinks[2], L"OK", kFirstButtonId, 10, 2);
        Button(sinks[3], L"Cancel", kFirstButtonId + 1, 10, 2);
        return;
    }
    case Body::Credential: {
        HWND credential = Child(dialog, kCredentialClass, L"", 0, 0, 0, 0, 320, 70);
        state->userBox = Child(credential, WC_COMBOBOXEXW, L"", CBS_DROPDOWN, kUserId, 10, 2, 200, 100);
        state->passwordBox = Child(credential, L"Edit", L"", WS_BORDER | ES_PASSWORD, kPasswordId, 10, 34, 200, 24);
        Button(dialog, L"OK", kFirstButtonId, 10, 80);
        Button(dialog, L"Cancel", kFirstButtonId + 1, 100, 80);
        return;
    }
    case Body::TwoEdits:
        state->userBox = Child(dialog, L"Edit", L"", WS_BORDER, kUserId, 10, 10, 200, 24);
        state->passwordBox = Child(dialog, L"Edit", L"", WS_BORDER | ES_PASSWORD, kPasswordId, 10, 40, 200, 24);
        Button(dialog, L"OK", kFirstButtonId, 10, 80);
        Button(dialog, L"Cancel", kFirstButtonId + 1, 100, 80);
        return;
    }
}

std::wstring TextOf(HWND hwnd) {
    if (!hwnd) return std::wstring();
    // The two extra characters leave room for the terminator; returning data() stops at the first
    // null, whatever the buffer's size.
    std::vector<wchar_t> text(GetWindowTextLengthW(hwnd) + 2, L'\0');
    GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    return text.data();
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Stays null until WM_INITDIALOG stores the pointer, which is why WM_COMMAND checks it before
    // use.
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        state = reinterpret_cast<DialogState*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetWindowTextW(dialog, state->title.c_str());
        BuildBody(dialog, state);
        // As Internet Explorer's, the dialog stands right before its owner in z-order.
        if (HWND owner = GetWindow(dialog, GW_OWNER))
            SetWindowPos(owner, dialog, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // On expiry this timer ends the dialog through the WM_TIMER case, the same way as
        // WM_CLOSE.
        SetTimer(dialog, kUnansweredTimer, kUnansweredMs, nullptr);
        Journal("dialog", L"show " + state->title);
        return TRUE;
    case WM_TIMER:
        if (wParam != kUnansweredTimer) return FALSE;
        Journal("dialog", L"unanswered");
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // Only BN_CLICKED from an id of 1000 or more counts; lParam is the clicked button, so the
        // caption is its raw text, ampersands included.
        if (!state || HIWORD(wParam) != BN_CLICKED || id < kFirstButtonId) return FALSE;
        std::wstring caption = TextOf(reinterpret_cast<HWND>(lParam));
        state->pressed = true;
        state->caption = caption;
        state->user = TextOf(state->userBox);
        // A ComboBoxEx's own text can be empty while its child edit holds what was typed, so the
        // edit control is read instead.
        if (state->user.empty() && state->body == Body::Credential) {
            // The box keeps a typed name in its edit control.
            state->user = TextOf(reinterpret_cast<HWND>(SendMessageW(state->userBox, CBEM_GETEDITCONTROL, 0, 0)));
        }
        state->password = TextOf(state->passwordBox);
        Journal("dialog", L"press " + caption);
        EndDialog(dialog, id);
        return TRUE;
    }
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) Journal("dialog", L"minimised");
        return FALSE;
    case WM_CLOSE:
        Journal("dialog", L"close");
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

// An empty template: the dialog builds its controls itself.
std::vector<WORD> EmptyTemplate() {
    // Zero-filled DLGTEMPLATE followed by three zero WORDs (menu, class, title). The item count
    // and x, y are therefore 0, DS_CENTER places the dialog, and without DS_SETFONT no font data
    // follows. cx and cy are dialog units.
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);
    auto* t = reinterpret_cast<DLGTEMPLATE*>(words.data());
    t->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_CENTER | WS_VISIBLE;
    t->cx = 220;
    t->cy = 90;
    return words;  // no menu, the dialog class, no title
}

bool Run(HWND owner, DialogState* state) {
    // Internet Explorer's dialogs come up over its window: the frame first goes to the top, so
    // the dialog stands right before it.
    if (owner) SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    std::vector<WORD> words = EmptyTemplate();
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(words.data()), owner,
                            DialogProc, reinterpret_cast<LPARAM>(state));
    // True for any button click, whichever button it was; callers compare the caption to tell them
    // apart.
    return state->pressed;
}

std::wstring FrameTitle(HWND frame) { return TextOf(frame); }

}  // namespace

// Example: "OK|Cancel:Leave page?" gives captions OK and Cancel and the text "Leave page?". Only
// the first colon splits, so a '|' after it belongs to the text. Without a colon the whole spec is
// the list; an empty spec gives one empty caption.
DialogButtons DialogButtons::Parse(const std::wstring& spec) {
    DialogButtons buttons;
    const size_t colon = spec.find(L':');
    const std::wstring list = spec.substr(0, colon);
    if (colon != std::wstring::npos) buttons.text = spec.substr(colon + 1);
    size_t start = 0;
    for (;;) {
        const size_t bar = list.find(L'|', start);
        buttons.captions.push_back(list.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
        if (bar == std::wstring::npos) break;
        start = bar + 1;
    }
    return buttons;
}

bool RunButtonDialog(HWND frame, const std::wstring& title, const DialogButtons& buttons, std::wstring* pressed) {
    DialogState state;
    state.title = title;
    state.text = buttons.text;
    state.captions = buttons.captions;
    const bool result = Run(frame, &state);
    *pressed = state.caption;
    return result;
}

bool ParseLogonLayout(const std::wstring& name, LogonLayout* layout) {
    static const struct {
        const wchar_t* name;
        LogonLayout layout;
    } kLayouts[] = {{L"vista", LogonLayout::Vista},
                    {L"vista-peer", LogonLayout::VistaPeer},
                    {L"xp", LogonLayout::XP},
                    {L"xp-confirm", LogonLayout::XPConfirm},
                    {L"classic", LogonLayout::Classic}};
    for (const auto& entry : kLayouts) {
        // Matching ignores case; an unknown name returns false and leaves *layout unchanged.
        if (_wcsicmp(entry.name, name.c_str()) == 0) {
            *layout = entry.layout;
            return true;
        }
    }
    return false;
}

bool RunLogonDialog(HWND frame, LogonLayout layout, const std::wstring& site, std::wstring* user,
                    std::wstring* password) {
    RegisterForwardingClass(kDirectUIClass);
    RegisterForwardingClass(kSinkClass);
    RegisterForwardingClass(kCredentialClass);
    RegisterForwardingClass(kPeerOwnerClass);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_USEREX_CLASSES};
    InitCommonControlsEx(&controls);

    const std::wstring title = L"Connect to " + site;
    // The confirmation must end on the "&Yes" button, compared with its ampersand since TextOf
    // returns raw text; after that the XP body is shown.
    if (layout == LogonLayout::XPConfirm) {
        std::wstring pressed;
        DialogButtons confirm = DialogButtons::Parse(L"&Yes|&No:Log on to " + site + L"?");
        if (!RunButtonDialog(frame, L"Internet Explorer", confirm, &pressed) || pressed != L"&Yes") return false;
        layout = LogonLayout::XP;
    }
    DialogState state;
    state.title = title;
    // XP maps to Credential and Classic to TwoEdits; Vista and VistaPeer both use DirectUI.
    state.body = layout == LogonLayout::XP ? Body::Credential : layout == LogonLayout::Classic ? Body::TwoEdits
                                                                                              : Body::DirectUI;
    HWND owner = frame;
    HWND peer = nullptr;
    // The dialog is owned by a hidden, unowned popup carrying the frame's title instead of by the
    // frame; it is destroyed once the dialog ends.
    if (layout == LogonLayout::VistaPeer) {
        peer = CreateWindowExW(0, kPeerOwnerClass, FrameTitle(frame).c_str(), WS_POPUP, 0, 0, 10, 10, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
        owner = peer;
    }
    // Cancel, close and the unanswered timeout all give false, and *user and *password are then
    // left untouched.
    const bool ok = Run(owner, &state) && state.caption == L"OK";
    if (peer) DestroyWindow(peer);
    if (!ok) return false;
    *user = state.user;
    *password = state.password;
    Journal("logon", L"user " + state.user);
    return true;
}
