// CNetIEEmulator: answering the browser's dialogs and its logon box.
#include "NetIEEmulator.h"

#include "BrowserDialogs.h"
#include "CatchAtBoundary.h"
#include "DialogThread.h"

namespace {

// The attached browser's top-level window, as the proxy finds it; null when it cannot be had.
HWND IEWindowOf(IWebBrowser2* proxy) {
    // get_HWND reports the handle as an SHANDLE_PTR, so it is cast back to a window handle; a
    // failed call gives null, and each caller then treats the browser window as missing.
    SHANDLE_PTR hwnd = 0;
    if (FAILED(proxy->get_HWND(&hwnd))) return nullptr;
    return reinterpret_cast<HWND>(hwnd);
}

}  // namespace

// The status stays -1 unless ClickDialogButton changes it. A missing browser window or dialog is
// an outcome here (S_OK with -1), not a calling error.
HRESULT CNetIEEmulator::CloseChildDialogByButton(BSTR buttonTitle, long* plStatus) {
    return CatchAtComBoundary("CNetIEEmulator::CloseChildDialogByButton", [&]() -> HRESULT {
        if (!plStatus) return E_POINTER;
        *plStatus = -1;
        HWND hwndIE = IEWindowOf(&m_proxy);
        if (!hwndIE) return S_OK;
        // Only the dialog that FindPrecedingDialog returns for the browser window is searched for
        // the button; when none is found the status keeps its -1.
        if (HWND dialog = FindPrecedingDialog(hwndIE)) ClickDialogButton(buttonTitle, dialog, ButtonPress::Send, plStatus);
        return S_OK;
    });
}

HRESULT CNetIEEmulator::CloseChildDialogByButtonAsync(BSTR buttonTitle, long dialogDelayMSecs, long dialogRetries,
                                                      long* plStatus) {
    return CatchAtComBoundary("CNetIEEmulator::CloseChildDialogByButtonAsync", [&]() -> HRESULT {
        if (!plStatus) return E_POINTER;
        *plStatus = -1;
        // Unlike the synchronous form, an empty title and a missing browser window are calling
        // errors here. The status stays -1, and the result is whatever starting the dialog thread
        // returns.
        if (SysStringLen(buttonTitle) == 0) return E_INVALIDARG;
        HWND hwndIE = IEWindowOf(&m_proxy);
        if (!hwndIE) return E_INVALIDARG;
        return StartDialogThread(buttonTitle, hwndIE, dialogDelayMSecs, dialogRetries);
    });
}

HRESULT CNetIEEmulator::DoBasicAuthorizationPopup(long popupwait, BSTR /*title*/, BSTR user, BSTR bstrPassword,
                                                  long* plStatus) {
    return CatchAtComBoundary("CNetIEEmulator::DoBasicAuthorizationPopup", [&]() -> HRESULT {
        if (!plStatus) return E_POINTER;
        *plStatus = -1;
        HWND hwndIE = IEWindowOf(&m_proxy);
        if (!hwndIE) return S_OK;
        // The logon box is tried once, then again every 200 ms until the wait is spent. Example:
        // popupwait 500 gives tries at roughly 0, 200 and 400 ms (remaining 300, 100, then -100
        // stops the loop). Zero or a negative wait still gives one try.
        long remaining = popupwait;
        for (;;) {
            AnswerLogonDialog(hwndIE, user, bstrPassword, plStatus);
            if (*plStatus != -1) return S_OK;
            remaining -= 200;
            if (remaining < 0) return S_OK;
            Sleep(200);
        }
    });
}
