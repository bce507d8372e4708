/*
 * Keeps one Pane record per indicator in m_panes (id, style, text width, text) and mirrors it into
 * the status-bar control. SetIndicators builds the panes from string resources, and UpdateParts
 * turns their widths into the control's part edges. ShowPaneText sends one pane's text, and
 * WindowProc reruns UpdateParts on each WM_SIZE. At idle, OnUpdateCmdUI walks the non-separator
 * panes with a CStatusCmdUI that edits pane style and text through the bar. Most index-taking
 * methods check the index and do nothing or give zero or empty values when it is out of range.
 */
#include "CStatusBar.h"

#include "AfxGlobals.h"
#include "CCmdUI.h"
#include "CFrameWnd.h"

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

namespace {

// An indicator pane's CCmdUI: Enable shows or blanks the pane's text, SetText changes it.
class CStatusCmdUI : public CCmdUI {
public:
    explicit CStatusCmdUI(CStatusBar* pBar) : m_pBar(pBar) {}
    void Enable(BOOL bOn) override {
        m_bEnableChanged = TRUE;
        UINT nStyle = m_pBar->GetPaneStyle(static_cast<int>(m_nIndex));
        // The pane is found by m_nIndex. Example: bOn FALSE turns SBPS_NORMAL into SBPS_DISABLED,
        // and SetPaneStyle redraws the pane blank; an unchanged style sends nothing.
        UINT nNew = bOn ? (nStyle & ~static_cast<UINT>(SBPS_DISABLED)) : (nStyle | SBPS_DISABLED);
        if (nNew != nStyle) m_pBar->SetPaneStyle(static_cast<int>(m_nIndex), nNew);
    }
    void SetCheck(int nCheck) override {
        UINT nStyle = m_pBar->GetPaneStyle(static_cast<int>(m_nIndex));
        // A checked indicator is drawn with the popout border; unchecking clears that bit.
        UINT nNew = nCheck ? (nStyle | SBPS_POPOUT) : (nStyle & ~static_cast<UINT>(SBPS_POPOUT));
        if (nNew != nStyle) m_pBar->SetPaneStyle(static_cast<int>(m_nIndex), nNew);
    }
    void SetText(LPCTSTR lpszText) override { m_pBar->SetPaneText(static_cast<int>(m_nIndex), lpszText); }

private:
    CStatusBar* m_pBar;
};

}  // namespace

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) { return CreateEx(pParentWnd, 0, dwStyle, nID); }

BOOL CStatusBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID) {
    if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
    DWORD dwWndStyle = PrepareBar(pParentWnd, dwStyle);
    // The control keeps its own height; the frame places it.
    dwWndStyle |= dwCtrlStyle | CCS_NOPARENTALIGN | CCS_NOMOVEY | CCS_NODIVIDER | CCS_NORESIZE;
    if (!CWnd::CreateEx(0, STATUSCLASSNAME, nullptr, dwWndStyle, CRect(0, 0, 0, 0), pParentWnd, nID)) return FALSE;
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
    // Fails without a window or with a count outside 1 to 255; old panes are dropped before the
    // new ones are built.
    if (!m_hWnd || nIDCount < 1 || nIDCount > 255) return FALSE;
    m_panes.clear();
    HDC hDC = ::GetDC(m_hWnd);
    HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    // The control's font is selected so the measured widths match the text it draws.
    HGDIOBJ hOld = hDC && hFont ? ::SelectObject(hDC, hFont) : nullptr;
    BOOL bOK = TRUE;
    for (int i = 0; i < nIDCount; ++i) {
        // A null lpIDArray makes every pane a separator.
        Pane pane = {lpIDArray ? lpIDArray[i] : ID_SEPARATOR, SBPS_NORMAL, 0, CString()};
        if (pane.nID != ID_SEPARATOR) {
            // A missing string makes the result FALSE but still adds the pane, with empty text and
            // zero width.
            if (!pane.strText.LoadString(pane.nID)) bOK = FALSE;
            SIZE size = {0, 0};
            if (hDC) ::GetTextExtentPoint32(hDC, pane.strText, pane.strText.GetLength(), &size);
            pane.cxText = size.cx;
        } else {
            // Separators have no border and take whatever width UpdateParts leaves over.
            pane.nStyle = SBPS_NOBORDERS | SBPS_STRETCH;
        }
        m_panes.push_back(pane);
    }
    if (hOld) ::SelectObject(hDC, hOld);
    if (hDC) ::ReleaseDC(m_hWnd, hDC);
    UpdateParts();
    for (int i = 0; i < static_cast<int>(m_panes.size()); ++i) ShowPaneText(i);
    return bOK;
}

