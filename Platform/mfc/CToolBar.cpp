/*
 * Builds a toolbar control from a toolbar resource and its bitmap, and keeps its buttons in step
 * with command update handlers. LoadToolBar parses the resource into an image size and command
 * ids, sizes the buttons and adds the bitmap. SetButtons then replaces all buttons with one per
 * id. At idle, OnUpdateCmdUI hands each non-separator button to a CToolCmdUI, which enables and
 * checks it by command id through GetToolBarCtrl.
 */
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
        // m_pOther must be the CToolBar set by OnUpdateCmdUI, and the button is only messaged when
        // its enabled state differs.
        CToolBarCtrl& ctrl = static_cast<CToolBar*>(m_pOther)->GetToolBarCtrl();
        if (ctrl.IsButtonEnabled(static_cast<int>(m_nID)) != (bOn != FALSE)) ctrl.EnableButton(static_cast<int>(m_nID), bOn);
    }
    void SetCheck(int nCheck) override {
        CToolBarCtrl& ctrl = static_cast<CToolBar*>(m_pOther)->GetToolBarCtrl();
        ctrl.CheckButton(static_cast<int>(m_nID), nCheck != 0);
    }
    // SetText is ignored for buttons.
    void SetText(LPCTSTR) override {}
};

// A toolbar resource: the image size and the command ids (0: a separator). Two layouts exist:
// 16-bit fields (version 1, width, height, count, ids) as Microsoft's resource compiler writes
// them, and 32-bit fields without a version (width, height, count, ids) as GNU windres does.
bool ParseToolBarResource(const BYTE* p, DWORD cb, SIZE* pImage, std::vector<UINT>* pIds) {
    auto word = [p](DWORD i) { return static_cast<UINT>(reinterpret_cast<const WORD*>(p)[i]); };
    auto dword = [p](DWORD i) { return static_cast<UINT>(reinterpret_cast<const DWORD*>(p)[i]); };
    // Fields are read as arrays from the start of the data, and the size must match the count
    // exactly. Example: the 16-bit layout with 3 ids is 8 + 6 = 14 bytes; the 32-bit layout with 3
    // ids is 12 + 12 = 24 bytes.
    if (cb >= 8 && word(0) == 1 && cb == 8 + 2 * word(3)) {
        *pImage = {static_cast<LONG>(word(1)), static_cast<LONG>(word(2))};
        for (UINT i = 0; i < word(3); ++i) pIds->push_back(word(4 + i));
        return true;
    }
    if (cb >= 12 && cb == 12 + 4 * static_cast<DWORD>(dword(2))) {
        *pImage = {static_cast<LONG>(dword(0)), static_cast<LONG>(dword(1))};
        for (UINT i = 0; i < dword(2); ++i) pIds->push_back(dword(3 + i));
        return true;
    }
    return false;
}

}  // namespace

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    return CreateEx(pParentWnd, TBSTYLE_FLAT, dwStyle, CRect(0, 0, 0, 0), nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect, UINT nID) {
    if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
    DWORD dwWndStyle = PrepareBar(pParentWnd, dwStyle);
    dwWndStyle |= dwCtrlStyle | TBSTYLE_TOOLTIPS | CCS_NOPARENTALIGN | CCS_NOMOVEY | CCS_NODIVIDER | CCS_NORESIZE;
    if (!CWnd::CreateEx(0, TOOLBARCLASSNAME, nullptr, dwWndStyle, CRect(0, 0, 0, 0), pParentWnd, nID)) return FALSE;
    // Sent before any button is added, so the control reads TBBUTTON records at the right size.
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
    const BYTE* pData = hGlobal ? static_cast<const BYTE*>(::LockResource(hGlobal)) : nullptr;
    SIZE sizeImage = {0, 0};
    std::vector<UINT> ids;
    if (!pData || !ParseToolBarResource(pData, ::SizeofResource(hInst, hRsrc), &sizeImage, &ids)) return FALSE;
    // Buttons are the image size plus 7 each way: 16 by 15 images give 23 by 22 buttons.
    SetSizes(CSize(sizeImage.cx + 7, sizeImage.cy + 7), sizeImage);
    int nImages = 0;
    for (UINT id : ids)
        if (id) ++nImages;
    // The bitmap shares the toolbar's resource name or id, and one image is counted per
    // non-separator button.
    TBADDBITMAP tbab = {hInst, reinterpret_cast<UINT_PTR>(lpszResourceName)};
    if (nImages && SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(nImages), reinterpret_cast<LPARAM>(&tbab)) == -1)
        return FALSE;
    return SetButtons(ids.data(), static_cast<int>(ids.size()));
}

// Every existing button is deleted first, so a call replaces the buttons rather than appending to
// them.
BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount) {
    while (SendMessage(TB_BUTTONCOUNT) > 0) SendMessage(TB_DELETEBUTTON, 0);
    std::vector<TBBUTTON> buttons;
    int iImage = 0;
    for (int i = 0; i < nIDCount; ++i) {
        TBBUTTON b = {};
        UINT id = lpIDArray ? lpIDArray[i] : 0;
        if (id == 0) {
            b.fsStyle = BTNS_SEP;
            // For a separator, iBitmap holds its width rather than an image index.
            b.iBitmap = 6;  // separator width
        } else {
            b.idCommand = static_cast<int>(id);
            // Images are numbered over buttons only: ids 10, 0, 11 give images 0 and 1 with a
            // separator between them.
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
    // A failed lookup gives 0, the same id a separator has.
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
    // The height is the larger of the button height and the control's overall height, plus 2.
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
        // Separators carry no command; m_nID tells CToolCmdUI which button to change.
        if (b.fsStyle & BTNS_SEP) continue;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nID = static_cast<UINT>(b.idCommand);
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}
