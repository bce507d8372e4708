#include "MonitorErrorBox.h"

#include "MonitorLink.h"

void MonitorErrorBox(const char* pszText, HWND hWndOwner) {
    // The boxes share the window's title as their caption.
    MessageBoxA(hWndOwner, pszText, kMonitorWindowTitle, MB_OK | MB_ICONERROR);
}
