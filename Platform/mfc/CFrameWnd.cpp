/*
 * Runs a frame window: it creates the window with its menu, accelerators and view, lays out its
 * control bars around the view, keeps the status bar's message pane in step with menus and toolbar
 * buttons, and builds the caption from the active document. Create and LoadFrame lead to OnCreate,
 * which makes the view through OnCreateClient and CreateView. InitialUpdateFrame then sends
 * WM_INITIALUPDATE, shows the frame and activates the view. m_nIDTracking holds the command whose
 * prompt is on show. m_listControlBars holds the bars RecalcLayout places, in the order they were
 * added. The frame deletes itself in PostNcDestroy, so no pointer to it may be used after its
 * window is destroyed.
 */
#include "CFrameWnd.h"

#include <algorithm>
#include "AfxGlobals.h"
#include "CControlBar.h"
#include "CCreateContext.h"
#include "CDocument.h"
#include "CStatusBar.h"
#include "CView.h"
#include "CWinApp.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_WM_SIZE()
    ON_WM_SETFOCUS()
    ON_WM_GETMINMAXINFO()
    ON_WM_MENUSELECT()
    ON_MESSAGE(WM_SETMESSAGESTRING, &CFrameWnd::OnSetMessageString)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, &CFrameWnd::OnIdleUpdateCmdUI)
    ON_MESSAGE(WM_INITMENUPOPUP, &CFrameWnd::OnInitMenuPopup)
    ON_MESSAGE(WM_EXITMENULOOP, &CFrameWnd::OnExitMenuLoop)
    ON_COMMAND_EX(ID_VIEW_TOOLBAR, &CFrameWnd::OnBarCheck)
    ON_COMMAND_EX(ID_VIEW_STATUS_BAR, &CFrameWnd::OnBarCheck)
    ON_COMMAND_EX(ID_VIEW_REBAR, &CFrameWnd::OnBarCheck)
    ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, &CFrameWnd::OnUpdateControlBarMenu)
    ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, &CFrameWnd::OnUpdateControlBarMenu)
    ON_UPDATE_COMMAND_UI(ID_VIEW_REBAR, &CFrameWnd::OnUpdateControlBarMenu)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() noexcept {}

// Each bar's m_pDockSite is cleared so that no bar keeps a pointer to the deleted frame.
CFrameWnd::~CFrameWnd() {
    for (CControlBar* pBar : m_listControlBars) pBar->m_pDockSite = nullptr;
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext) {
    m_strTitle = lpszWindowName ? lpszWindowName : "";
    HMENU hMenu = nullptr;
    // A menu that will not load ends in PostNcDestroy, which deletes the frame, so after FALSE the
    // caller must not touch the object.
    if (lpszMenuName) {
        hMenu = ::LoadMenu(AfxGetResourceHandle(), lpszMenuName);
        if (!hMenu) {
            PostNcDestroy();
            return FALSE;
        }
    }
    m_hMenuDefault = hMenu;
    // With rect.left at CW_USEDEFAULT, as in rectDefault, both sizes are left to the system;
    // otherwise the rect (10,20,310,220) gives cx 300 and cy 200.
    int cx = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.right - rect.left;
    int cy = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.bottom - rect.top;
    if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, cx, cy,
                  pParentWnd ? pParentWnd->m_hWnd : nullptr, hMenu, pContext)) {
        // The frame has deleted itself; the menu was never attached.
        if (hMenu && !::IsMenu(hMenu)) return FALSE;
        // The menu was never attached to a window, so it is destroyed here.
        if (hMenu) ::DestroyMenu(hMenu);
        return FALSE;
    }
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
    CString strFull;
    // The first part of the string, up to its first '\n', becomes the title; the icon and
    // accelerators use the same id, and m_hAccelTable stays null when there are none.
    strFull.LoadString(nIDResource);
    AfxExtractSubString(m_strTitle, strFull, 0);
    HICON hIcon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource));
    LPCTSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                            reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), hIcon);
    m_hAccelTable = ::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource));
    // Create assigns m_strTitle from lpszWindowName, so the copy keeps the argument apart from the
    // string being overwritten.
    CString title = m_strTitle;
    return Create(lpszClass, title, dwDefaultStyle, rectDefault, pParentWnd, MAKEINTRESOURCE(nIDResource), 0,
                  pContext);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) {
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
        if (!cs.lpszClass) return FALSE;
    }
    // FWS_ADDTOTITLE always brings FWS_PREFIXTITLE, so these frames put the document name before
    // the title.
    if (cs.style & FWS_ADDTOTITLE) cs.style |= FWS_PREFIXTITLE;
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return TRUE;
}

