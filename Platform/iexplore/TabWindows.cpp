/*
 * Registers window classes that copy Internet Explorer's window tree and builds that tree: a frame
 * with its "Frame Tab" child, then for each browser a tab, a document view and a server window.
 * The server window holds a counted reference to its StandInBrowser in GWLP_USERDATA. It answers
 * the registered WM_HTML_GETOBJECT message with that browser's document, and on WM_NCDESTROY it
 * clears the pointer, closes the browser and releases it. A hidden message-only window passes
 * WM_APP and WM_TIMER to StandInBrowser's static OnFetched and OnTimer. RegisterStandInClasses
 * must run before CreateFrameWindow or CreateTab, since both create windows of these classes and
 * ServerProc matches the message id that it registers.
 */
#include "TabWindows.h"

#include <oleacc.h>

#include "HtmlDocument.h"
#include "Journal.h"

namespace {

const wchar_t kDispatchClass[] = L"CorvIEStandInDispatch";
HWND g_dispatch = nullptr;
// Stays 0 until RegisterStandInClasses runs; ServerProc tests for 0 so that message 0 (WM_NULL) is
// not taken for WM_HTML_GETOBJECT before registration.
UINT g_htmlGetObject = 0;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // Closing the frame journals "close" and destroys it; WM_DESTROY then posts WM_QUIT, which
    // ends the message loop of the thread that owns the frame.
    case WM_CLOSE:
        Journal("close");
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK ServerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // wParam is passed straight to LresultFromObject, which marshals the document's dispatch for
    // the caller, including one in another process.
    if (msg == g_htmlGetObject && g_htmlGetObject != 0) {
        auto* browser = reinterpret_cast<StandInBrowser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        HtmlDocument* document = browser ? browser->Document() : nullptr;
        // A tab with no page yet, or a window whose browser is already gone, answers 0, which the
        // caller reads as no object.
        if (!document) return 0;
        LRESULT result = LresultFromObject(IID_IHTMLDocument2, wParam, document->Dispatch());
        // A negative LRESULT is a failing HRESULT, so it is turned into 0 rather than passed back
        // as an object reference.
        return result < 0 ? 0 : result;
    }
    // WM_NCDESTROY is the window's last message, and clearing USERDATA first leaves no pointer to
    // a browser whose reference is given up. ReleaseObject balances the AddRefObject in CreateTab.
    if (msg == WM_NCDESTROY) {
        auto* browser = reinterpret_cast<StandInBrowser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (browser) {
            // A tab in another process's frame goes with that frame, and so does its process.
            if (!browser->Windows().ownFrame) PostQuitMessage(0);
            browser->Close();
            browser->ReleaseObject();
        }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK DispatchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Work posted to this window runs on the thread that created it: lParam of WM_APP goes to
    // OnFetched, and a WM_TIMER's wParam, the timer id, goes to OnTimer.
    if (msg == WM_APP) {
        StandInBrowser::OnFetched(lParam);
        return 0;
    }
    if (msg == WM_TIMER) {
        StandInBrowser::OnTimer(wParam);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A failure of RegisterClassExW is not checked; it shows up later, when CreateWindowExW fails for
// that class.
void Register(const wchar_t* name, WNDPROC proc) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

}  // namespace

HWND DispatchWindow() { return g_dispatch; }

void RegisterStandInClasses() {
    // Every process that registers this name gets the same message id, so a client's SendMessage
    // with it reaches ServerProc across processes.
    g_htmlGetObject = RegisterWindowMessageW(L"WM_HTML_GETOBJECT");
    Register(L"IEFrame", FrameProc);
    Register(L"Frame Tab", DefWindowProcW);
    Register(L"TabWindowClass", DefWindowProcW);
    Register(L"Shell DocObject View", DefWindowProcW);
    Register(L"Internet Explorer_Server", ServerProc);
    Register(kDispatchClass, DispatchProc);
    // HWND_MESSAGE makes the window message-only: it is never shown and EnumWindows does not list
    // it among the top-level windows.
    g_dispatch = CreateWindowExW(0, kDispatchClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
}

HWND CreateFrameWindow(HWND* frameTab) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The frame is created without WS_VISIBLE, so it stays hidden until something shows it.
    HWND frame = CreateWindowExW(0, L"IEFrame", L"Internet Explorer", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 800, 600, nullptr, nullptr, instance, nullptr);
    *frameTab = frame ? CreateWindowExW(0, L"Frame Tab", L"", WS_CHILD | WS_VISIBLE, 0, 0, 800, 600, frame, nullptr,
                                        instance, nullptr)
                      : nullptr;
    return frame;
}

TabWindows CreateTab(HWND frame, HWND frameTab, StandInBrowser* browser) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    TabWindows windows;
    windows.frame = frame;
    DWORD framePid = 0;
    GetWindowThreadProcessId(frame, &framePid);
    // False when frameTab belongs to a frame of another process; ServerProc then posts WM_QUIT
    // when this tab's server window is destroyed.
    windows.ownFrame = framePid == GetCurrentProcessId();
    windows.tab = CreateWindowExW(0, L"TabWindowClass", L"", WS_CHILD | WS_VISIBLE, 0, 0, 800, 600, frameTab,
                                  nullptr, instance, nullptr);
    // Without a tab the windows come back with neither SetWindows nor a reference taken on the
    // browser.
    if (!windows.tab) return windows;
    // Later tabs come after the first one.
    SetWindowPos(windows.tab, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    HWND view = CreateWindowExW(0, L"Shell DocObject View", L"", WS_CHILD | WS_VISIBLE, 0, 0, 800, 600, windows.tab,
                                nullptr, instance, nullptr);
    // Each level is created only when its parent exists, so a failed view leaves server null and
    // takes no reference.
    windows.server = view ? CreateWindowExW(0, L"Internet Explorer_Server", L"", WS_CHILD | WS_VISIBLE, 0, 0, 800, 600,
                                            view, nullptr, instance, nullptr)
                          : nullptr;
    if (windows.server) {
        browser->AddRefObject();  // released when the window goes
        SetWindowLongPtrW(windows.server, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(browser));
    }
    // Reached whenever the tab exists, even when view or server failed, so the browser always
    // learns which windows were created.
    browser->SetWindows(windows);
    return windows;
}
