// CNetIEEmulator: top-level windows by title or handle, and the message box.
#include "NetIEEmulator.h"

#include "AnsiText.h"
#include "CatchAtBoundary.h"

namespace {

// The long is sign-extended through LONG_PTR to the handle's width.
HWND HandleFromLong(long value) { return reinterpret_cast<HWND>(static_cast<LONG_PTR>(value)); }
// The handle is narrowed to a long, which keeps its low 32 bits.
long LongFromHandle(HWND hwnd) { return static_cast<long>(reinterpret_cast<LONG_PTR>(hwnd)); }

// Best-fit 8-bit text of the calling thread's ANSI code page, for what is only shown.
CStringA ShownText(const wchar_t* text) {
    // The text is converted in two passes: first to size the result, then to fill it. The length
    // is taken with lstrlenW, so conversion stops at the first null; null or empty text and a
    // failed size query give an empty string. Characters without a mapping get the code page's
    // default character.
    CStringA result;
    const int length = text ? lstrlenW(text) : 0;
    if (length == 0) return result;
    int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return result;
    char* buffer = result.GetBuffer(n);
    WideCharToMultiByte(CP_THREAD_ACP, 0, text, length, buffer, n, nullptr, nullptr);
    result.ReleaseBuffer(n);
    return result;
}

}  // namespace

HRESULT CNetIEEmulator::BringToFront(long hWnd) {
    // The result of SetForegroundWindow is not reported, so this always returns S_OK.
    SetForegroundWindow(HandleFromLong(hWnd));
    return S_OK;
}

// Status 0 means WM_CLOSE was posted to the first matching window; PostMessageA does not wait, so
// the window may still be open on return. A null title or no match leaves -1.
HRESULT CNetIEEmulator::CloseWindowByTitle(BSTR title, long* plStatus) {
    return CatchAtComBoundary("CNetIEEmulator::CloseWindowByTitle", [&]() -> HRESULT {
        if (!plStatus) return E_POINTER;
        *plStatus = -1;
        if (!title) return S_OK;
        CStringA pattern;
        if (!ToThreadAnsi(title, &pattern)) return E_INVALIDARG;
        if (HWND hwnd = FindWindowByTitle(pattern)) {
            PostMessageA(hwnd, WM_CLOSE, 0, 0);
            *plStatus = 0;
        }
        return S_OK;
    });
}

// Here the status is 0 when the window was found (whether or not it came to the front), -1 when no
// title matched, and -2 for a null title.
HRESULT CNetIEEmulator::BringToFrontByTitle(BSTR title, long* plStatus) {
    return CatchAtComBoundary("CNetIEEmulator::BringToFrontByTitle", [&]() -> HRESULT {
        if (!plStatus) return E_POINTER;
        *plStatus = 0;
        if (!title) {
            *plStatus = -2;
            return S_OK;
        }
        CStringA pattern;
        if (!ToThreadAnsi(title, &pattern)) return E_INVALIDARG;
        HWND hwnd = FindWindowByTitle(pattern);
        if (!hwnd) {
            *plStatus = -1;
            return S_OK;
        }
        SetForegroundWindow(hwnd);
        return S_OK;
    });
}

HRESULT CNetIEEmulator::ShowMessage(BSTR message, BSTR caption) {
    return CatchAtComBoundary("CNetIEEmulator::ShowMessage", [&]() -> HRESULT {
        if (!message) return S_OK;
        HWND owner = nullptr;
        SHANDLE_PTR hwnd = 0;
        if (m_proxy.IsAttached() && SUCCEEDED(m_proxy.get_HWND(&hwnd))) owner = reinterpret_cast<HWND>(hwnd);
        // The message box is system-modal and owned by the attached browser's window when one can
        // be had, otherwise by no window. The call blocks until it is dismissed.
        MessageBoxA(owner, ShownText(message), ShownText(caption), MB_OK | MB_SYSTEMMODAL);
        return S_OK;
    });
}

HRESULT CNetIEEmulator::IESendMessageText(long hWnd, BSTR wintext, long* cc) {
    if (!cc) return E_POINTER;
    *cc = static_cast<long>(SendMessageW(HandleFromLong(hWnd), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wintext)));
    return S_OK;
}

HRESULT CNetIEEmulator::IEFindWindowEx(long hwndParent, BSTR winclass, long childafter, long* hwndReg) {
    if (!hwndReg) return E_POINTER;
    *hwndReg = LongFromHandle(FindWindowExW(HandleFromLong(hwndParent), HandleFromLong(childafter), winclass, nullptr));
    return S_OK;
}
