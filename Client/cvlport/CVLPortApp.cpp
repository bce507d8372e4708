/*
 * Starts and stops the program: it sets up common controls and OLE, builds the single-document
 * template of frame, document and view, registers the ATL class objects, handles register and
 * unregister requests, then opens the window at about:blank and registers the message other
 * processes use to ask for the browser object. ExitInstance revokes the class objects registered
 * here.
 */
#include "CVLPortApp.h"

#include <afxdisp.h>
#include <afxext.h>

#include "AboutDlg.h"
#include "CVLPortDoc.h"
#include "CVLPortMessages.h"
#include "CVLPortModule.h"
#include "CVLPortResource.h"
#include "CVLPortView.h"
#include "MainFrame.h"

CCVLPortApp theApp;

BEGIN_MESSAGE_MAP(CCVLPortApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, &CCVLPortApp::OnAppAbout)
    ON_COMMAND(ID_FILE_PRINT_SETUP, &CWinApp::OnFilePrintSetup)
END_MESSAGE_MAP()

BOOL CCVLPortApp::InitInstance() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();

    // Without OLE the browser control cannot be hosted, so start-up stops after the message.
    if (!AfxOleInit()) {
        AfxMessageBox(IDP_OLE_INIT_FAILED);
        return FALSE;
    }
    AfxEnableControlContainer();

    SetRegistryKey("Local AppWizard-Generated Applications");
    LoadStdProfileSettings(4);

    CSingleDocTemplate* pDocTemplate = new CSingleDocTemplate(
        IDR_MAINFRAME, RUNTIME_CLASS(CCVLPortDoc), RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CCVLPortView));
    if (!pDocTemplate) return FALSE;
    AddDocTemplate(pDocTemplate);

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);

    // Class objects are registered before the command line is examined, so an embedded or
    // automated start has them too.
    if (FAILED(_AtlModule.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE))) return FALSE;

    // An embedded or automated start returns here without a window or any registry change.
    if (cmdInfo.m_bRunEmbedded || cmdInfo.m_bRunAutomated) return TRUE;

    if (cmdInfo.m_nShellCommand == CCommandLineInfo::AppUnregister) {
        CCVLPortModule::UpdateRegistryAppId(FALSE);
        _AtlModule.UnregisterServer(TRUE);
        return FALSE;
    }

    CCVLPortModule::UpdateRegistryAppId(TRUE);
    _AtlModule.RegisterServer(TRUE);
    // Every other start rewrites the registry entries first; a register request ends there.
    if (cmdInfo.m_nShellCommand == CCommandLineInfo::AppRegister) return FALSE;

    // The program takes no file, printing or DDE request: whatever else the command line holds,
    // the window opens at about:blank.
    cmdInfo.m_nShellCommand = CCommandLineInfo::FileNew;
    if (!ProcessShellCommand(cmdInfo)) return FALSE;

    // Registered only once the window exists; until then the id stays 0.
    g_uHtmlGetObjectMessage = RegisterWindowMessage("WM_HTML_GETOBJECT");

    m_pMainWnd->UpdateWindow();
    return TRUE;
}

int CCVLPortApp::ExitInstance() {
    _AtlModule.RevokeClassObjects();
    return CWinApp::ExitInstance();
}

void CCVLPortApp::OnAppAbout() {
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}
