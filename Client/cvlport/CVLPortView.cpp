/*
 * Hosts the WebBrowser control and ties it to the frame. Create builds the control inside the
 * CCVLPHtmlControlSite given by CreateControlSite, attaches a CWebOCHandler that points back at
 * the view, and opens about:blank. Browser events set the document title, the Back/Forward flags
 * read by the command-UI handlers, and the frame's bars, menu, size and position; the address and
 * security state go to the frame as application messages. The handler is held by one reference,
 * dropped by ReleaseHandler; while held, it is what other processes get for the registered
 * message.
 */
#include "CVLPortView.h"

#include <oleacc.h>

#include <algorithm>
#include <string>

#include "CVLPHtmlControlSite.h"
#include "CVLPortMessages.h"
#include "CVLPortResource.h"
#include "MainFrame.h"
#include "WebOCHandler.h"

IMPLEMENT_DYNCREATE(CCVLPortView, CHtmlView)

BEGIN_MESSAGE_MAP(CCVLPortView, CHtmlView)
    ON_COMMAND(ID_GO_BACK, &CCVLPortView::OnBack)
    ON_COMMAND(ID_GO_FORWARD, &CCVLPortView::OnForward)
    ON_COMMAND(ID_VIEW_STOP, &CCVLPortView::OnStop)
    ON_COMMAND(ID_VIEW_REFRESH, &CCVLPortView::OnRefresh)
    ON_UPDATE_COMMAND_UI(ID_GO_BACK, &CCVLPortView::OnUpdateBack)
    ON_UPDATE_COMMAND_UI(ID_GO_FORWARD, &CCVLPortView::OnUpdateForward)
    ON_COMMAND(ID_FILE_PRINT, &CHtmlView::OnFilePrint)
    ON_WM_DESTROY()
    ON_REGISTERED_MESSAGE(g_uHtmlGetObjectMessage, &CCVLPortView::OnHtmlGetObject)
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(CCVLPortView, CHtmlView)
    ON_EVENT(CCVLPortView, AFX_IDW_PANE_FIRST, DISPID_WINDOWSETLEFT, OnWindowSetLeft, VTS_I4)
    ON_EVENT(CCVLPortView, AFX_IDW_PANE_FIRST, DISPID_WINDOWSETTOP, OnWindowSetTop, VTS_I4)
    ON_EVENT(CCVLPortView, AFX_IDW_PANE_FIRST, DISPID_WINDOWSETWIDTH, OnWindowSetWidth, VTS_I4)
    ON_EVENT(CCVLPortView, AFX_IDW_PANE_FIRST, DISPID_WINDOWSETHEIGHT, OnWindowSetHeight, VTS_I4)
    ON_EVENT(CCVLPortView, AFX_IDW_PANE_FIRST, DISPID_SETSECURELOCKICON, OnSetSecureLockIcon, VTS_I4)
END_EVENTSINK_MAP()

CCVLPortView::~CCVLPortView() { ReleaseHandler(); }

// Uses CView::Create and creates the browser control itself below; each failure destroys what was
// made so far and returns FALSE.
BOOL CCVLPortView::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                          CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
    m_pCreateContext = pContext;
    if (!CView::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext)) return FALSE;

    AfxEnableControlContainer();
    RECT client = {};
    GetClientRect(&client);
    if (!m_wndBrowser.CreateControl(CLSID_WebBrowser, lpszWindowName, WS_VISIBLE | WS_CHILD, client, this,
                                    AFX_IDW_PANE_FIRST)) {
        DestroyWindow();
        return FALSE;
    }
    LPUNKNOWN control = m_wndBrowser.GetControlUnknown();
    // m_pBrowserApp is reset to null on failure, so nothing later releases an interface that was
    // never obtained.
    if (!control || FAILED(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_pBrowserApp)))) {
        m_pBrowserApp = nullptr;
        m_wndBrowser.DestroyWindow();
        DestroyWindow();
        return FALSE;
    }

    ATL::CComObject<CWebOCHandler>* handler = nullptr;
    // A handler that cannot be created does not fail Create: the view returns TRUE without
    // navigating to about:blank, and the registered message is then answered with 0.
    if (FAILED(ATL::CComObject<CWebOCHandler>::CreateInstance(&handler)) || !handler) return TRUE;
    handler->AddRef();
    m_pHandler = handler;
    m_pHandler->SetView(this);

    CComBSTR blank(L"about:blank");
    CComVariant empty;
    // Only S_OK counts as success, so S_FALSE also tears the view down.
    if (m_pBrowserApp->Navigate(blank, &empty, &empty, &empty, &empty) != S_OK) {
        DestroyAfterFailure();
        return FALSE;
    }
    return TRUE;
}

