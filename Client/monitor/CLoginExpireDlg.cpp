#include "CLoginExpireDlg.h"

#include "MonitorIcon.h"

LRESULT CLoginExpireDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    if (m_phwndPublished) *m_phwndPublished = m_hWnd;
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(MonitorIcon(true)));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(MonitorIcon(false)));
    return TRUE;
}

LRESULT CLoginExpireDlg::OnPaint(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = PaintMonitorIconWhenMinimised(m_hWnd) ? TRUE : FALSE;
    return 0;
}

LRESULT CLoginExpireDlg::OnQueryDragIcon(UINT, WPARAM, LPARAM, BOOL&) {
    return reinterpret_cast<LRESULT>(MonitorIcon(true));
}
