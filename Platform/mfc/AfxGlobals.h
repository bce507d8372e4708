// The framework's global functions: the application and its main window, resources, message
// boxes, window classes and OLE.
#pragma once

#include <windows.h>
#include "AfxDefs.h"

class CWinApp;
class CWnd;

CWinApp* AFXAPI AfxGetApp();
CWnd* AFXAPI AfxGetMainWnd();
HINSTANCE AFXAPI AfxGetInstanceHandle();
HINSTANCE AFXAPI AfxGetResourceHandle();
void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource);
LPCTSTR AFXAPI AfxGetAppName();
void AFXAPI AfxPostQuitMessage(int nExitCode);

// A message box through the application (its title is the caption); the button pressed.
int AFXAPI AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));

// The name of a window class of the framework with these attributes, registered on first use
// (its procedure is DefWindowProc; the framework's windows take it over).
LPCTSTR AFXAPI AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr,
                                   HICON hIcon = nullptr);
// Registers lpWndClass unless a class of that name exists already in its instance.
BOOL AFXAPI AfxRegisterClass(WNDCLASS* lpWndClass);

// OLE for the calling thread (single-threaded apartment), undone when the program ends.
BOOL AFXAPI AfxOleInit();
// Lets windows hold ActiveX controls.
void AFXAPI AfxEnableControlContainer();
BOOL AFXAPI AfxControlContainerEnabled();
// Whether the user controls the program's life (FALSE when it was started for another process).
BOOL AFXAPI AfxOleGetUserCtrl();
void AFXAPI AfxOleSetUserCtrl(BOOL bUserCtrl);
// The application's lock count, held by objects served to other programs.
void AFXAPI AfxOleLockApp();
void AFXAPI AfxOleUnlockApp();
LONG AFXAPI AfxOleGetLockCount();
