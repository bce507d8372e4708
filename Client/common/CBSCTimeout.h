// The binding-status callback of one download (InternetDownloadToFile). When an attempt has run
// longer than the time-out, the next progress report opens the download window on a thread of
// its own; Retry or Cancel there aborts the attempt, and Retry asks for a new one. The window's
// thread always ends before this object does.
//
// It also watches the HTTP status of the answer: URL monikers save an error page as if it were
// the download, so the caller needs the status to tell them apart.
#pragma once

#include <windows.h>
#include <urlmon.h>

#include <atomic>

#include <atlbase.h>
#include <atlcom.h>
#include <CComObjectNoLock.h>

#include "CDownloadProgressDlg.h"
#include "ScopedHandle.h"

class ATL_NO_VTABLE CBSCTimeout : public CComObjectRootEx<CComSingleThreadModel>,
                                  public IBindStatusCallback,
                                  public IHttpNegotiate {
public:
    CBSCTimeout() noexcept;
    // Closes a window still open and waits for its thread.
    ~CBSCTimeout();
    CBSCTimeout(const CBSCTimeout&) = delete;
    CBSCTimeout& operator=(const CBSCTimeout&) = delete;

    BEGIN_COM_MAP(CBSCTimeout)
        COM_INTERFACE_ENTRY(IBindStatusCallback)
        COM_INTERFACE_ENTRY(IHttpNegotiate)
    END_COM_MAP()

    // IBindStatusCallback
    STDMETHOD(OnStartBinding)(DWORD dwReserved, IBinding* pib) override;
    STDMETHOD(GetPriority)(LONG* pnPriority) override;
    STDMETHOD(OnLowResource)(DWORD reserved) override;
    STDMETHOD(OnProgress)(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode, LPCWSTR szStatusText) override;
    STDMETHOD(OnStopBinding)(HRESULT hresult, LPCWSTR szError) override;
    STDMETHOD(GetBindInfo)(DWORD* grfBINDF, BINDINFO* pbindinfo) override;
    STDMETHOD(OnDataAvailable)(DWORD grfBSCF, DWORD dwSize, FORMATETC* pformatetc, STGMEDIUM* pstgmed) override;
    STDMETHOD(OnObjectAvailable)(REFIID riid, IUnknown* punk) override;

    // IHttpNegotiate
    STDMETHOD(BeginningTransaction)(LPCWSTR szURL, LPCWSTR szHeaders, DWORD dwReserved,
                                    LPWSTR* pszAdditionalHeaders) override;
    STDMETHOD(OnResponse)(DWORD dwResponseCode, LPCWSTR szResponseHeaders, LPCWSTR szRequestHeaders,
                          LPWSTR* pszAdditionalRequestHeaders) override;

    void SetTimeout(DWORD dwMilliseconds) noexcept { m_dwTimeout = dwMilliseconds; }
    void SetNoCacheWrite(bool bNoCacheWrite) noexcept { m_bNoCacheWrite = bNoCacheWrite; }
    void SetHostName(const char* pszHost) noexcept { m_dlg.SetHostName(pszHost); }
    // Whether the last attempt ended with Retry pressed (set before the first attempt).
    bool RetryRequested() const noexcept { return m_bRetry; }
    void SetRetry(bool bRetry) noexcept { m_bRetry = bRetry; }
    // The HTTP status of the last attempt's answer; 0 when it had none.
    DWORD HttpStatus() const noexcept { return m_dwHttpStatus; }
    // Whether the answer ended before the length it announced (URL monikers report such a
    // download, cut short by the server, as a success).
    bool EndedShort() const noexcept { return m_ulAnnounced > 0 && m_ulReceived < m_ulAnnounced; }

private:
    static DWORD WINAPI ProgressThreadProc(LPVOID pv);
    void StartProgressWindow();
    void CloseProgressWindow();

    bool m_bNoCacheWrite;
    bool m_bRetry;
    CDownloadProgressDlg m_dlg;
    CScopedHandle m_thread;
    CScopedHandle m_windowReady;  // set once the window thread has made its window, or failed to
    std::atomic<HWND> m_hWndProgress;
    std::atomic<bool> m_bClosing;  // the window is to go; a window made after this goes at once
    CComPtr<IBinding> m_binding;
    DWORD m_dwTimeout;
    DWORD m_dwStartTick;
    DWORD m_dwHttpStatus;
    ULONG m_ulReceived = 0;
    ULONG m_ulAnnounced = 0;
};
