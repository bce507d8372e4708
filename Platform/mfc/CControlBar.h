// A control bar of a frame: toolbar, dialog bar, rebar or status bar. Its bar style (CBRS_)
// says where it sits and whether it shows tooltips and fly-by prompts; at idle time it brings
// its items' command states up to date through its frame's routing.
#pragma once

#include <windows.h>
#include "CWnd.h"

class CFrameWnd;

#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_ANY 0x0F00L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_BORDER_3D 0x0080L
#define CBRS_HIDE_INPLACE 0x0008L
#define CBRS_SIZE_DYNAMIC 0x0004L
#define CBRS_SIZE_FIXED 0x0002L
#define CBRS_FLOATING 0x0001L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_ALL 0x0040FFFFL
#define CBRS_NOALIGN 0x00000000L
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    ~CControlBar() override;

    DWORD GetBarStyle() const noexcept { return m_dwStyle; }
    void SetBarStyle(DWORD dwStyle) noexcept { m_dwStyle = dwStyle & CBRS_ALL; }
    // The bar's size in the frame's layout (bStretch: it takes the frame's whole width).
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    // Brings the bar's items up to date through pTarget's routing (idle time).
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;
    CFrameWnd* GetDockingFrame() const;
    // Whether the bar's own window is shown (it may sit inside a hidden rebar).
    BOOL IsVisible() const noexcept { return m_hWnd && (GetStyle() & WS_VISIBLE) != 0; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    DWORD m_dwStyle = 0;

protected:
    CControlBar() noexcept = default;
    // Registers the bar with its frame, keeps the CBRS_ part of dwStyle and returns the rest.
    DWORD PrepareBar(CWnd* pParentWnd, DWORD dwStyle);
    CFrameWnd* m_pDockSite = nullptr;
    friend class CFrameWnd;
};