void CCVLPortView::DestroyAfterFailure() {
    ReleaseHandler();
    m_pBrowserApp->Release();
    m_pBrowserApp = nullptr;
    m_wndBrowser.DestroyWindow();
    DestroyWindow();
}

// The member is cleared before the handler is told and released, so later calls from OnDestroy and
// then the destructor return at once.
void CCVLPortView::ReleaseHandler() {
    if (!m_pHandler) return;
    CWebOCHandler* handler = m_pHandler;
    m_pHandler = nullptr;
    handler->SetView(nullptr);
    handler->Release();
}

BOOL CCVLPortView::PreCreateWindow(CREATESTRUCT& cs) { return CHtmlView::PreCreateWindow(cs); }

// Every control the view creates gets the custom site, which is how the browser finds the host
// interfaces; the id and class id are not looked at.
BOOL CCVLPortView::CreateControlSite(COleControlContainer* pContainer, COleControlSite** ppSite, UINT, REFCLSID) {
    if (!ppSite) return FALSE;
    *ppSite = new CCVLPHtmlControlSite(pContainer);
    return TRUE;
}

void CCVLPortView::OnInitialUpdate() { CHtmlView::OnInitialUpdate(); }

void CCVLPortView::OnDestroy() {
    ReleaseHandler();
    CHtmlView::OnDestroy();
}

// --- the control's events ----------------------------------------------------------------------

void CCVLPortView::OnNavigateComplete2(LPCTSTR) {
    // The top-level address, whichever frame completed.
    m_strCurrentURL = GetLocationURL();
    // The URL is kept in a member so the pointer stays valid while the frame reads it during the
    // synchronous send.
    CMainFrame::SendAppMessage(GetParentFrame(), WM_APP_SETADDRESSTEXT, 0,
                               reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(m_strCurrentURL)));
}

void CCVLPortView::OnCommandStateChange(long nCommand, BOOL bEnable) {
    // Only the value TRUE enables; the flags feed OnUpdateBack and OnUpdateForward, both disabled
    // until the browser reports otherwise.
    if (nCommand == CSC_NAVIGATEFORWARD) m_bForwardEnabled = bEnable == TRUE;
    else if (nCommand == CSC_NAVIGATEBACK) m_bBackEnabled = bEnable == TRUE;
}

void CCVLPortView::OnTitleChange(LPCTSTR lpszText) {
    CDocument* doc = GetDocument();
    if (doc) doc->SetTitle(lpszText);
    CFrameWnd* frame = GetParentFrame();
    if (frame) frame->OnUpdateFrameTitle(TRUE);
}

void CCVLPortView::OnVisible(BOOL bVisible) {
    CFrameWnd* frame = GetParentFrame();
    if (frame) frame->ShowWindow(bVisible ? SW_SHOW : SW_HIDE);
}

void CCVLPortView::OnToolBar(BOOL bToolBar) {
    CFrameWnd* frame = GetParentFrame();
    CControlBar* bar = frame ? frame->GetControlBar(ID_VIEW_TOOLBAR) : nullptr;
    if (bar) frame->ShowControlBar(bar, bToolBar ? TRUE : FALSE, FALSE);
}

void CCVLPortView::OnStatusBar(BOOL bStatusBar) {
    CFrameWnd* frame = GetParentFrame();
    CControlBar* bar = frame ? frame->GetControlBar(ID_VIEW_STATUS_BAR) : nullptr;
    if (bar) frame->ShowControlBar(bar, bStatusBar ? TRUE : FALSE, FALSE);
}

