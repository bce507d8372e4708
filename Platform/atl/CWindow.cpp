/*
 * Centres a window on a reference window and moves it without resizing: a child within its
 * parent's client area, a top-level window within its monitor's work area. The result is clamped
 * so the window stays inside that area wherever it fits.
 */
#include "CWindow.h"

namespace ATL {

// A left edge of CW_USEDEFAULT makes Create ask Windows for the default position and size.
RECT CWindow::rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

BOOL CWindow::CenterWindow(HWND hWndCenter) noexcept {
    const bool bChild = (::GetWindowLongPtr(m_hWnd, GWL_STYLE) & WS_CHILD) != 0;
    if (!hWndCenter) hWndCenter = bChild ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);

    RECT rcArea, rcCenter;
    if (bChild) {
        HWND hParent = ::GetParent(m_hWnd);
        ::GetClientRect(hParent, &rcArea);
        rcCenter = rcArea;
        if (hWndCenter && hWndCenter != hParent) {
            ::GetClientRect(hWndCenter, &rcCenter);
            ::MapWindowPoints(hWndCenter, hParent, reinterpret_cast<POINT*>(&rcCenter), 2);
        }
    } else {
        if (hWndCenter && (!::IsWindowVisible(hWndCenter) || ::IsIconic(hWndCenter))) hWndCenter = nullptr;
        MONITORINFO mi;
        mi.cbSize = sizeof mi;
        if (!::GetMonitorInfo(::MonitorFromWindow(hWndCenter ? hWndCenter : m_hWnd, MONITOR_DEFAULTTONEAREST), &mi))
            ::SystemParametersInfo(SPI_GETWORKAREA, 0, &mi.rcWork, 0);
        rcArea = mi.rcWork;
        if (hWndCenter)
            ::GetWindowRect(hWndCenter, &rcCenter);
        else
            rcCenter = rcArea;
    }

    RECT rcWnd;
    ::GetWindowRect(m_hWnd, &rcWnd);
    const int cx = rcWnd.right - rcWnd.left, cy = rcWnd.bottom - rcWnd.top;
    // For example, a 300-pixel-wide window on a centre rectangle from 100 to 900 gets x = 500 -
    // 150 = 350.
    int x = (rcCenter.left + rcCenter.right) / 2 - cx / 2;
    int y = (rcCenter.top + rcCenter.bottom) / 2 - cy / 2;
    if (x + cx > rcArea.right) x = rcArea.right - cx;
    if (x < rcArea.left) x = rcArea.left;
    if (y + cy > rcArea.bottom) y = rcArea.bottom - cy;
    if (y < rcArea.top) y = rcArea.top;
    return ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace ATL
