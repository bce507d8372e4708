/*
 * Runs the main window: it registers its own window class, builds a toolbar and the address dialog
 * bar inside a rebar plus a two-pane status bar, restores a saved placement and loads the security
 * icons. The view and the status bar reach it through SendAppMessage, which marks the send so that
 * the application-message handlers answer only sends made that way on this thread. Those handlers
 * store the security state, fill the address box and return the state, which the command-UI
 * handler turns into the status bar icon. The size limits freeze the window when the view is not
 * resizable.
 */
#include "MainFrame.h"

#include "CVLPortMessages.h"
#include "CVLPortResource.h"
#include "CVLPortView.h"
#include "SecurityPane.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_GETMINMAXINFO()
    ON_MESSAGE(WM_APP_SETSECURITYSTATE, &CMainFrame::OnSetSecurityState)
    ON_MESSAGE(WM_APP_SETADDRESSTEXT, &CMainFrame::OnSetAddressText)
    ON_MESSAGE(WM_APP_GETSECURITYSTATE, &CMainFrame::OnGetSecurityState)
    ON_REGISTERED_MESSAGE(g_uHtmlGetObjectMessage, &CMainFrame::OnHtmlGetObject)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_SECURITY, &CMainFrame::OnUpdateSecurityPane)
END_MESSAGE_MAP()

namespace {

// Pane 0 is the message pane and pane 1 the security pane; index 1 is what the tooltip and the
// icon update use.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_SECURITY};
const char kFrameClass[] = "CorvPPFrame";

}  // namespace

CMainFrame::~CMainFrame() {
    // Each icon that OnCreate loaded is destroyed here.
    for (HICON icon : {m_hSecureIcon, m_hUnsecureIcon, m_hFortezzaIcon})
        if (icon) DestroyIcon(icon);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    HINSTANCE instance = AfxGetInstanceHandle();
    // The framework registers its class first; its WNDCLASS is then copied and registered again
    // under the frame's own class name.
    LPCTSTR framework = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr, nullptr, LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME)));
    WNDCLASS wc = {};
    if (!framework || !GetClassInfo(instance, framework, &wc)) return FALSE;
    wc.lpszClassName = kFrameClass;
    if (!AfxRegisterClass(&wc)) return FALSE;
    cs.lpszClass = kFrameClass;
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    // Each failure below returns -1, which stops creation of the frame.
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;

    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                               CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR) ||
        !m_wndToolBar.LoadToolBar(IDR_MAINFRAME)) {
        TRACE0("Failed to create toolbar\n");
        return -1;
    }
    if (!m_wndDlgBar.Create(this, IDR_MAINFRAME, CBRS_ALIGN_TOP, AFX_IDW_DIALOGBAR)) {
        TRACE0("Failed to create dialogbar\n");
        return -1;
    }
    if (!m_wndReBar.Create(this) || !m_wndReBar.AddBar(&m_wndToolBar) || !m_wndReBar.AddBar(&m_wndDlgBar)) {
        TRACE0("Failed to create rebar\n");
        return -1;
    }
    if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, 2)) {
        TRACE0("Failed to create status bar\n");
        return -1;
    }
    m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
    m_wndStatusBar.EnableToolTips(TRUE);

    ApplySavedPlacement();

    HINSTANCE resources = AfxGetResourceHandle();
    m_hSecureIcon = static_cast<HICON>(LoadImage(resources, MAKEINTRESOURCE(IDI_SECURE), IMAGE_ICON, 16, 16, 0));
    m_hUnsecureIcon = static_cast<HICON>(LoadImage(resources, MAKEINTRESOURCE(IDI_UNSECURE), IMAGE_ICON, 16, 16, 0));
    m_hFortezzaIcon = static_cast<HICON>(LoadImage(resources, MAKEINTRESOURCE(IDI_FORTEZZA), IMAGE_ICON, 16, 16, 0));
    return 0;
}