void CCVLPortView::OnMenuBar(BOOL bMenuBar) {
    const bool show = bMenuBar == TRUE;
    // Repeated requests return early, so the rebar command below stays in step with the menu.
    if (show == m_bMenuBarShown) return;
    CFrameWnd* frame = GetParentFrame();
    if (!frame) return;
    RECT view = {};
    GetWindowRect(&view);
    frame->SendMessage(WM_COMMAND, ID_VIEW_REBAR);
    // The menu handle is saved on the first hide only and set back on each show.
    if (!show && !m_hSavedMenu) m_hSavedMenu = ::GetMenu(frame->GetSafeHwnd());
    ::SetMenu(frame->GetSafeHwnd(), show ? m_hSavedMenu : nullptr);
    m_bMenuBarShown = show;
    frame->RecalcLayout();
    // The browser area keeps its size: the frame shrinks or grows around it.
    int cx = view.right - view.left, cy = view.bottom - view.top;
    // The view rectangle was taken before RecalcLayout. E.g. frame 800 by 600, view 780 by 500
    // before and 780 by 520 after hiding the menu: ClientToWindow turns 780 by 500 into 800 by
    // 580, so the frame shrinks by 20.
    if (SUCCEEDED(ClientToWindow(&cx, &cy)))
        frame->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CCVLPortView::MoveFrame(const long* left, const long* top, const long* width, const long* height) {
    CFrameWnd* frame = GetParentFrame();
    if (!frame) return;
    RECT rc = {};
    frame->GetWindowRect(&rc);
    // Each null argument keeps the frame's current value, so each event changes one edge or size.
    const long x = left ? *left : rc.left, y = top ? *top : rc.top;
    long cx = width ? *width : rc.right - rc.left, cy = height ? *height : rc.bottom - rc.top;
    // A page cannot make the window smaller than the system lets a user drag it.
    if (width) cx = std::max<long>(cx, GetSystemMetrics(SM_CXMINTRACK));
    // Only sizes are clamped: if the minimum track width is 136, a width request of 50 becomes
    // 136, while left and top pass as given.
    if (height) cy = std::max<long>(cy, GetSystemMetrics(SM_CYMINTRACK));
    frame->MoveWindow(x, y, cx, cy, TRUE);
}

void CCVLPortView::OnWindowSetLeft(long nLeft) { MoveFrame(&nLeft, nullptr, nullptr, nullptr); }
void CCVLPortView::OnWindowSetTop(long nTop) { MoveFrame(nullptr, &nTop, nullptr, nullptr); }
void CCVLPortView::OnWindowSetWidth(long nWidth) { MoveFrame(nullptr, nullptr, &nWidth, nullptr); }
void CCVLPortView::OnWindowSetHeight(long nHeight) { MoveFrame(nullptr, nullptr, nullptr, &nHeight); }

void CCVLPortView::OnSetSecureLockIcon(long nSecureLockIcon) {
    // Going through DWORD zero-extends the value into wParam; the frame casts back the same way,
    // so -1 arrives as -1.
    CMainFrame::SendAppMessage(GetParentFrame(), WM_APP_SETSECURITYSTATE,
                               static_cast<WPARAM>(static_cast<DWORD>(nSecureLockIcon)), 0);
}

// --- commands ----------------------------------------------------------------------------------

void CCVLPortView::OnBack() { GoBack(); }
void CCVLPortView::OnForward() { GoForward(); }
void CCVLPortView::OnStop() { Stop(); }
void CCVLPortView::OnRefresh() { Refresh(); }
void CCVLPortView::OnUpdateBack(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bBackEnabled); }
void CCVLPortView::OnUpdateForward(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bForwardEnabled); }

// --- operations for the site and the browser object ------------------------------------------------

LRESULT CCVLPortView::OnHtmlGetObject(WPARAM, LPARAM) {
    // Without a handler the requester gets 0, meaning no object.
    if (!m_pHandler) return 0;
    CComPtr<IUnknown> unknown;
    if (FAILED(m_pHandler->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) return 0;
    // LresultFromObject packages the object for the requesting process; the local reference is
    // dropped when unknown goes out of scope.
    return LresultFromObject(IID_IUnknown, 0, unknown);
}

// Adds the frame's size minus the view's to the wanted browser size: frame 800 wide, view 780 and
// a wanted 500 give 520.
HRESULT CCVLPortView::ClientToWindow(int* pcx, int* pcy) {
    if (!pcx || !pcy) return E_POINTER;
    CFrameWnd* frame = GetParentFrame();
    if (!frame) return E_FAIL;
    RECT view = {}, outer = {};
    GetWindowRect(&view);
    frame->GetWindowRect(&outer);
    *pcx = (outer.right - outer.left) + *pcx - (view.right - view.left);
    *pcy = (outer.bottom - outer.top) + *pcy - (view.bottom - view.top);
    return S_OK;
}

HRESULT CCVLPortView::OnShowMessage(HWND hwnd, LPOLESTR lpstrText, LPOLESTR, DWORD dwType, LPOLESTR, DWORD,
                                    LRESULT* plResult) {
    std::string text;
    const int n = lpstrText ? WideCharToMultiByte(CP_ACP, 0, lpstrText, -1, nullptr, 0, nullptr, nullptr) : 0;
    // n counts the terminating NUL, so 1 or less means no text and the box shows an empty message.
    if (n > 1) {
        text.resize(static_cast<size_t>(n));
        WideCharToMultiByte(CP_ACP, 0, lpstrText, -1, &text[0], n, nullptr, nullptr);
    }
    char caption[128] = {};
    // The caption is the application title resource, cut to fit 128 bytes; the page's caption is
    // ignored.
    LoadString(AfxGetResourceHandle(), AFX_IDS_APP_TITLE, caption, sizeof caption);
    // The page's type flags go straight to MessageBox, and the button pressed goes back through
    // plResult.
    const int answer = ::MessageBox(hwnd, text.c_str(), caption, dwType);
    if (plResult) *plResult = answer;
    return S_OK;
}

HRESULT CCVLPortView::OnShowHelp(HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*) { return S_FALSE; }
