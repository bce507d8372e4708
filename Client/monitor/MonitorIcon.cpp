#include "MonitorIcon.h"

#include "MonitorResource.h"

HICON MonitorIcon(bool bBig) {
    return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_MONITOR), IMAGE_ICON,
                                         GetSystemMetrics(bBig ? SM_CXICON : SM_CXSMICON),
                                         GetSystemMetrics(bBig ? SM_CYICON : SM_CYSMICON), LR_SHARED));
}

bool PaintMonitorIconWhenMinimised(HWND hWnd) {
    if (!IsIconic(hWnd)) return false;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    SendMessageA(hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
    RECT rc;
    GetClientRect(hWnd, &rc);
    DrawIcon(hdc, (rc.right - rc.left - GetSystemMetrics(SM_CXICON) + 1) / 2,
             (rc.bottom - rc.top - GetSystemMetrics(SM_CYICON) + 1) / 2, MonitorIcon(true));
    EndPaint(hWnd, &ps);
    return true;
}
