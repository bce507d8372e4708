#include "CLoginExpireDlg.h"

namespace {

HICON MonitorIcon(bool big) {
    const int size = big ? GetSystemMetrics(SM_CXICON) : GetSystemMetrics(SM_CXSMICON);
    return static_cast<HICON>(LoadImageA(_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEA(IDI_MONITOR_ICON),
                                         IMAGE_ICON, size, size, LR_SHARED));
}

}  // namespace

LRESULT CLoginExpireDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    if (m_phwndPublished) *m_phwndPublished = m_hWnd;
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(MonitorIcon(true)));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(MonitorIcon(false)));
    return TRUE;
}

LRESULT CLoginExpireDlg::OnPaint(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    if (!IsIconic()) {
        bHandled = FALSE;
        return 0;
    }
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(&client);
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, MonitorIcon(true));
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

LRESULT CLoginExpireDlg::OnQueryDragIcon(UINT, WPARAM, LPARAM, BOOL&) {
    return reinterpret_cast<LRESULT>(MonitorIcon(true));
}