void CStatusBar::UpdateParts() {
    if (!m_hWnd || m_panes.empty()) return;
    CRect rc;
    GetClientRect(&rc);
    int borders[3] = {0, 0, 0};
    SendMessage(SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    // Each fixed pane is its text width plus this padding. Example: client width 400 and border
    // spacing 2 give kPad 12. A separator and indicators 30 and 40 wide then give cxFixed 94,
    // parts 306, 42 and 52, and edges 306, 348, -1.
    const int kPad = 2 * borders[2] + 8;
    int cxFixed = 0;
    for (const Pane& pane : m_panes)
        if (!(pane.nStyle & SBPS_STRETCH)) cxFixed += pane.cxText + kPad;
    std::vector<int> rights(m_panes.size());
    int x = 0;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        const Pane& pane = m_panes[i];
        int cx = (pane.nStyle & SBPS_STRETCH) ? rc.Width() - cxFixed : pane.cxText + kPad;
        // When the fixed panes outgrow the window, the stretch part shrinks to zero instead of
        // going negative.
        if (cx < 0) cx = 0;
        x += cx;
        // The last edge is -1, so the final part runs to the control's right border.
        rights[i] = (i + 1 == m_panes.size()) ? -1 : x;
    }
    SendMessage(SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
}

void CStatusBar::ShowPaneText(int nIndex) {
    const Pane& pane = m_panes[static_cast<size_t>(nIndex)];
    // Only the bits the control knows go into wParam with the index; SBPS_DISABLED and
    // SBPS_STRETCH stay out. A disabled pane shows an empty string while its stored text is kept.
    UINT nType = pane.nStyle & (SBT_NOBORDERS | SBT_POPOUT | SBT_OWNERDRAW);
    LPCTSTR text = (pane.nStyle & SBPS_DISABLED) ? "" : pane.strText.GetString();
    SendMessage(SB_SETTEXT, static_cast<WPARAM>(nIndex) | nType, reinterpret_cast<LPARAM>(text));
}

int CStatusBar::CommandToIndex(UINT nIDFind) const {
    // The first pane with that id wins; -1 when none has it.
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].nID == nIDFind) return static_cast<int>(i);
    return -1;
}

UINT CStatusBar::GetItemID(int nIndex) const {
    return nIndex >= 0 && static_cast<size_t>(nIndex) < m_panes.size() ? m_panes[static_cast<size_t>(nIndex)].nID : 0;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const {
    // If the control fails, the rectangle is emptied.
    if (!SendMessage(SB_GETRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect))) ::SetRectEmpty(lpRect);
}

CString CStatusBar::GetPaneText(int nIndex) const {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_panes.size()) return CString();
    return m_panes[static_cast<size_t>(nIndex)].strText;
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate) {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_panes.size()) return FALSE;
    Pane& pane = m_panes[static_cast<size_t>(nIndex)];
    CString text(lpszNewText ? lpszNewText : "");
    // Null text counts as empty, and identical text returns TRUE without redrawing; with bUpdate
    // FALSE the text is only stored.
    if (pane.strText == text) return TRUE;
    pane.strText = text;
    if (bUpdate) ShowPaneText(nIndex);
    return TRUE;
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_panes.size()) {
        nID = 0;
        nStyle = 0;
        cxWidth = 0;
        return;
    }
    const Pane& pane = m_panes[static_cast<size_t>(nIndex)];
    nID = pane.nID;
    nStyle = pane.nStyle;
    cxWidth = pane.cxText;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth) {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_panes.size()) return;
    Pane& pane = m_panes[static_cast<size_t>(nIndex)];
    pane.nID = nID;
    pane.nStyle = nStyle;
    pane.cxText = cxWidth;
    // The width or stretch style may have changed, so the parts are rebuilt before the pane is
    // redrawn.
    UpdateParts();
    ShowPaneText(nIndex);
}

UINT CStatusBar::GetPaneStyle(int nIndex) const {
    return nIndex >= 0 && static_cast<size_t>(nIndex) < m_panes.size() ? m_panes[static_cast<size_t>(nIndex)].nStyle : 0;
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle) {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_panes.size()) return;
    m_panes[static_cast<size_t>(nIndex)].nStyle = nStyle;
    ShowPaneText(nIndex);
}

CStatusBarCtrl& CStatusBar::GetStatusBarCtrl() const {
    // m_ctrl is a handle view refreshed on every call, which is why it is mutable and the method
    // can be const.
    m_ctrl.m_hWnd = m_hWnd;
    return m_ctrl;
}

CSize CStatusBar::CalcFixedLayout(BOOL, BOOL) {
    // The height the control asks for with its font: text height plus borders.
    HDC hDC = ::GetDC(m_hWnd);
    HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    HGDIOBJ hOld = hDC && hFont ? ::SelectObject(hDC, hFont) : nullptr;
    TEXTMETRIC tm = {};
    if (hDC) ::GetTextMetrics(hDC, &tm);
    if (hOld) ::SelectObject(hDC, hOld);
    if (hDC) ::ReleaseDC(m_hWnd, hDC);
    int borders[3] = {0, 0, 0};
    SendMessage(SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    // Example: text height 16 and vertical border 2 give 24, while a 16-pixel small icon gives 22,
    // so the bar asks for 24.
    int cy = tm.tmHeight + 2 * borders[1] + 4;
    int cyIcon = ::GetSystemMetrics(SM_CYSMICON) + 2 * borders[1] + 2;
    return CSize(32767, cy > cyIcon ? cy : cyIcon);
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
    CStatusCmdUI state(this);
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(m_panes.size());
    for (size_t i = 0; i < m_panes.size(); ++i) {
        // Separators carry no command and are skipped; m_nIndex tells CStatusCmdUI which pane to
        // change.
        if (m_panes[i].nID == ID_SEPARATOR) continue;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nID = m_panes[i].nID;
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

LRESULT CStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT lResult = CControlBar::WindowProc(message, wParam, lParam);
    // The stretch pane depends on the client width, so the parts are rebuilt after the base class
    // has handled the resize.
    if (message == WM_SIZE) UpdateParts();
    return lResult;
}
