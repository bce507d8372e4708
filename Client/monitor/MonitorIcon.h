// The program's icon (resource 103), for the window and the dialogs.
#pragma once

#include <windows.h>

// The icon in the system's big or small size; shared, never freed.
HICON MonitorIcon(bool bBig);
// While the window is minimised, draws the icon centred in its client area and returns true;
// otherwise does nothing and returns false (the message is not handled).
bool PaintMonitorIconWhenMinimised(HWND hWnd);
