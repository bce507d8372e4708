// ATL's local-server module: a program that serves its classes to other processes and ends
// when the last object and the last server lock are gone.
#pragma once

#include <string.h>
#include "CAtlModule.h"

namespace ATL {

template <class T>
class CAtlExeModuleT : public CAtlModuleT<T> {
public:
    CAtlExeModuleT() noexcept
        : m_dwMainThreadID(::GetCurrentThreadId()), m_hEventShutdown(nullptr), m_dwPause(1000),
          m_bDelayShutdown(true) {}

    // The server's lock count is COM's server-process reference count.
    LONG Lock() noexcept override {
        LONG l = static_cast<LONG>(::CoAddRefServerProcess());
        this->m_nLockCnt = l;
        return l;
    }
    LONG Unlock() noexcept override {
        LONG l = static_cast<LONG>(::CoReleaseServerProcess());
        this->m_nLockCnt = l;
        if (l == 0) {
            if (m_bDelayShutdown && m_hEventShutdown)
                ::SetEvent(m_hEventShutdown);
            else
                ::PostThreadMessage(m_dwMainThreadID, WM_QUIT, 0, 0);
        }
        return l;
    }
    bool ClassObjectRefsLock() const noexcept override { return false; }

    static HRESULT InitializeCom() noexcept { return ::CoInitialize(nullptr); }
    static void UninitializeCom() noexcept { ::CoUninitialize(); }

    // The program's whole life: a registration command, or serving until the last object is gone.
    int WinMain(int nShowCmd) {
        HRESULT hr = T::InitializeCom();
        if (FAILED(hr)) return hr;
        T* pT = static_cast<T*>(this);
        if (pT->ParseCommandLine(::GetCommandLine(), &hr)) hr = pT->Run(nShowCmd);
        T::UninitializeCom();
        return hr;
    }

    // Runs a registration token ("-" or "/" then RegServer, UnregServer, RegServerPerUser or
    // UnregServerPerUser, in any case) and returns false; returns true for anything else.
    // lpCmdLine is the whole command line, the program's name first.
    bool ParseCommandLine(LPCTSTR lpCmdLine, HRESULT* pnRetCode) {
        *pnRetCode = S_OK;
        T* pT = static_cast<T*>(this);
        for (LPCTSTR p = SkipProgramName(lpCmdLine); p && *p; ++p) {
            if (*p != '-' && *p != '/') continue;
            LPCTSTR pToken = p + 1;
            if (TokenIs(pToken, TEXT("UnregServerPerUser"))) {
                *pnRetCode = AtlSetPerUserRegistration(true);
                if (SUCCEEDED(*pnRetCode)) *pnRetCode = pT->UnregisterServer(TRUE);
                AtlSetPerUserRegistration(false);
                return false;
            }
            if (TokenIs(pToken, TEXT("RegServerPerUser"))) {
                *pnRetCode = AtlSetPerUserRegistration(true);
                if (SUCCEEDED(*pnRetCode)) *pnRetCode = pT->RegisterServer(TRUE);
                AtlSetPerUserRegistration(false);
                return false;
            }
            if (TokenIs(pToken, TEXT("UnregServer"))) {
                *pnRetCode = pT->UnregisterServer(TRUE);
                return false;
            }
            if (TokenIs(pToken, TEXT("RegServer"))) {
                *pnRetCode = pT->RegisterServer(TRUE);
                return false;
            }
        }
        return true;
    }

    HRESULT Run(int nShowCmd = SW_HIDE) {
        T* pT = static_cast<T*>(this);
        HRESULT hr = pT->PreMessageLoop(nShowCmd);
        if (hr == S_OK) pT->RunMessageLoop();
        if (SUCCEEDED(hr)) hr = pT->PostMessageLoop();
        return hr;
    }

    // Registers the class objects, available at once, and starts the shutdown monitor.
    HRESULT PreMessageLoop(int /*nShowCmd*/) {
        HRESULT hr = static_cast<T*>(this)->RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE);
        if (FAILED(hr)) return hr;
        if (hr == S_FALSE) {
            m_bDelayShutdown = false;
            return S_OK;
        }
        if (m_bDelayShutdown && !StartMonitor()) {
            AtlComModuleRevokeClassObjects();
            return E_FAIL;
        }
        return S_OK;
    }
    void RunMessageLoop() {
        MSG msg;
        while (::GetMessage(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }
    // Revokes the class objects, then waits m_dwPause so that a late client's activation goes
    // to a new process rather than to one that is ending.
    HRESULT PostMessageLoop() {
        HRESULT hr = static_cast<T*>(this)->RevokeClassObjects();
        if (m_bDelayShutdown) ::Sleep(m_dwPause);
        return hr;
    }

    HRESULT RegisterClassObjects(DWORD dwClsContext, DWORD dwFlags) {
        return AtlComModuleRegisterClassObjects(dwClsContext, dwFlags);
    }
    HRESULT RevokeClassObjects() { return AtlComModuleRevokeClassObjects(); }

    // Waits for the shutdown event (set when the lock count reaches 0), then ends the loop.
    void MonitorShutdown() {
        ::WaitForSingleObject(m_hEventShutdown, INFINITE);
        ::CloseHandle(m_hEventShutdown);
        m_hEventShutdown = nullptr;
        ::PostThreadMessage(m_dwMainThreadID, WM_QUIT, 0, 0);
    }
    bool StartMonitor() {
        m_hEventShutdown = ::CreateEvent(nullptr, FALSE, FALSE, nullptr);
        if (!m_hEventShutdown) return false;
        DWORD dwThreadID = 0;
        HANDLE hThread = ::CreateThread(nullptr, 0, MonitorProc, this, 0, &dwThreadID);
        if (!hThread) {
            ::CloseHandle(m_hEventShutdown);
            m_hEventShutdown = nullptr;
            return false;
        }
        ::CloseHandle(hThread);
        return true;
    }
    static DWORD WINAPI MonitorProc(void* pv) {
        static_cast<CAtlExeModuleT*>(pv)->MonitorShutdown();
        return 0;
    }

    DWORD m_dwMainThreadID;
    HANDLE m_hEventShutdown;
    DWORD m_dwPause;
    bool m_bDelayShutdown;

private:
    // The token at p, ended by a blank, a quotation mark or the end of the line.
    static bool TokenIs(LPCTSTR p, LPCTSTR pszName) {
        int n = lstrlen(pszName);
        for (int i = 0; i < n; ++i)
            if (!p[i]) return false;
        if (CompareString(LOCALE_INVARIANT, NORM_IGNORECASE, p, n, pszName, n) != CSTR_EQUAL) return false;
        TCHAR c = p[n];
        return c == 0 || c == ' ' || c == '\t' || c == '"';
    }
    // The command line after the program's own name (which may hold "-" or "/" itself).
    static LPCTSTR SkipProgramName(LPCTSTR p) {
        if (!p) return p;
        if (*p == '"') {
            for (++p; *p && *p != '"'; ++p) {
            }
            if (*p) ++p;
        } else {
            while (*p && *p != ' ' && *p != '\t') ++p;
        }
        return p;
    }
};

}  // namespace ATL
