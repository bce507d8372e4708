// Shared between the framework's own sources (not for programs).
#pragma once

#include <windows.h>

class CWinApp;
class CWnd;

namespace afxinternal {

// The application object (set by its constructor).
extern CWinApp* g_pApp;

// While a CWnd creates its window on this thread, the first window created is given to it
// (mapped and its procedure taken over) before its first message.
void HookWindowCreate(CWnd* pWnd);
// FALSE when the pending window was never created.
BOOL UnhookWindowCreate();

// The permanent handle map (all threads).
void MapWindow(HWND hWnd, CWnd* pWnd);
void UnmapWindow(HWND hWnd, CWnd* pWnd);
CWnd* LookupWindow(HWND hWnd);

// Text of string nID from the program's resources; an empty string when there is none.
bool LoadResourceString(HINSTANCE hInst, UINT nID, char* buffer, int cch);

}  // namespace afxinternal
