/*
 * Drives one download attempt's callbacks and its progress window. OnStartBinding resets the
 * per-attempt counts and keeps the IBinding. Each OnProgress stores the byte counts, starts the
 * window thread after the time-out, aborts when either dialog button was pressed and moves the
 * progress bar. OnStopBinding records Retry, closes the window and releases the binding. The
 * window thread hands its HWND back through the atomic m_hWndProgress and the m_windowReady event.
 */
#include "CBSCTimeout.h"

#include <commctrl.h>

#include "CatchAtBoundary.h"
#include "RzUtils.h"

namespace {

// How long the downloading thread waits for the window to exist.
const DWORD kWindowWaitMs = 5000;

}  // namespace

CBSCTimeout::CBSCTimeout() noexcept
    : m_bNoCacheWrite(false),
      m_bRetry(false),
      m_hWndProgress(nullptr),
      m_bClosing(false),
      m_dwTimeout(30000),
      m_dwStartTick(0),
      m_dwHttpStatus(0) {}

CBSCTimeout::~CBSCTimeout() { CloseProgressWindow(); }

STDMETHODIMP CBSCTimeout::OnStartBinding(DWORD, IBinding* pib) {
    return CatchAtComBoundary("CBSCTimeout::OnStartBinding", [&]() -> HRESULT {
        m_bRetry = false;
        // Buttons pressed in an earlier attempt are cleared, else the first progress report of
        // this one would abort it.
        m_dlg.ClearButtons();
        m_dwHttpStatus = 0;
        m_ulReceived = 0;
        m_ulAnnounced = 0;
        m_dwStartTick = GetTickCount();
        m_binding = pib;
        return S_OK;
    });
}

STDMETHODIMP CBSCTimeout::GetPriority(LONG*) { return E_NOTIMPL; }

STDMETHODIMP CBSCTimeout::OnLowResource(DWORD) { return E_NOTIMPL; }

STDMETHODIMP CBSCTimeout::OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode, LPCWSTR) {
    return CatchAtComBoundary("CBSCTimeout::OnProgress", [&]() -> HRESULT {
        if (ulStatusCode == BINDSTATUS_DOWNLOADINGDATA || ulStatusCode == BINDSTATUS_ENDDOWNLOADDATA) {
            m_ulReceived = ulProgress;
            m_ulAnnounced = ulProgressMax;
        }
        // Unsigned subtraction survives tick wrap: a start of 0xFFFFFF00 and a now of 0x100 give
        // 0x200, that is 512 ms. A start that failed leaves no thread and is tried again on the
        // next report.
        if (!m_thread.IsValid() && GetTickCount() - m_dwStartTick > m_dwTimeout) StartProgressWindow();
        // The buttons are polled, so a press takes effect at the next progress report.
        if (m_dlg.RetryPressed() || m_dlg.CancelPressed()) {
            if (m_binding) m_binding->Abort();
            return E_ABORT;
        }
        HWND hWnd = m_hWndProgress;
        if (hWnd && IsWindow(hWnd)) {
            // Sent across threads, so each call waits until the window thread has handled it.
            SendDlgItemMessage(hWnd, IDC_DOWNLOAD_PROGRESS, PBM_SETRANGE32, 0, static_cast<LPARAM>(ulProgressMax));
            SendDlgItemMessage(hWnd, IDC_DOWNLOAD_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(ulProgress), 0);
        }
        return S_OK;
    });
}

STDMETHODIMP CBSCTimeout::OnStopBinding(HRESULT, LPCWSTR) {
    return CatchAtComBoundary("CBSCTimeout::OnStopBinding", [&]() -> HRESULT {
        // Read before the window closes, for RetryRequested once the download has returned.
        m_bRetry = m_dlg.RetryPressed();
        CloseProgressWindow();
        m_binding.Release();
        return S_OK;
    });
}

STDMETHODIMP CBSCTimeout::GetBindInfo(DWORD* grfBINDF, BINDINFO*) {
    if (grfBINDF) *grfBINDF |= m_bNoCacheWrite ? BINDF_NOWRITECACHE : BINDF_GETNEWESTVERSION;
    // URL monikers fill in the rest of the binding information.
    return E_NOTIMPL;
}

STDMETHODIMP CBSCTimeout::OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

STDMETHODIMP CBSCTimeout::OnObjectAvailable(REFIID, IUnknown*) { return E_NOTIMPL; }

STDMETHODIMP CBSCTimeout::BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* pszAdditionalHeaders) {
    if (pszAdditionalHeaders) *pszAdditionalHeaders = nullptr;
    return S_OK;
}

STDMETHODIMP CBSCTimeout::OnResponse(DWORD dwResponseCode, LPCWSTR, LPCWSTR, LPWSTR* pszAdditionalRequestHeaders) {
    if (pszAdditionalRequestHeaders) *pszAdditionalRequestHeaders = nullptr;
    m_dwHttpStatus = dwResponseCode;
    return S_OK;
}

void CBSCTimeout::StartProgressWindow() {
    m_bClosing = false;
    m_hWndProgress = nullptr;
    // A manual-reset event stays signalled, so the wait below succeeds whether the thread sets it
    // before or after the wait begins.
    m_windowReady.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!m_windowReady.IsValid()) return;
    m_thread.Reset(CreateThread(nullptr, 0, ProgressThreadProc, this, 0, nullptr));
    if (!m_thread.IsValid()) return;
    // If the window is not there within 5 seconds it is not shown here; the thread stays, and
    // CloseProgressWindow still joins it.
    if (WaitForSingleObject(m_windowReady.Get(), kWindowWaitMs) != WAIT_OBJECT_0) return;
    HWND hWnd = m_hWndProgress;
    if (!hWnd) return;
    ShowWindow(hWnd, SW_SHOW);
    UpdateWindow(hWnd);
}

void CBSCTimeout::CloseProgressWindow() {
    if (!m_thread.IsValid()) return;
    // Whichever of the two threads comes second sees the other's flag: either the window exists
    // now and is closed here, or the window thread closes it as soon as it has made it.
    m_bClosing = true;
    HWND hWnd = m_hWndProgress;
    if (hWnd && IsWindow(hWnd)) PostMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    WaitForSingleObject(m_thread.Get(), INFINITE);
    m_thread.Close();
    m_hWndProgress = nullptr;
}

DWORD WINAPI CBSCTimeout::ProgressThreadProc(LPVOID pv) {
    CBSCTimeout* pThis = static_cast<CBSCTimeout*>(pv);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    // Registers the progress bar class before the dialog that contains one is created.
    InitCommonControlsEx(&controls);

    HWND hWnd = pThis->m_dlg.Create(nullptr);
    pThis->m_hWndProgress = hWnd;
    // Set even when Create failed, so StartProgressWindow stops waiting at once instead of after
    // the full 5 seconds.
    SetEvent(pThis->m_windowReady.Get());
    if (!hWnd) return 0;
    if (pThis->m_bClosing) DestroyWindow(hWnd);

    MSG msg = {};
    for (;;) {
        BOOL got = GetMessage(&msg, nullptr, 0, 0);
        // The loop ends only when GetMessage returns 0 for WM_QUIT, whose wParam becomes the
        // thread's exit code.
        if (got == 0) break;
        if (got == -1) {
            RzUtilsLogError(GetLastError(), 0x80, "BSCTimeout ProgressThreadProc GetMessage()");
            continue;
        }
        if (IsWindow(hWnd) && IsDialogMessage(hWnd, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return static_cast<DWORD>(msg.wParam);
}
