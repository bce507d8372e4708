#include "CToolBar.h"

#include <vector>
#include "AfxGlobals.h"
#include "CCmdUI.h"
#include "CFrameWnd.h"

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

namespace {

// A button's CCmdUI: enabling and checking act on the button.
class CToolCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override {
        m_bEnableChanged = TRUE;
        CToolBarCtrl& ctrl = static_cast<CToolBar*>(m_pOther)->GetToolBarCtrl();
        if (ctrl.IsButtonEnabled(static_cast<int>(m_nID)) != (bOn != FALSE)) ctrl.EnableButton(static_cast<int>(m_nID), bOn);
    }
    void SetCheck(int nCheck) override {
        CToolBarCtrl& ctrl = static_cast<CToolBar*>(m_pOther)->GetToolBarCtrl();
        ctrl.CheckButton(static_cast<int>(m_nID), nCheck != 0);
    }
    void SetText(LPCTSTR) override {}
};

// The toolbar resource: version 1, image width and height, count, then the command ids.
struct ToolBarData {
    WORD wVersion;
    WORD wWidth;
    WORD wHeight;
    WORD wItemCount;
};

}  // namespace

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    return CreateEx(pParentWnd, TBSTYLE_FLAT, dwStyle, CRect(0, 0, 0, 0), nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect, UINT nID) {
    if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
    DWORD dwWndStyle = PrepareBar(pParentWnd, dwStyle);
    dwWndStyle |= dwCtrlStyle | TBSTYLE_TOOLTIPS | CCS_NOPARENTALIGN | CCS_NOMOVEY | CCS_NODIVIDER | CCS_NORESIZE;
    if (!CWnd::CreateEx(0, TOOLBARCLASSNAME, nullptr, dwWndStyle, CRect(0, 0, 0, 0), pParentWnd, nID)) return FALSE;
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    // Clicks, tooltips and hot-item changes go to the owner frame wherever the bar sits.
    if (CWnd* pOwner = GetOwner()) SendMessage(TB_SETPARENT, reinterpret_cast<WPARAM>(pOwner->m_hWnd));
    return TRUE;
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
    SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(sizeImage.cx, sizeImage.cy));
    SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(sizeButton.cx, sizeButton.cy));
}

BOOL CToolBar::LoadToolBar(UINT nIDResource) { return LoadToolBar(MAKEINTRESOURCE(nIDResource)); }

BOOL CToolBar::LoadToolBar(LPCTSTR lpszResourceName) {
    HINSTANCE hInst = AfxGetResourceHandle();
    HRSRC hRsrc = ::FindResource(hInst, lpszResourceName, MAKEINTRESOURCE(241));  // RT_TOOLBAR
    if (!hRsrc) return FALSE;
    HGLOBAL hGlobal = ::LoadResource(hInst, hRsrc);
    const ToolBarData* pData = hGlobal ? static_cast<const ToolBarData*>(::LockResource(hGlobal)) : nullptr;
    DWORD cbData = ::SizeofResource(hInst, hRsrc);
    if (!pData || cbData < sizeof(ToolBarData) || pData->wVersion != 1) return FALSE;
    if (cbData < sizeof(ToolBarData) + pData->wItemCount * sizeof(WORD)) return FALSE;
    const WORD* pItems = reinterpret_cast<const WORD*>(pData + 1);
    std::vector<UINT> ids(pItems, pItems + pData->wItemCount);
    SetSizes(CSize(pData->wWidth + 7, pData->wHeight + 7), CSize(pData->wWidth, pData->wHeight));
    int nImages = 0;
    for (UINT id : ids)
        if (id) ++nImages;
    TBADDBITMAP tbab = {hInst, reinterpret_cast<UINT_PTR>(lpszResourceName)};
    if (nImages && SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(nImages), reinterpret_cast<LPARAM>(&tbab)) == -1)
        return FALSE;
    return SetButtons(ids.data(), static_cast<int>(ids.size()));
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount) {
    while (SendMessage(TB_BUTTONCOUNT) > 0) SendMessage(TB_DELETEBUTTON, 0);
    std::vector<TBBUTTON> buttons;
    int iImage = 0;
    for (int i = 0; i < nIDCount; ++i) {
        TBBUTTON b = {};
        UINT id = lpIDArray ? lpIDArray[i] : 0;
        if (id == 0) {
            b.fsStyle = BTNS_SEP;
            b.iBitmap = 6;  // separator width
        } else {
            b.idCommand = static_cast<int>(id);
            b.iBitmap = iImage++;
            b.fsStyle = BTNS_BUTTON;
            b.fsState = TBSTATE_ENABLED;
        }
        buttons.push_back(b);
    }
    if (!buttons.empty() &&
        !SendMessage(TB_ADDBUTTONS, buttons.size(), reinterpret_cast<LPARAM>(buttons.data())))
        return FALSE;
    SendMessage(TB_AUTOSIZE);
    return TRUE;
}

int CToolBar::CommandToIndex(UINT nIDFind) const { return static_cast<int>(SendMessage(TB_COMMANDTOINDEX, nIDFind)); }

UINT CToolBar::GetItemID(int nIndex) const {
    TBBUTTON b = {};
    if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&b))) return 0;
    return static_cast<UINT>(b.idCommand);
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const {
    if (!SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)))
        ::SetRectEmpty(lpRect);
}

CToolBarCtrl& CToolBar::GetToolBarCtrl() const {
    m_ctrl.m_hWnd = m_hWnd;
    return m_ctrl;
}

CSize CToolBar::CalcFixedLayout(BOOL, BOOL) {
    SIZE size = {0, 0};
    SendMessage(TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    DWORD dwButtonSize = static_cast<DWORD>(SendMessage(TB_GETBUTTONSIZE));
    int cy = HIWORD(dwButtonSize);
    if (size.cy > cy) cy = size.cy;
    return CSize(size.cx, cy + 2);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
    CToolCmdUI state;
    state.m_pOther = this;
    int nCount = static_cast<int>(SendMessage(TB_BUTTONCOUNT));
    state.m_nIndexMax = static_cast<UINT>(nCount);
    for (int i = 0; i < nCount; ++i) {
        TBBUTTON b = {};
        if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b))) continue;
        if (b.fsStyle & BTNS_SEP) continue;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nID = static_cast<UINT>(b.idCommand);
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}
