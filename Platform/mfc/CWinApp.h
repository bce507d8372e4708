// The application: one global object of a class derived from CWinApp. AfxWinMain (the
// program's WinMain) initialises it, runs InitInstance, pumps with Run and ends with
// ExitInstance.
#pragma once

#include <windows.h>
#include <memory>
#include <vector>
#include "CCommandLineInfo.h"
#include "CWinThread.h"

class CDocTemplate;
class CDocument;

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr) noexcept;
    ~CWinApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    virtual BOOL InitApplication();
    // The framework's message boxes (AfxMessageBox): owned by the main window, with the
    // application's title as caption.
    virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    // Documents: the application owns its templates.
    void AddDocTemplate(CDocTemplate* pTemplate);
    CDocTemplate* GetFirstDocTemplate() const noexcept {
        return m_templates.empty() ? nullptr : m_templates.front().get();
    }
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    // Fills rCmdInfo from the process's command line (each argument through ParseParam).
    // "Embedding" or "Automation" also clears AfxOleGetUserCtrl.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // FileNew: a new document (OnFileNew); FileOpen: that file; FileNothing: TRUE with nothing
    // done; AppRegister, AppUnregister: FALSE (the program registers itself before this);
    // FilePrint, FilePrintTo and FileDDE are not served: FALSE.
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);

    // Settings. The key and the MRU list are remembered, nothing is read or written.
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    void SetRegistryKey(UINT nIDRegistryKey);
    void LoadStdProfileSettings(UINT nMaxMRU = 4);

    HICON LoadIcon(UINT nIDResource) const noexcept;
    HICON LoadIcon(LPCTSTR lpszResourceName) const noexcept;
    HCURSOR LoadStandardCursor(LPCTSTR lpszCursorName) const noexcept { return ::LoadCursor(nullptr, lpszCursorName); }

    HINSTANCE m_hInstance = nullptr;
    LPTSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    LPCTSTR m_pszAppName = nullptr;     // AFX_IDS_APP_TITLE, else the program file's name
    LPCTSTR m_pszExeName = nullptr;     // the program file's name without extension
    LPCTSTR m_pszRegistryKey = nullptr;
    LPCTSTR m_pszProfileName = nullptr;

    afx_msg void OnFileNew();
    afx_msg void OnFilePrintSetup();
    afx_msg void OnAppExit();

protected:
    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    CString m_strAppName, m_strExeName, m_strRegistryKey;
};

// Called by the program's WinMain (provided by this library).
int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
// Sets up the application object's instance, command line and names (AfxWinMain does this).
BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