// Frames are heap objects that end with their windows.
void CFrameWnd::PostNcDestroy() { delete this; }

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    // The CCreateContext passed to CreateEx comes back here as lpCreateParams; a null context
    // leaves the frame without a view.
    CCreateContext* pContext = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    if (!OnCreateClient(lpcs, pContext)) return -1;
    // The message pane starts at the idle prompt.
    PostMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    // Returning -1 from OnCreate makes window creation fail.
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
    // A view is made only when the context names a view class.
    if (pContext && pContext->m_pNewViewClass) return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
    CObject* pObject = pContext->m_pNewViewClass->CreateObject();
    // An object that is not a CWnd is deleted and gives null.
    if (!pObject || !pObject->IsKindOf(RUNTIME_CLASS(CWnd))) {
        delete pObject;
        return nullptr;
    }
    CWnd* pView = static_cast<CWnd*>(pObject);
    // A view that fails has destroyed (and deleted) itself, or was never made a window.
    HWND hWndBefore = nullptr;
    // The view starts with an empty rect; RecalcLayout gives it its size later.
    if (!pView->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, nID, pContext)) {
        (void)hWndBefore;
        return nullptr;
    }
    // Only the first CView made becomes active; later views leave m_pViewActive as it is.
    if (pView->IsKindOf(RUNTIME_CLASS(CView)) && !m_pViewActive) m_pViewActive = static_cast<CView*>(pView);
    return pView;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
    CView* pViewOld = m_pViewActive;
    // Setting the same view again does nothing, and no one is notified.
    if (pViewNew == pViewOld) return;
    m_pViewActive = pViewNew;
    if (bNotify) {
        // The old view hears of deactivation before the new one hears of activation.
        if (pViewOld) pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
        if (pViewNew) pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
    }
}

CDocument* CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
    CView* pView = m_pViewActive;
    if (!pView) {
        // With no active view yet, the pane AFX_IDW_PANE_FIRST found at any depth stands in if it
        // is a CView.
        CWnd* pWnd = GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE);
        if (pWnd && pWnd->IsKindOf(RUNTIME_CLASS(CView))) pView = static_cast<CView*>(pWnd);
    }
    if (bMakeVisible) {
        // Every descendant gets WM_INITIALUPDATE before the frame is shown.
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
        if (pView) SetActiveView(pView, FALSE);
        int nCmdShow = -1;
        // Only the main window uses the program's show state, and it is reset to -1 so that later
        // frames fall back to ActivateFrame's default.
        if (CWinApp* pApp = AfxGetApp(); pApp && pApp->m_pMainWnd == this) {
            nCmdShow = pApp->m_nCmdShow;
            pApp->m_nCmdShow = -1;  // the program's show state is used once
        }
        ActivateFrame(nCmdShow);
        if (pView) pView->OnActivateView(TRUE, pView, pView);
    }
    (void)pDoc;
    // The caption is brought up to date even when the frame is not shown.
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
    // For -1, an iconic frame is restored and any other frame is shown as it stands.
    if (nCmdShow == -1) nCmdShow = ::IsIconic(m_hWnd) ? SW_RESTORE : SW_SHOW;
    ::ShowWindow(m_hWnd, nCmdShow);
    ::BringWindowToTop(m_hWnd);
    RecalcLayout();
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
    // Only key messages are tried against the accelerator table, and only when one was loaded.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hAccelTable &&
        ::TranslateAccelerator(m_hWnd, m_hAccelTable, pMsg))
        return TRUE;
    return FALSE;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The active view (and its document) first, then the frame, then the application.
    if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    CWinApp* pApp = AfxGetApp();
    return pApp && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A command from the toolbar or menu clears the fly-by prompt.
    if (lParam == 0 || m_nIDTracking) m_nIDTracking = 0;
    return CWnd::OnCommand(wParam, lParam);
}

