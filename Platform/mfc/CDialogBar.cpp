/*
 * Builds a control bar from a modeless dialog template. Create registers the bar with its frame,
 * creates the window from the template under the creation hook, and records the template's size.
 * The frame's layout then uses that size, and idle updates reach its controls through
 * UpdateDialogControls.
 */
#include "CDialogBar.h"

#include "AfxGlobals.h"
#include "AfxInternal.h"
#include "CFrameWnd.h"

IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

INT_PTR CALLBACK CDialogBar::DialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) {
    return Create(pParentWnd, MAKEINTRESOURCE(nIDTemplate), nStyle, nID);
}

BOOL CDialogBar::Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID) {
    // It fails without a live parent, or if this bar already has a window.
    if (!pParentWnd || !pParentWnd->m_hWnd || m_hWnd) return FALSE;
    // The non-CBRS_ part that PrepareBar returns is discarded; the window's style comes from the
    // template.
    PrepareBar(pParentWnd, nStyle);
    afxinternal::HookWindowCreate(this);
    HWND hWnd = ::CreateDialogParam(AfxGetResourceHandle(), lpszTemplateName, pParentWnd->m_hWnd, DialogProc, 0);
    afxinternal::UnhookWindowCreate();
    if (!hWnd) return FALSE;
    SetDlgCtrlID(static_cast<int>(nID));
    CRect rc;
    GetWindowRect(&rc);
    // The size at creation becomes the bar's fixed size in every later layout.
    m_sizeDefault = rc.Size();
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL, BOOL) { return m_sizeDefault; }

void CDialogBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
    UpdateDialogControls(pTarget, bDisableIfNoHndler);
}
