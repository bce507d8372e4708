// The window messages by which the view and the status bar talk to the frame, and the
// registered message by which another process asks for the browser object.
#pragma once

#include <windows.h>

// wParam: the security state (the browser's secure-lock-icon value); result 0.
#define WM_APP_SETSECURITYSTATE (WM_APP)
// lParam: the 8-bit, NUL-terminated address to show; result 0.
#define WM_APP_SETADDRESSTEXT (WM_APP + 1)
// Result: the security state.
#define WM_APP_GETSECURITYSTATE (WM_APP + 2)

// The id of "WM_HTML_GETOBJECT", 0 until the program registers it at the end of its start-up
// (the frame's and the view's message maps read it at each message).
extern UINT g_uHtmlGetObjectMessage;
