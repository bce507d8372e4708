// Getting from a process to its browser frame, from a window to the HTML document shown in it,
// from a document or HTML window to its browser, and from a document to one of its frames.
// Every lookup returns an HRESULT (where it has one) and sets its result to none first.
#pragma once

#include <windows.h>
#include <mshtml.h>
#include <exdisp.h>

#include <atlbase.h>

// Window classes, compared exactly on their first 63 characters.
extern const char kIEFrameClass[];         // "IEFrame"
extern const char kFrameTabClass[];        // "Frame Tab"
extern const char kTabWindowClass[];       // "TabWindowClass"
extern const char kIEServerClass[];        // "Internet Explorer_Server"

// Whether hwnd is of class pszClass and belongs to process pid (0: any). A window of another
// process matches with bFollowTabs when its tabs belong to pid: the first tab of its "Frame Tab"
// decides, else any "TabWindowClass" descendant; a window without tabs is tried again every
// 250 ms, up to 60 times.
bool MatchIEWindow(DWORD pid, const char* pszClass, HWND hwnd, bool bFollowTabs);

// The process's "IEFrame" window: up to 120 passes of an input-idle wait (5 s), a walk of the
// top-level windows and a 250 ms sleep. Null when none was found (logged).
HWND FindProcessBrowserFrame(HANDLE hProcess, DWORD pid, bool bSearchIETabs);

// The document of an "Internet Explorer_Server" window, asked for by "WM_HTML_GETOBJECT" (1 s
// at most).
HRESULT IEServerToHTMLDoc2(HWND hwnd, IHTMLDocument2** ppDoc);
// The document of the window or of its first "Internet Explorer_Server" descendant.
HRESULT GetDocumentFromWindow(HWND hwnd, IHTMLDocument2** ppDoc);
// The first "Internet Explorer_Server" window at or below hwnd, or null.
HWND FindIEServerWindow(HWND hwnd);

HRESULT GetBrowserFromWindow(IHTMLWindow2* pWindow, IUnknown** ppBrowser);
HRESULT GetBrowserFromDocument(IHTMLDocument2* pDoc, IUnknown** ppBrowser);
HRESULT GetBrowserFromWindowHandle(HWND hwnd, IUnknown** ppBrowser);
// The browser of an object that is a browser, an HTML window or a document (asked in that
// order); E_INVALIDARG for a null object or one that is none of them.
HRESULT BrowserOfObject(IUnknown* object, IUnknown** ppBrowser);

// The document of the frame that a FrameID selects (a non-empty BSTR name, VT_I4 or VT_UI4
// index; anything else E_INVALIDARG). A frame of another domain is reached through its own
// browser only when both documents have the same host name and document.domain.
HRESULT GetFrameDocumentById(IHTMLDocument2* pDoc, const VARIANT* pFrameID, IHTMLDocument2** ppFrameDoc);

// The document, or the first of its frames (depth first, by index), whose markup contains the
// text without regard to case; null when none does.
HRESULT DocumentContainsText(IHTMLDocument2* pDoc, const wchar_t* pszLowerText, IHTMLDocument2** ppFound);

// The number of frames of a document (0 when it has none or they cannot be read).
long FrameCount(IHTMLDocument2* pDoc);

// The class name of a window, at most 63 characters.
bool IsWindowOfClass(HWND hwnd, const char* pszClass);
