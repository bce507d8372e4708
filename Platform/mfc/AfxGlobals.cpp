/*
 * Implements the framework's global functions over a few file-level values. These are one module
 * state handed out by all three getters, an optional resource handle that otherwise falls back to
 * the instance handle, atomic flags for control containment and user control, an OLE lock count,
 * and whether AfxOleInit started OLE. Functions that need the application go through the object
 * recorded in afxinternal. When there is none, they fall back to the process module or a plain
 * message box.
 */
#include "AfxGlobals.h"

#include <stdarg.h>
#include <stdio.h>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include "AfxInternal.h"
#include "CString.h"
#include "CWinApp.h"
#include "CWnd.h"

namespace {

AFX_MODULE_STATE g_moduleState = {0};
HINSTANCE g_hInstResource = nullptr;
std::atomic<bool> g_bControlContainer{false};
std::atomic<bool> g_bUserCtrl{true};
std::atomic<LONG> g_nOleLocks{0};
bool g_bOleInit = false;

// Uninitialises OLE when the program ends, if AfxOleInit started it.
struct OleTerm {
    // Runs during static destruction at program end, and only calls OleUninitialize when
    // AfxOleInit succeeded.
    ~OleTerm() {
        if (g_bOleInit) ::OleUninitialize();
    }
} g_oleTerm;

}  // namespace

AFX_MODULE_STATE* AFXAPI AfxGetStaticModuleState() { return &g_moduleState; }
AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState() { return &g_moduleState; }
AFX_MODULE_STATE* AFXAPI AfxGetModuleState() { return &g_moduleState; }

void AFX_CDECL_TRACE(LPCSTR lpszFormat, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, lpszFormat);
    int n = _vsnprintf(buffer, sizeof(buffer) - 1, lpszFormat, args);
    va_end(args);
    // _vsnprintf leaves the buffer unterminated when the text fills or overflows the count, so the
    // last byte is forced to zero before output.
    buffer[sizeof(buffer) - 1] = '\0';
    if (n < 0) buffer[sizeof(buffer) - 2] = '\0';
    ::OutputDebugStringA(buffer);
}

CWinApp* AFXAPI AfxGetApp() { return afxinternal::g_pApp; }

CWnd* AFXAPI AfxGetMainWnd() {
    CWinApp* pApp = AfxGetApp();
    return pApp ? pApp->GetMainWnd() : nullptr;
}

HINSTANCE AFXAPI AfxGetInstanceHandle() {
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->m_hInstance) return pApp->m_hInstance;
    return ::GetModuleHandle(nullptr);
}

HINSTANCE AFXAPI AfxGetResourceHandle() { return g_hInstResource ? g_hInstResource : AfxGetInstanceHandle(); }

void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource) { g_hInstResource = hInstResource; }

LPCTSTR AFXAPI AfxGetAppName() {
    CWinApp* pApp = AfxGetApp();
    return pApp && pApp->m_pszAppName ? pApp->m_pszAppName : "";
}

void AFXAPI AfxPostQuitMessage(int nExitCode) { ::PostQuitMessage(nExitCode); }

int AFXAPI AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
    CWinApp* pApp = AfxGetApp();
    if (pApp) return pApp->DoMessageBox(lpszText, nType, nIDHelp);
    return ::MessageBox(nullptr, lpszText, "", nType);
}

int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    CString text;
    text.LoadString(nIDPrompt);
    // The default help id of -1 means "use the prompt": AfxMessageBox(12) shows string 12 with
    // help id 12.
    return AfxMessageBox(text, nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}

LPCTSTR AFXAPI AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
    // One name per set of attributes, kept for the program's life.
    static std::mutex lock;
    static std::map<std::string, std::string> names;
    char name[128];
    // The key encodes instance, style, cursor, brush and icon, so identical attributes map to one
    // class name and one registration.
    _snprintf(name, sizeof(name) - 1, "Afx:%p:%x:%p:%p:%p", static_cast<void*>(AfxGetInstanceHandle()), nClassStyle,
              static_cast<void*>(hCursor), static_cast<void*>(hbrBackground), static_cast<void*>(hIcon));
    name[sizeof(name) - 1] = '\0';
    std::lock_guard<std::mutex> guard(lock);
    auto it = names.find(name);
    if (it != names.end()) return it->second.c_str();
    WNDCLASS wc = {};
    wc.style = nClassStyle;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.hIcon = hIcon;
    wc.lpszClassName = name;
    // A failed registration caches nothing, so a later call with the same attributes tries again.
    if (!AfxRegisterClass(&wc)) return nullptr;
    // The returned pointer refers to the map's stored string, not the local buffer. Entries are
    // never erased and map nodes do not move, so it stays valid.
    return names.emplace(name, name).first->second.c_str();
}

BOOL AFXAPI AfxRegisterClass(WNDCLASS* lpWndClass) {
    WNDCLASS existing;
    // An existing class of that name in the instance counts as success, rather than RegisterClass
    // failing on a duplicate.
    if (::GetClassInfo(lpWndClass->hInstance, lpWndClass->lpszClassName, &existing)) return TRUE;
    return ::RegisterClass(lpWndClass) != 0;
}

BOOL AFXAPI AfxOleInit() {
    // Later calls skip OleInitialize, so the single OleUninitialize at exit balances the one
    // successful start.
    if (g_bOleInit) return TRUE;
    HRESULT hr = ::OleInitialize(nullptr);
    if (FAILED(hr)) return FALSE;
    g_bOleInit = true;
    return TRUE;
}

void AFXAPI AfxEnableControlContainer() { g_bControlContainer = true; }
BOOL AFXAPI AfxControlContainerEnabled() { return g_bControlContainer ? TRUE : FALSE; }
BOOL AFXAPI AfxOleGetUserCtrl() { return g_bUserCtrl ? TRUE : FALSE; }
void AFXAPI AfxOleSetUserCtrl(BOOL bUserCtrl) { g_bUserCtrl = bUserCtrl != FALSE; }
void AFXAPI AfxOleLockApp() { ++g_nOleLocks; }
void AFXAPI AfxOleUnlockApp() { --g_nOleLocks; }
LONG AFXAPI AfxOleGetLockCount() { return g_nOleLocks; }

namespace afxinternal {

bool LoadResourceString(HINSTANCE hInst, UINT nID, char* buffer, int cch) {
    // A zero or negative size writes nothing, not even the terminator.
    if (cch <= 0) return false;
    // The buffer reads as an empty string when the resource is missing.
    buffer[0] = '\0';
    return ::LoadStringA(hInst, nID, buffer, cch) > 0;
}

}  // namespace afxinternal
