/*
 * Implements the application object that AfxWinMain drives. Construction records it in g_pApp,
 * AfxWinInit fills in its instance, command line and names, and AfxWinMain then calls
 * InitApplication, InitInstance and Run, in that order. The object owns its document templates and
 * sends new and open requests to the first of them. It turns command-line arguments into a
 * CCommandLineInfo that ProcessShellCommand acts on. Message boxes, print setup and the exit
 * command go through the window held in m_pMainWnd.
 */
#include "CWinApp.h"

#include <commdlg.h>
#include <shellapi.h>
#include <string>
#include <vector>
#include "AfxGlobals.h"
#include "AfxInternal.h"
#include "CDocTemplate.h"
#include "CWnd.h"
#include "afxres.h"

namespace afxinternal {
CWinApp* g_pApp = nullptr;
}

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
    ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName) noexcept {
    // A name given here is copied into m_strAppName, so m_pszAppName points at storage the object
    // owns. Without a name, m_pszAppName stays null and AfxWinInit supplies the title string or
    // the program file's name.
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    afxinternal::g_pApp = this;
}

// The templates are deleted here while g_pApp still names this object. The global is cleared only
// when it still points here, so destroying an older instance leaves a newer one registered.
CWinApp::~CWinApp() {
    m_templates.clear();
    if (afxinternal::g_pApp == this) afxinternal::g_pApp = nullptr;
}

BOOL CWinApp::InitApplication() { return TRUE; }

BOOL CWinApp::InitInstance() { return TRUE; }

// m_msgCur holds the last message PumpMessage retrieved. After WM_QUIT its wParam is the code
// given with the quit request, and AfxWinMain returns that value.
int CWinApp::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT) {
    HWND hWndOwner = nullptr;
    if (CWnd* pMainWnd = GetMainWnd()) hWndOwner = pMainWnd->m_hWnd;
    // A disabled main window is passed over and the active window owns the box instead; with no
    // main window the box has no owner.
    if (hWndOwner && !::IsWindowEnabled(hWndOwner)) hWndOwner = ::GetActiveWindow();
    return ::MessageBox(hWndOwner, lpszPrompt, m_pszAppName ? m_pszAppName : "", nType);
}

// A null template is ignored. LoadTemplate runs before the template is stored; after that, the
// unique_ptr in m_templates owns it and deletes it with the application.
void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
    if (!pTemplate) return;
    pTemplate->LoadTemplate();
    m_templates.emplace_back(pTemplate);
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName) {
    CDocTemplate* pTemplate = GetFirstDocTemplate();
    return pTemplate ? pTemplate->OpenDocumentFile(lpszFileName) : nullptr;
}

void CWinApp::OnFileNew() {
    if (CDocTemplate* pTemplate = GetFirstDocTemplate()) pTemplate->OpenDocumentFile(nullptr);
}

void CWinApp::OnFilePrintSetup() {
    PRINTDLG pd = {};
    pd.lStructSize = sizeof(pd);
    CWnd* pMainWnd = GetMainWnd();
    pd.hwndOwner = pMainWnd ? pMainWnd->m_hWnd : nullptr;
    pd.Flags = PD_PRINTSETUP | PD_RETURNDEFAULT;
    // The default printer first (as the framework keeps it), then the dialog on it.
    if (::PrintDlg(&pd)) {
        pd.Flags = PD_PRINTSETUP;
        ::PrintDlg(&pd);
    } else {
        // When no default printer is returned, both device handles are cleared and the setup
        // dialog opens without a preselected device.
        pd.Flags = PD_PRINTSETUP;
        pd.hDevMode = nullptr;
        pd.hDevNames = nullptr;
        ::PrintDlg(&pd);
    }
    if (pd.hDevMode) ::GlobalFree(pd.hDevMode);
    if (pd.hDevNames) ::GlobalFree(pd.hDevNames);
}

