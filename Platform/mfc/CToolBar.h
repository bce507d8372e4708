// A toolbar of command buttons from a toolbar resource (RT_TOOLBAR with the bitmap of the same
// id). Button clicks go to the owner frame as commands; at idle time each button is enabled by
// its command's update handler, or disabled when the command has no handler. With CBRS_TOOLTIPS
// a button's tooltip is the part of its command string after '\n'; with CBRS_FLYBY the part
// before it shows in the frame's message pane while the mouse is over the button.
#pragma once

#include "CControlBar.h"
#include "CToolBarCtrl.h"
#include "afxres.h"

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar() noexcept = default;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                  DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                  UINT nID = AFX_IDW_TOOLBAR);
    // Buttons and images of toolbar resource nIDResource; separators are id 0.
    BOOL LoadToolBar(UINT nIDResource);
    BOOL LoadToolBar(LPCTSTR lpszResourceName);
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
    void SetSizes(SIZE sizeButton, SIZE sizeImage);

    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    CToolBarCtrl& GetToolBarCtrl() const;

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

private:
    mutable CToolBarCtrl m_ctrl;
};
