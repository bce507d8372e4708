/*
 * Gives the status bar's second pane a tooltip: a hit inside it asks the frame for the security
 * state and points the tooltip at that state's string resource.
 */
#include "CVLPStatusBar.h"

#include "CVLPortMessages.h"
#include "MainFrame.h"
#include "SecurityPane.h"

INT_PTR CCVLPStatusBar::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    if (!m_hWnd || !pTI) return -1;
    RECT pane = {};
    GetItemRect(1, &pane);
    if (!PtInRect(&pane, point)) return -1;
    const long state = CMainFrame::SendAppMessage(GetParentFrame(), WM_APP_GETSECURITYSTATE, 0, 0);
    pTI->hwnd = m_hWnd;
    pTI->uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    pTI->uFlags |= TTF_IDISHWND | TTF_NOTBUTTON;
    pTI->hinst = AfxGetResourceHandle();
    pTI->lpszText = MAKEINTRESOURCE(SecurityPaneFor(state).text);
    return 1;
}