void CWinApp::OnAppExit() {
    if (CWnd* pMainWnd = GetMainWnd()) pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv) return;
    // Starts at 1 to skip argv[0], the program path. n counts the terminating NUL, and a failed
    // size query leaves a one-character buffer, so ParseParam then gets an empty string. A leading
    // - or / marks a flag and is stripped: /Embedding arrives as Embedding with bFlag TRUE, and
    // only the final argument gets bLast TRUE.
    for (int i = 1; i < argc; ++i) {
        int n = ::WideCharToMultiByte(CP_ACP, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(n > 0 ? static_cast<size_t>(n) : 1u, '\0');
        if (n > 0) ::WideCharToMultiByte(CP_ACP, 0, argv[i], -1, &arg[0], n, nullptr, nullptr);
        const char* p = arg.c_str();
        BOOL bFlag = FALSE;
        if (*p == '-' || *p == '/') {
            bFlag = TRUE;
            ++p;
        }
        rCmdInfo.ParseParam(p, bFlag, i == argc - 1);
    }
    ::LocalFree(argv);
    // When either flag is set, the program runs for another process. Clearing user control also
    // keeps CWinThread::Run from quitting at once for want of a main window.
    if (rCmdInfo.m_bRunEmbedded || rCmdInfo.m_bRunAutomated) AfxOleSetUserCtrl(FALSE);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr && m_pMainWnd != nullptr;
    case CCommandLineInfo::FileNothing:
        return TRUE;
    default:
        return FALSE;
    }
}

// The key is copied so the stored pointer stays valid, and null becomes empty. The profile name
// takes the application name only when none has been set yet.
void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
    m_strRegistryKey = lpszRegistryKey ? lpszRegistryKey : "";
    m_pszRegistryKey = m_strRegistryKey;
    if (!m_pszProfileName) m_pszProfileName = m_pszAppName;
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
    CString key;
    key.LoadString(nIDRegistryKey);
    SetRegistryKey(key);
}

void CWinApp::LoadStdProfileSettings(UINT) {}

HICON CWinApp::LoadIcon(UINT nIDResource) const noexcept {
    return ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource));
}

HICON CWinApp::LoadIcon(LPCTSTR lpszResourceName) const noexcept {
    return ::LoadIcon(AfxGetResourceHandle(), lpszResourceName);
}

BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPTSTR lpCmdLine, int nCmdShow) {
    CWinApp* pApp = AfxGetApp();
    if (!pApp) return FALSE;
    pApp->m_hInstance = hInstance;
    pApp->m_lpCmdLine = lpCmdLine;
    pApp->m_nCmdShow = nCmdShow;
    pApp->m_nThreadID = ::GetCurrentThreadId();
    // The names: the program file's, and the title string when the program has one.
    static CString exeName, appName;
    char path[MAX_PATH + 1] = {};
    DWORD n = ::GetModuleFileName(hInstance, path, MAX_PATH);
    path[n < MAX_PATH ? n : MAX_PATH] = '\0';
    const char* base = strrchr(path, '\\');
    base = base ? base + 1 : path;
    exeName = base;
    // Only the last dot counts: C:\Tools\my.app.exe gives the base my.app.exe and the name my.app,
    // and a name without a dot is kept whole.
    int dot = -1;
    for (int i = 0; i < exeName.GetLength(); ++i)
        if (exeName[i] == '.') dot = i;
    if (dot >= 0) exeName.Truncate(dot);
    pApp->m_pszExeName = exeName;
    if (!pApp->m_pszAppName) {
        if (!appName.LoadString(AFX_IDS_APP_TITLE)) appName = exeName;
        pApp->m_pszAppName = appName;
    }
    return TRUE;
}

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow) {
    CWinApp* pApp = AfxGetApp();
    // Returns -1 when there is no application or an early step fails. If InitInstance fails, any
    // created main window is destroyed and ExitInstance's value is returned without running the
    // pump.
    if (!pApp || !AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow)) return -1;
    if (!pApp->InitApplication()) return -1;
    if (!pApp->InitInstance()) {
        if (pApp->m_pMainWnd && pApp->m_pMainWnd->m_hWnd) pApp->m_pMainWnd->DestroyWindow();
        return pApp->ExitInstance();
    }
    return pApp->Run();
}
