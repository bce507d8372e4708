// The window's timers.
#include "CMainWnd.h"

void CMainWnd::CreateTimers() {}

LRESULT CMainWnd::OnTimer(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