namespace {

// The text after the first '\n' of string nID (the tooltip).
CString ToolTipText(UINT nID) {
    // "Open a file\nOpen" gives "Open"; a string that will not load, or one with no second part,
    // gives an empty tip.
    CString full, tip;
    if (full.LoadString(nID) && !AfxExtractSubString(tip, full, 1)) tip.Empty();
    return tip;
}

CControlBar* BarOf(HWND hWnd) {
    // Only a permanent CWnd that is a CControlBar counts; temporary wrappers and other windows
    // give null.
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    return pWnd && pWnd->IsKindOf(RUNTIME_CLASS(CControlBar)) ? static_cast<CControlBar*>(pWnd) : nullptr;
}

}  // namespace

BOOL CFrameWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    if (pNMHDR->code == TTN_GETDISPINFOA || pNMHDR->code == TTN_GETDISPINFOW) {
        // A toolbar button's tooltip, when its bar shows tooltips.
        HWND hBar = pNMHDR->hwndFrom ? ::GetParent(pNMHDR->hwndFrom) : nullptr;
        HWND hOwnerBar = reinterpret_cast<HWND>(::GetWindowLongPtr(pNMHDR->hwndFrom, GWLP_HWNDPARENT));
        CControlBar* pBar = BarOf(hOwnerBar) ? BarOf(hOwnerBar) : BarOf(hBar);
        UINT nID = static_cast<UINT>(pNMHDR->idFrom);
        // A zero idFrom, a bar without CBRS_TOOLTIPS or no bar at all falls through to
        // CWnd::OnNotify.
        if (pBar && (pBar->GetBarStyle() & CBRS_TOOLTIPS) && nID) {
            CString tip = ToolTipText(nID);
            if (pNMHDR->code == TTN_GETDISPINFOA) {
                NMTTDISPINFOA* p = reinterpret_cast<NMTTDISPINFOA*>(pNMHDR);
                // lstrcpynA cuts the tip to the size of szText and always ends it with a
                // terminator.
                lstrcpynA(p->szText, tip, static_cast<int>(sizeof(p->szText)));
                p->lpszText = p->szText;
                p->hinst = nullptr;
            } else {
                NMTTDISPINFOW* p = reinterpret_cast<NMTTDISPINFOW*>(pNMHDR);
                ::MultiByteToWideChar(CP_ACP, 0, tip, -1, p->szText, static_cast<int>(sizeof(p->szText) / sizeof(WCHAR)));
                p->szText[sizeof(p->szText) / sizeof(WCHAR) - 1] = 0;
                p->lpszText = p->szText;
                p->hinst = nullptr;
            }
            *pResult = 0;
            // TRUE marks the tooltip request as handled, so no default text is looked up.
            return TRUE;
        }
    } else if (pNMHDR->code == TBN_HOTITEMCHANGE) {
        // The fly-by prompt of the button under the mouse, while the bar asks for it.
        CControlBar* pBar = BarOf(pNMHDR->hwndFrom);
        // Without CBRS_FLYBY the hot-item change leaves the message pane alone.
        if (pBar && (pBar->GetBarStyle() & CBRS_FLYBY)) {
            NMTBHOTITEM* p = reinterpret_cast<NMTBHOTITEM*>(pNMHDR);
            if (p->dwFlags & HICF_LEAVING) {
                m_nIDTracking = 0;
                SetMessageText(AFX_IDS_IDLEMESSAGE);
            } else if (p->idNew) {
                m_nIDTracking = static_cast<UINT>(p->idNew);
                SetMessageText(m_nIDTracking);
            }
        }
        *pResult = 0;
        // The hot-item change is reported as unhandled, with a result of 0, and does not reach
        // CWnd::OnNotify.
        return FALSE;
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}

void CFrameWnd::AddControlBar(CControlBar* pBar) {
    // Adding a bar twice is ignored, so the layout order is the order of first addition.
    if (std::find(m_listControlBars.begin(), m_listControlBars.end(), pBar) == m_listControlBars.end())
        m_listControlBars.push_back(pBar);
}

void CFrameWnd::RemoveControlBar(CControlBar* pBar) {
    // Every copy of the pointer is removed; a bar that is not listed is ignored.
    m_listControlBars.erase(std::remove(m_listControlBars.begin(), m_listControlBars.end(), pBar),
                            m_listControlBars.end());
}

// Bars are matched by their dialog control id, and the first match wins; bars without a window are
// skipped.
CControlBar* CFrameWnd::GetControlBar(UINT nID) {
    for (CControlBar* pBar : m_listControlBars)
        if (pBar->m_hWnd && static_cast<UINT>(pBar->GetDlgCtrlID()) == nID) return pBar;
    return nullptr;
}

