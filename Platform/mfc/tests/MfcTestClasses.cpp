/*
 * Implements the test program's classes. Every handler reports to Record, which appends a text and
 * the current thread id to the shared g_calls; tests read these back through Called or by indexing
 * g_calls. The message maps spread the test command ids over the app, document, frame and view.
 * ID_TEST_BOTHCMD has entries in both frame and view, and ID_TEST_DECLINED has entries in both
 * frame and view, where the view's entry is an ON_COMMAND_EX whose handler returns FALSE. The
 * view's event sink map turns control 1's dispids 10 to 14 into typed handler calls.
 */
#include "MfcTestClasses.h"

#include <stdio.h>

#include <new>

namespace mfctest {

std::vector<Call> g_calls;
UINT g_nTestMessage = 0;

// The thread id is kept so tests can tell which thread ran a handler.
void Record(const std::string& what) { g_calls.push_back({what, ::GetCurrentThreadId()}); }

// A linear search for a matching text, which ignores the thread. It returns false when g_calls is
// empty.
bool Called(const std::string& what) {
    for (const Call& call : g_calls)
        if (call.what == what) return true;
    return false;
}

// A function-local static: the app is built on the first call, and every later call returns that
// same object.
CTestApp& TheApp() {
    static CTestApp app;
    return app;
}

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND(ID_TEST_APPCMD, &CTestApp::OnAppCmd)
END_MESSAGE_MAP()

void CTestApp::OnAppCmd() { Record("app " + std::to_string(ID_TEST_APPCMD)); }

// The base result is passed through unchanged, so the framework's idle loop goes on as before. The
// quit is posted only on a pass with lCount 0, and clearing the flag limits it to one post, with
// exit code 7.
BOOL CTestApp::OnIdle(LONG lCount) {
    BOOL bMore = CWinApp::OnIdle(lCount);
    if (m_bQuitWhenIdle && lCount == 0) {
        m_bQuitWhenIdle = false;
        ::PostQuitMessage(7);
    }
    return bMore;
}

IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
    ON_COMMAND(ID_TEST_DOCCMD, &CTestDoc::OnDocCmd)
END_MESSAGE_MAP()

void CTestDoc::OnDocCmd() { Record("doc " + std::to_string(ID_TEST_DOCCMD)); }

// Gives a tip only over pane 1 of a created bar and returns -1 everywhere else. The window handle
// serves as the tool id, as TTF_IDISHWND requires, and the text is the IDS_PANE_TIP string loaded
// from the resource handle.
INT_PTR CTestStatusBar::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    if (!m_hWnd) return -1;
    RECT rc;
    GetItemRect(1, &rc);
    if (!::PtInRect(&rc, point)) return -1;
    pTI->hwnd = m_hWnd;
    pTI->uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    pTI->uFlags = TTF_IDISHWND | TTF_NOTBUTTON;
    pTI->hinst = AfxGetResourceHandle();
    pTI->lpszText = MAKEINTRESOURCE(IDS_PANE_TIP);
    return 1;
}

// The frame's map: ON_REGISTERED_MESSAGE refers to g_nTestMessage itself, so the message is
// matched against whatever value the variable holds when the message arrives.
IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND(ID_TEST_FRAMECMD, &CTestFrame::OnFrameCmd)
    ON_COMMAND(ID_TEST_BOTHCMD, &CTestFrame::OnBothCmd)
    ON_COMMAND(ID_TEST_DECLINED, &CTestFrame::OnDeclinedCmd)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_TEST, &CTestFrame::OnUpdateIndicator)
    ON_REGISTERED_MESSAGE(g_nTestMessage, &CTestFrame::OnTestMessage)
END_MESSAGE_MAP()

int CTestFrame::OnCreate(LPCREATESTRUCT lpcs) {
    // The base frame must be created first. Any failure returns -1, which aborts the window's
    // creation.
    if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT) || !m_wndToolBar.LoadToolBar(IDR_TESTFRAME))
        return -1;
    if (!m_wndDlgBar.Create(this, IDR_TESTFRAME, CBRS_ALIGN_TOP, AFX_IDW_DIALOGBAR)) return -1;
    // The rebar comes after the toolbar and dialog bar because AddBar takes bars that already
    // exist.
    if (!m_wndReBar.Create(this) || !m_wndReBar.AddBar(&m_wndToolBar) || !m_wndReBar.AddBar(&m_wndDlgBar)) return -1;
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_TEST, ID_INDICATOR_NONE};
    // The count of 3 matches the indicators array: a separator pane, the indicator with an update
    // handler, and the one without.
    if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 3)) return -1;
    // Tooltip and fly-by styles are added after the toolbar is loaded, keeping the bar's other
    // styles.
    m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
    m_wndStatusBar.EnableToolTips(TRUE);
    return 0;
}