// Internet Explorer's saved window placement, when it is exactly a WINDOWPLACEMENT.
void CMainFrame::ApplySavedPlacement() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Main", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return;
    WINDOWPLACEMENT placement = {};
    DWORD type = 0, size = sizeof placement;
    const LONG rc = RegQueryValueEx(key, "Window_Placement", nullptr, &type, reinterpret_cast<BYTE*>(&placement), &size);
    RegCloseKey(key);
    static_assert(sizeof(WINDOWPLACEMENT) == 44, "the saved placement is a 44-byte WINDOWPLACEMENT");
    // A missing value, another type or a size other than 44 bytes leaves the placement alone; a
    // value longer than the buffer fails the query and is skipped too.
    if (rc == ERROR_SUCCESS && type == REG_BINARY && size == sizeof placement) SetWindowPlacement(&placement);
}

LRESULT CMainFrame::SendAppMessage(CWnd* pFrame, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* frame = dynamic_cast<CMainFrame*>(pFrame);
    if (!frame || !frame->GetSafeHwnd()) return 0;
    // The previous flag is restored rather than cleared, so a send made while handling another
    // leaves the outer handler's flag set.
    const bool previous = frame->m_bAppMessageExpected;
    frame->m_bAppMessageExpected = true;
    const LRESULT result = frame->SendMessage(message, wParam, lParam);
    frame->m_bAppMessageExpected = previous;
    return result;
}

// WM_APP_SETADDRESSTEXT carries a pointer: only a message sent by SendAppMessage on this thread
// may be read. A copy posted or sent from elsewhere is answered with 0 and not looked at.
bool CMainFrame::IsOwnAppMessage() const noexcept {
    // ISMEX_NOSEND means the message was not sent from another thread.
    return m_bAppMessageExpected && InSendMessageEx(nullptr) == ISMEX_NOSEND;
}

LRESULT CMainFrame::OnSetSecurityState(WPARAM wParam, LPARAM) {
    if (!IsOwnAppMessage()) return 0;
    m_lSecurityState = static_cast<long>(static_cast<DWORD>(wParam));
    return 0;
}

LRESULT CMainFrame::OnSetAddressText(WPARAM, LPARAM lParam) {
    if (!IsOwnAppMessage() || !lParam) return 0;
    ::SetDlgItemText(m_wndDlgBar.GetSafeHwnd(), IDC_ADDRESS, reinterpret_cast<LPCSTR>(lParam));
    return 0;
}

LRESULT CMainFrame::OnGetSecurityState(WPARAM, LPARAM) {
    if (!IsOwnAppMessage()) return 0;
    return m_lSecurityState;
}

LRESULT CMainFrame::OnHtmlGetObject(WPARAM wParam, LPARAM lParam) {
    CView* view = GetActiveView();
    // Passes the request to the active view, which holds the handler; with no view the answer is
    // 0.
    return view ? view->SendMessage(g_uHtmlGetObjectMessage, wParam, lParam) : 0;
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* lpMMI) {
    CFrameWnd::OnGetMinMaxInfo(lpMMI);
    auto* view = dynamic_cast<CCVLPortView*>(GetActiveView());
    // Only VARIANT_FALSE freezes the size; any other value keeps the framework's limits.
    if (!view || view->GetResizable() != VARIANT_FALSE) return;
    RECT rc = {};
    GetWindowRect(&rc);
    // Minimum and maximum both equal the current size, so the user cannot resize the frame.
    lpMMI->ptMinTrackSize.x = lpMMI->ptMaxTrackSize.x = rc.right - rc.left;
    lpMMI->ptMinTrackSize.y = lpMMI->ptMaxTrackSize.y = rc.bottom - rc.top;
}

void CMainFrame::OnUpdateSecurityPane(CCmdUI* pCmdUI) {
    pCmdUI->Enable();
    const unsigned icon = SecurityPaneFor(m_lSecurityState).icon;
    m_wndStatusBar.GetStatusBarCtrl().SetIcon(
        1, icon == IDI_SECURE ? m_hSecureIcon : icon == IDI_FORTEZZA ? m_hFortezzaIcon : m_hUnsecureIcon);
}
