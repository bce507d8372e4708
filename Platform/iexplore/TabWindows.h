// The stand-in's windows, in Internet Explorer's classes:
//   "IEFrame" ("<title> - Internet Explorer") > "Frame Tab" > "TabWindowClass" >
//   "Shell DocObject View" > "Internet Explorer_Server" (answers WM_HTML_GETOBJECT)
// A tab may sit in the frame of another process.
#pragma once

#include <windows.h>

#include "StandInBrowser.h"

void RegisterStandInClasses();
// A frame window with its (empty) "Frame Tab"; *frameTab receives that child.
HWND CreateFrameWindow(HWND* frameTab);
// A tab inside frameTab showing browser's pages; the tab is placed after the tabs already there.
TabWindows CreateTab(HWND frame, HWND frameTab, StandInBrowser* browser);