void CTestFrame::OnFrameCmd() { Record("frame " + std::to_string(ID_TEST_FRAMECMD)); }
void CTestFrame::OnBothCmd() { Record("frame " + std::to_string(ID_TEST_BOTHCMD)); }
void CTestFrame::OnDeclinedCmd() { Record("frame " + std::to_string(ID_TEST_DECLINED)); }
void CTestFrame::OnUpdateIndicator(CCmdUI* pCmdUI) { pCmdUI->Enable(); }

// The arguments are cast to int for the text. The result of 42 is what a sender of the message
// gets back.
LRESULT CTestFrame::OnTestMessage(WPARAM wParam, LPARAM lParam) {
    char text[64];
    snprintf(text, sizeof(text), "frame registered %d %d", static_cast<int>(wParam), static_cast<int>(lParam));
    Record(text);
    return 42;
}

// The view's maps: because OnDeclinedCmd returns FALSE through ON_COMMAND_EX, routing goes on to
// the frame's handler for the same id. ID_TEST_DISABLED is disabled through its update handler.
IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
    ON_COMMAND(ID_TEST_VIEWCMD, &CTestView::OnViewCmd)
    ON_COMMAND(ID_TEST_BOTHCMD, &CTestView::OnBothCmd)
    ON_COMMAND_EX(ID_TEST_DECLINED, &CTestView::OnDeclinedCmd)
    ON_COMMAND(ID_TEST_DISABLED, &CTestView::OnDisabledCmd)
    ON_UPDATE_COMMAND_UI(ID_TEST_DISABLED, &CTestView::OnUpdateDisabled)
    ON_COMMAND(ID_TEST_THROWS, &CTestView::OnThrowingCmd)
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(CTestView, CView)
    ON_EVENT(CTestView, 1, 10, OnLong, VTS_I4)
    ON_EVENT(CTestView, 1, 11, OnBool, VTS_BOOL)
    ON_EVENT(CTestView, 1, 12, OnText, VTS_BSTR)
    ON_EVENT(CTestView, 1, 13, OnUrl, VTS_DISPATCH VTS_PVARIANT)
    ON_EVENT(CTestView, 1, 14, OnCancel, VTS_PBOOL)
END_EVENTSINK_MAP()

void CTestView::OnThrowingCmd() {
    // The call is recorded before the throw, so a test can tell that the handler ran even though
    // the exception leaves it.
    Record("view throws");
    throw std::bad_alloc();
}
void CTestView::OnViewCmd() { Record("view " + std::to_string(ID_TEST_VIEWCMD)); }
void CTestView::OnBothCmd() { Record("view " + std::to_string(ID_TEST_BOTHCMD)); }
BOOL CTestView::OnDeclinedCmd(UINT nID) {
    Record("view declined " + std::to_string(nID));
    return FALSE;
}
void CTestView::OnDisabledCmd() { Record("view " + std::to_string(ID_TEST_DISABLED)); }
void CTestView::OnUpdateDisabled(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }

void CTestView::OnLong(long n) { Record("long " + std::to_string(n)); }
// The BOOL is recorded as a number; the event test expects "bool 1" for a VARIANT_TRUE argument
// and "bool 0" for VARIANT_FALSE.
void CTestView::OnBool(BOOL b) { Record("bool " + std::to_string(b)); }
void CTestView::OnText(LPCTSTR text) { Record(std::string("text ") + text); }
void CTestView::OnUrl(LPDISPATCH pDisp, VARIANT* url) {
    // The URL text is recorded only when a BSTR arrives. A null pointer or any other variant type
    // is recorded as "?".
    std::string value = url && V_VT(url) == VT_BSTR ? std::string(CString(V_BSTR(url)).GetString()) : "?";
    Record(std::string("url ") + (pDisp ? "disp " : "null ") + value);
}
void CTestView::OnCancel(VARIANT_BOOL* pCancel) {
    Record(std::string("cancel ") + (pCancel ? "set" : "null"));
    // The flag is written only through a non-null pointer.
    if (pCancel) *pCancel = VARIANT_TRUE;
}

}  // namespace mfctest