// SW_SHOWNA shows the bar without activating it; the delay flag is ignored, and the layout is
// redone at once.
void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL) {
    if (!pBar || !pBar->m_hWnd) return;
    ::ShowWindow(pBar->m_hWnd, bShow ? SW_SHOWNA : SW_HIDE);
    RecalcLayout();
}

// With a client area of 800x600, a 28-pixel top toolbar and a 20-pixel bottom status bar, the view
// gets (0,28,800,580).
void CFrameWnd::RecalcLayout(BOOL) {
    if (!m_hWnd) return;
    CRect rc;
    ::GetClientRect(m_hWnd, &rc);
    // Bars that sit directly in the frame, top ones downwards and bottom ones upwards in the order
    // they were made; the view takes the rest.
    for (CControlBar* pBar : m_listControlBars) {
        // Hidden bars, bars without a window and bars that are not direct children of the frame
        // take no space.
        if (!pBar->m_hWnd || ::GetParent(pBar->m_hWnd) != m_hWnd || !pBar->IsVisible()) continue;
        CSize size = pBar->CalcFixedLayout(TRUE, TRUE);
        DWORD dwAlign = pBar->GetBarStyle() & CBRS_ALIGN_ANY;
        if (dwAlign & CBRS_ALIGN_BOTTOM) {
            ::MoveWindow(pBar->m_hWnd, rc.left, rc.bottom - size.cy, rc.Width(), size.cy, TRUE);
            rc.bottom -= size.cy;
        } else {
            ::MoveWindow(pBar->m_hWnd, rc.left, rc.top, rc.Width(), size.cy, TRUE);
            rc.top += size.cy;
        }
        // When the bars are taller than the client area, the view's rect shrinks to zero height
        // rather than going negative.
        if (rc.bottom < rc.top) rc.bottom = rc.top;
    }
    if (CWnd* pView = GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE)) {
        // The view is moved only when it is a direct child of the frame.
        if (::GetParent(pView->m_hWnd) == m_hWnd) pView->MoveWindow(&rc);
    }
}

// The status bar is found by its id at any depth, so any window with that id serves.
CWnd* CFrameWnd::GetMessageBar() { return GetDescendantWindow(AFX_IDW_STATUS_BAR, TRUE); }

void CFrameWnd::SetMessageText(LPCTSTR lpszText) {
    CWnd* pBar = GetMessageBar();
    if (!pBar) return;
    // A CStatusBar gets the text in pane 0; any other window with that id gets it as its window
    // text, and null is shown as empty text.
    if (pBar->IsKindOf(RUNTIME_CLASS(CStatusBar)))
        static_cast<CStatusBar*>(pBar)->SetPaneText(0, lpszText ? lpszText : "");
    else
        pBar->SetWindowText(lpszText ? lpszText : "");
}

void CFrameWnd::SetMessageText(UINT nID) {
    CString text;
    GetMessageString(nID, text);
    // The id is recorded before the text is shown, even when the string is empty.
    m_nIDLastMessage = nID;
    SetMessageText(text);
}

void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const {
    CString full;
    if (full.LoadString(nID)) {
        // Only the prompt up to the first '\n' is shown, not the tooltip after it.
        AfxExtractSubString(rMessage, full, 0);
    } else if (nID == AFX_IDS_IDLEMESSAGE) {
        // The "Ready" fallback applies only to the idle message; any other missing string gives
        // empty text.
        rMessage = "Ready";
    } else {
        rMessage.Empty();
    }
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
    // A nonzero wParam is a string id, as in the message OnCreate posts; otherwise lParam points
    // to the text itself.
    if (wParam)
        SetMessageText(static_cast<UINT>(wParam));
    else
        SetMessageText(reinterpret_cast<LPCTSTR>(lParam));
    return 0;
}

void CFrameWnd::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
    // A flag word of 0xFFFF with no menu handle means the menu has closed, so the idle prompt
    // comes back.
    if (nFlags == 0xFFFF && !hSysMenu) {
        m_nIDTracking = 0;
        SetMessageText(AFX_IDS_IDLEMESSAGE);
    } else if (nItemID && !(nFlags & (MF_SEPARATOR | MF_POPUP))) {
        m_nIDTracking = nItemID;
        SetMessageText(nItemID);
    } else {
        m_nIDTracking = 0;
        SetMessageText("");
    }
}

