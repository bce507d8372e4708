// The monitor's error box: error icon, OK, caption "Corvanelink Export Monitor", no owner unless
// one is given (a dialog's own refusals).
#pragma once

#include <windows.h>

void MonitorErrorBox(const char* pszText, HWND hWndOwner = nullptr);
