/*
 * Wraps a rebar control as a control bar. Create makes the rebar window. Each AddBar fills band
 * info and passes it to AddBand, which reparents the bar, sizes the band from it and has the frame
 * relayout. CalcFixedLayout keeps band visibility equal to the child windows' visibility and
 * reports the bar's size.
 */
#include "CReBar.h"

#include "CFrameWnd.h"

IMPLEMENT_DYNAMIC(CReBar, CControlBar)

BOOL CReBar::Create(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID) {
    if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
    DWORD dwWndStyle = PrepareBar(pParentWnd, dwStyle);
    // With these styles the rebar neither moves to its parent's edge nor sizes itself, and draws
    // no divider.
    dwWndStyle |= dwCtrlStyle | CCS_NOPARENTALIGN | CCS_NODIVIDER | CCS_NORESIZE;
    if (!CWnd::CreateEx(0, REBARCLASSNAME, nullptr, dwWndStyle, CRect(0, 0, 0, 0), pParentWnd, nID)) return FALSE;
    REBARINFO rbi = {};
    rbi.cbSize = sizeof(rbi);
    SendMessage(RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&rbi));
    return TRUE;
}

BOOL CReBar::AddBar(CWnd* pBar, LPCTSTR pszText, CBitmap* pbmp, DWORD dwStyle) {
    // A band bitmap is refused outright rather than ignored.
    if (pbmp) return FALSE;
    REBARBANDINFO rbbi = {};
    rbbi.cbSize = sizeof(rbbi);
    rbbi.fMask = RBBIM_STYLE;
    rbbi.fStyle = dwStyle;
    if (pszText) {
        rbbi.fMask |= RBBIM_TEXT;
        rbbi.lpText = const_cast<LPTSTR>(pszText);
    }
    return AddBand(pBar, &rbbi);
}

BOOL CReBar::AddBar(CWnd* pBar, COLORREF clrFore, COLORREF clrBack, LPCTSTR pszText, DWORD dwStyle) {
    REBARBANDINFO rbbi = {};
    rbbi.cbSize = sizeof(rbbi);
    rbbi.fMask = RBBIM_STYLE | RBBIM_COLORS;
    rbbi.fStyle = dwStyle;
    rbbi.clrFore = clrFore;
    rbbi.clrBack = clrBack;
    if (pszText) {
        rbbi.fMask |= RBBIM_TEXT;
        rbbi.lpText = const_cast<LPTSTR>(pszText);
    }
    return AddBand(pBar, &rbbi);
}

BOOL CReBar::AddBand(CWnd* pBar, REBARBANDINFO* prbbi) {
    if (!m_hWnd || !pBar || !pBar->m_hWnd) return FALSE;
    ::SetParent(pBar->m_hWnd, m_hWnd);
    CSize size;
    if (pBar->IsKindOf(RUNTIME_CLASS(CControlBar))) {
        // A control bar reports its own horizontal, unstretched size; any other window uses its
        // current window size.
        size = static_cast<CControlBar*>(pBar)->CalcFixedLayout(FALSE, TRUE);
    } else {
        CRect rc;
        pBar->GetWindowRect(&rc);
        size = rc.Size();
    }
    prbbi->fMask |= RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_ID | RBBIM_SIZE;
    prbbi->hwndChild = pBar->m_hWnd;
    // The band's minimum and width both come from that size, so the band cannot be shrunk below
    // its bar.
    prbbi->cxMinChild = static_cast<UINT>(size.cx);
    prbbi->cyMinChild = static_cast<UINT>(size.cy);
    prbbi->cx = static_cast<UINT>(size.cx);
    prbbi->wID = static_cast<UINT>(pBar->GetDlgCtrlID());
    // Index -1 appends the band after all existing ones.
    if (!SendMessage(RB_INSERTBAND, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(prbbi))) return FALSE;
    if (CFrameWnd* pFrame = GetDockingFrame()) pFrame->RecalcLayout();
    return TRUE;
}

CReBarCtrl& CReBar::GetReBarCtrl() const {
    // The wrapper only mirrors the handle and is refreshed on each call, hence mutable.
    m_ctrl.m_hWnd = m_hWnd;
    return m_ctrl;
}

CSize CReBar::CalcFixedLayout(BOOL, BOOL) {
    // A band shows while its bar's window does.
    UINT nBands = static_cast<UINT>(SendMessage(RB_GETBANDCOUNT));
    for (UINT i = 0; i < nBands; ++i) {
        REBARBANDINFO rbbi = {};
        rbbi.cbSize = sizeof(rbbi);
        rbbi.fMask = RBBIM_CHILD | RBBIM_STYLE;
        if (!SendMessage(RB_GETBANDINFO, i, reinterpret_cast<LPARAM>(&rbbi)) || !rbbi.hwndChild) continue;
        BOOL bChildShown = (::GetWindowLongPtr(rbbi.hwndChild, GWL_STYLE) & WS_VISIBLE) != 0;
        BOOL bBandShown = (rbbi.fStyle & RBBS_HIDDEN) == 0;
        // The band is shown or hidden whenever its child window's visibility disagrees with it.
        if (bChildShown != bBandShown) SendMessage(RB_SHOWBAND, i, bChildShown);
    }
    CRect rc;
    GetWindowRect(&rc);
    // Width is the rebar's current width, and height is the rebar's reported bar height.
    return CSize(rc.Width(), static_cast<int>(SendMessage(RB_GETBARHEIGHT)));
}

void CReBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}