LRESULT CFrameWnd::OnExitMenuLoop(WPARAM, LPARAM) {
    m_nIDTracking = 0;
    SetMessageText(AFX_IDS_IDLEMESSAGE);
    // The idle prompt is restored before default processing runs.
    return Default();
}

LRESULT CFrameWnd::OnInitMenuPopup(WPARAM wParam, LPARAM lParam) {
    Default();
    // A nonzero high word of lParam marks the window's system menu, which is left as the system
    // sets it.
    if (HIWORD(lParam)) return 0;  // the system menu
    CMenu* pMenu = CMenu::FromHandle(reinterpret_cast<HMENU>(wParam));
    if (!pMenu) return 0;
    CCmdUI state;
    state.m_pMenu = pMenu;
    state.m_nIndexMax = pMenu->GetMenuItemCount();
    for (UINT i = 0; i < state.m_nIndexMax; ++i) {
        UINT nID = pMenu->GetMenuItemID(static_cast<int>(i));
        // GetMenuItemID gives 0 for separators and -1 for popups; neither has a command to update.
        if (nID == 0 || nID == static_cast<UINT>(-1)) continue;  // separators and sub-menus
        state.m_nIndex = i;
        state.m_nID = nID;
        // DoUpdate routes the item through the command handlers; with m_bAutoMenuEnable, items
        // that no handler claims are disabled.
        state.DoUpdate(this, m_bAutoMenuEnable);
    }
    return 0;
}

// Idle updates do nothing here.
LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) { return 0; }

// FALSE, given when no bar has the command's id, leaves the command to other handlers.
BOOL CFrameWnd::OnBarCheck(UINT nID) {
    CControlBar* pBar = GetControlBar(nID);
    if (!pBar) return FALSE;
    ShowControlBar(pBar, !pBar->IsVisible(), FALSE);
    return TRUE;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI) {
    CControlBar* pBar = GetControlBar(pCmdUI->m_nID);
    if (!pBar) {
        // With no bar of that id, routing goes on so that another handler may set the item's
        // state.
        pCmdUI->m_bContinueRouting = TRUE;
        return;
    }
    pCmdUI->SetCheck(pBar->IsVisible());
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    // Frames without FWS_ADDTOTITLE keep whatever caption they have.
    if (!m_hWnd || (GetStyle() & FWS_ADDTOTITLE) == 0) return;
    CDocument* pDoc = GetActiveDocument();
    // A null name, given when there is no document or bAddToTitle is FALSE, leaves the bare title.
    UpdateFrameTitleForDocument(bAddToTitle && pDoc ? pDoc->GetTitle().GetString() : nullptr);
}

void CFrameWnd::UpdateFrameTitleForDocument(LPCTSTR lpszDocName) {
    CString text;
    if (!lpszDocName) {
        text = m_strTitle;
    } else if (GetStyle() & FWS_PREFIXTITLE) {
        text = lpszDocName;
        text += " - ";
        text += m_strTitle;
    } else {
        text = m_strTitle;
        text += " - ";
        text += lpszDocName;
    }
    CString current;
    GetWindowText(current);
    // The caption is set only when it differs, so unchanged text is not set again.
    if (current != text) SetWindowText(text);
}

void CFrameWnd::OnDestroy() {
    // The bars are going; nothing may lay them out any more.
    for (CControlBar* pBar : m_listControlBars) pBar->m_pDockSite = nullptr;
    // The frame's list is cleared after each bar's m_pDockSite is cut, and the active view is
    // forgotten before the view windows go.
    m_listControlBars.clear();
    m_pViewActive = nullptr;
    CWnd::OnDestroy();
}

void CFrameWnd::OnClose() {
    CDocument* pDoc = GetActiveDocument();
    // The active document can keep the frame open through CanCloseFrame, which asks SaveModified.
    if (pDoc && !pDoc->CanCloseFrame(this)) return;
    DestroyWindow();
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    // Minimizing skips the layout, since the client area is then empty.
    if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd) {
    // Focus passes to the active view when it has a window; otherwise the frame takes it.
    if (m_pViewActive && m_pViewActive->m_hWnd)
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(pOldWnd);
}

// Min/max tracking is left to CWnd.
void CFrameWnd::OnGetMinMaxInfo(MINMAXINFO* lpMMI) { CWnd::OnGetMinMaxInfo(lpMMI); }
