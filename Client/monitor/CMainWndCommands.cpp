// Command lines that reach the window.
#include "CMainWnd.h"

#include "MonitorLink.h"

LRESULT CMainWnd::OnSetText(UINT, WPARAM, LPARAM lParam, BOOL&) {
    CStringA line(lParam ? reinterpret_cast<const char*>(lParam) : "");
    line.MakeLower();
    line.Trim(" \t\r\n\v\f");
    if (line.Left(8) == "shutdown") {
        DestroyWindow();
        PostQuitMessage(0);
    }
    return MONITOR_ACK;
}

void CMainWnd::StartExitPipeMonitor() {}
