/*
 * Manages a control bar's tie to its frame and its handling of messages. PrepareBar registers the
 * bar with a frame, which becomes the bar's dock site and owner. The destructor or WM_DESTROY
 * removes it again, whichever comes first. WindowProc runs idle-time updates through the owner
 * frame and forwards the controls' commands and notifications to it.
 */
#include "CControlBar.h"

#include "CFrameWnd.h"

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

CControlBar::~CControlBar() {
    // The bar is still registered only if it was never destroyed as a window, because WM_DESTROY
    // clears m_pDockSite.
    if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
}

DWORD CControlBar::PrepareBar(CWnd* pParentWnd, DWORD dwStyle) {
    // Only the CBRS_ bits are kept, and the rest is returned as the window style. For example,
    // CBRS_TOP | WS_CHILD | WS_VISIBLE keeps 0x2800 and returns WS_CHILD | WS_VISIBLE.
    m_dwStyle = dwStyle & CBRS_ALL;
    CFrameWnd* pFrame = nullptr;
    if (pParentWnd && pParentWnd->IsFrameWnd())
        pFrame = static_cast<CFrameWnd*>(pParentWnd);
    else if (pParentWnd)
        pFrame = pParentWnd->GetParentFrame();
    if (pFrame) {
        m_pDockSite = pFrame;
        pFrame->AddControlBar(this);
    }
    // Without a frame, the parent itself owns the bar and no dock site is recorded.
    SetOwner(pFrame ? static_cast<CWnd*>(pFrame) : pParentWnd);
    return dwStyle & ~static_cast<DWORD>(CBRS_ALL);
}

CFrameWnd* CControlBar::GetDockingFrame() const { return m_pDockSite; }

CSize CControlBar::CalcFixedLayout(BOOL, BOOL) {
    CRect rc;
    // The bar's present size, whatever the arguments.
    GetWindowRect(&rc);
    return rc.Size();
}

LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_IDLEUPDATECMDUI:
        // Only a shown bar is brought up to date.
        if (IsVisible()) {
            CWnd* pOwner = GetOwner();
            // An owner that is a frame is preferred, so a bar whose owner differs from its parent
            // updates through its owner. wParam carries bDisableIfNoHndler.
            CFrameWnd* pTarget = pOwner && pOwner->IsFrameWnd() ? static_cast<CFrameWnd*>(pOwner) : GetParentFrame();
            if (pTarget) OnUpdateCmdUI(pTarget, static_cast<BOOL>(wParam));
        }
        return 0;
    case WM_COMMAND:
    case WM_NOTIFY:
        // The bar's controls talk to the owner frame.
        if (CWnd* pOwner = GetOwner()) {
            // The owner's result is returned directly and the default handling is skipped. The
            // message is not sent when the bar owns itself, which avoids a loop.
            if (pOwner->m_hWnd && pOwner->m_hWnd != m_hWnd) return ::SendMessage(pOwner->m_hWnd, message, wParam, lParam);
        }
        break;
    case WM_DESTROY:
        if (m_pDockSite) {
            m_pDockSite->RemoveControlBar(this);
            m_pDockSite = nullptr;
        }
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
