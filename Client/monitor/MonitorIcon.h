// The program's icon (resource 103), for its window.
#pragma once

#include <windows.h>

// The icon in the system's big or small size; shared, never freed.
HICON MonitorIcon(bool bBig);
