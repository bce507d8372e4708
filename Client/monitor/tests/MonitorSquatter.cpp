// A program that owns a window of the monitor's class and title without being the monitor. It
// answers WM_SETTEXT with the acknowledgement (as a deceiving window would) and ends on WM_CLOSE
// with the number of WM_SETTEXT messages it received as its exit code.
#include <windows.h>

#include "MonitorLink.h"

namespace {

UINT g_received = 0;

LRESULT CALLBACK SquatterProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_SETTEXT:
        ++g_received;
        return MONITOR_ACK;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(static_cast<int>(g_received));
        return 0;
    default:
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = SquatterProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = kMonitorWindowClass;
    if (!RegisterClassA(&wc)) return 200;
    if (!CreateWindowExA(0, kMonitorWindowClass, kMonitorWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, hInstance, nullptr))
        return 201;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    return static_cast<int>(msg.wParam);
}
