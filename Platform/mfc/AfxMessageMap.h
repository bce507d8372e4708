// Message maps: a class lists the window messages, commands, update handlers and notifications
// it handles; each entry holds a small call that unpacks the message for the member function it
// names, so a handler's signature is checked by the compiler.
//
// Handlers are named with their class, as in ON_COMMAND(ID_X, &CMyView::OnX); the ON_WM_xxx()
// entries take the conventional member name (OnCreate, OnSize, ...) of the class being mapped.
#pragma once

#include <windows.h>

class CCmdTarget;
class CCmdUI;
class CWnd;

// Calls one handler: (target, wParam, lParam) -> result. For commands the result says whether
// the command was handled (ON_COMMAND_EX handlers may decline).
typedef LRESULT (*AFX_PMSG)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;                    // WM_COMMAND for commands and update handlers, WM_NOTIFY, a message
    UINT nCode;                       // CN_COMMAND, CN_UPDATE_COMMAND_UI or a notification code
    UINT nID;                         // first command or control id
    UINT nLastID;                     // last command or control id
    const UINT* pnRegisteredMessage;  // ON_REGISTERED_MESSAGE: where the message's id is kept
    AFX_PMSG pfn;                     // null ends the map
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// What OnCmdMsg reports when asked only whether a handler exists.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
    AFX_PMSG pfn;
};

// The nCode of OnCmdMsg.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)

// Framework messages.
#define WM_SETMESSAGESTRING 0x0362     // wParam: string id, or lParam: the text (wParam 0)
#define WM_IDLEUPDATECMDUI 0x0363      // wParam: disable commands without a handler
#define WM_INITIALUPDATE 0x0364        // the view's first update after its frame is made

CWnd* AfxWndFromHandle(HWND hWnd);

namespace AfxThunk {

template <class F>
struct Traits;
template <class C, class R, class... A>
struct Traits<R (C::*)(A...)> {
    typedef C Class;
};
template <auto pmf>
inline typename Traits<decltype(pmf)>::Class* Self(CCmdTarget* p) {
    return static_cast<typename Traits<decltype(pmf)>::Class*>(p);
}

template <auto pmf>
LRESULT Command(CCmdTarget* p, WPARAM, LPARAM) {
    (Self<pmf>(p)->*pmf)();
    return TRUE;
}
template <auto pmf>
LRESULT CommandEx(CCmdTarget* p, WPARAM w, LPARAM) {
    return (Self<pmf>(p)->*pmf)(static_cast<UINT>(w)) ? TRUE : FALSE;
}
template <auto pmf>
LRESULT CommandRange(CCmdTarget* p, WPARAM w, LPARAM) {
    (Self<pmf>(p)->*pmf)(static_cast<UINT>(w));
    return TRUE;
}
template <auto pmf>
LRESULT UpdateUI(CCmdTarget* p, WPARAM, LPARAM l) {
    (Self<pmf>(p)->*pmf)(reinterpret_cast<CCmdUI*>(l));
    return TRUE;
}
template <auto pmf>
LRESULT Message(CCmdTarget* p, WPARAM w, LPARAM l) {
    return (Self<pmf>(p)->*pmf)(w, l);
}
template <auto pmf>
LRESULT Notify(CCmdTarget* p, WPARAM w, LPARAM l) {
    (Self<pmf>(p)->*pmf)(reinterpret_cast<NMHDR*>(l), reinterpret_cast<LRESULT*>(w));
    return TRUE;
}
template <auto pmf>
LRESULT Void(CCmdTarget* p, WPARAM, LPARAM) {
    (Self<pmf>(p)->*pmf)();
    return 0;
}
template <auto pmf>
LRESULT Create(CCmdTarget* p, WPARAM, LPARAM l) {
    return (Self<pmf>(p)->*pmf)(reinterpret_cast<LPCREATESTRUCT>(l));
}
template <auto pmf>
LRESULT Size(CCmdTarget* p, WPARAM w, LPARAM l) {
    (Self<pmf>(p)->*pmf)(static_cast<UINT>(w), static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
    return 0;
}
template <auto pmf>
LRESULT GetMinMaxInfo(CCmdTarget* p, WPARAM, LPARAM l) {
    (Self<pmf>(p)->*pmf)(reinterpret_cast<MINMAXINFO*>(l));
    return 0;
}
template <auto pmf>
LRESULT Timer(CCmdTarget* p, WPARAM w, LPARAM) {
    (Self<pmf>(p)->*pmf)(static_cast<UINT_PTR>(w));
    return 0;
}
template <auto pmf>
LRESULT SysCommand(CCmdTarget* p, WPARAM w, LPARAM l) {
    (Self<pmf>(p)->*pmf)(static_cast<UINT>(w), l);
    return 0;
}
template <auto pmf>
LRESULT SetFocus(CCmdTarget* p, WPARAM w, LPARAM) {
    (Self<pmf>(p)->*pmf)(AfxWndFromHandle(reinterpret_cast<HWND>(w)));
    return 0;
}
template <auto pmf>
LRESULT ShowWindow(CCmdTarget* p, WPARAM w, LPARAM l) {
    (Self<pmf>(p)->*pmf)(static_cast<BOOL>(w), static_cast<UINT>(l));
    return 0;
}
template <auto pmf>
LRESULT MenuSelect(CCmdTarget* p, WPARAM w, LPARAM l) {
    (Self<pmf>(p)->*pmf)(LOWORD(w), HIWORD(w), reinterpret_cast<HMENU>(l));
    return 0;
}

}  // namespace AfxThunk

#define afx_msg

#define DECLARE_MESSAGE_MAP()                          \
protected:                                             \
    static const AFX_MSGMAP* GetThisMessageMap();      \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                \
        using ThisClass [[maybe_unused]] = theClass;                                                 \
        typedef baseClass TheBaseClass;                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                  \
    {0, 0, 0, 0, nullptr, nullptr}                                                         \
    }                                                                                      \
    ;                                                                                      \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, _messageEntries}; \
    return &messageMap;                                                                    \
    }

#define AFX_MSG_ENTRY(msg, code, id, lastId, preg, thunk) \
    {static_cast<UINT>(msg), static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(lastId), preg, thunk},

// Commands: void f(); ON_COMMAND_EX: BOOL f(UINT nID) (FALSE passes the command on);
// ON_COMMAND_RANGE: void f(UINT nID).
#define ON_COMMAND(id, memberFxn) AFX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, id, nullptr, &AfxThunk::Command<memberFxn>)
#define ON_COMMAND_EX(id, memberFxn) \
    AFX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, id, nullptr, &AfxThunk::CommandEx<memberFxn>)
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
    AFX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, idLast, nullptr, &AfxThunk::CommandRange<memberFxn>)
// Update handlers: void f(CCmdUI* pCmdUI).
#define ON_UPDATE_COMMAND_UI(id, memberFxn) \
    AFX_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id, nullptr, &AfxThunk::UpdateUI<memberFxn>)
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn) \
    AFX_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, idLast, nullptr, &AfxThunk::UpdateUI<memberFxn>)
// Notifications: void f(NMHDR* pNMHDR, LRESULT* pResult).
#define ON_NOTIFY(code, id, memberFxn) AFX_MSG_ENTRY(WM_NOTIFY, code, id, id, nullptr, &AfxThunk::Notify<memberFxn>)
// Any message: LRESULT f(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) AFX_MSG_ENTRY(message, 0, 0, 0, nullptr, &AfxThunk::Message<memberFxn>)
// A registered message whose id is kept in the UINT variable nMessageVariable (read at each
// message, so it may be registered after the map is made; while it is 0 it matches nothing).
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
    AFX_MSG_ENTRY(0, 0, 0, 0, &(nMessageVariable), &AfxThunk::Message<memberFxn>)

// Window messages with their conventional handlers.
#define ON_WM_CREATE() AFX_MSG_ENTRY(WM_CREATE, 0, 0, 0, nullptr, &AfxThunk::Create<&ThisClass::OnCreate>)
#define ON_WM_DESTROY() AFX_MSG_ENTRY(WM_DESTROY, 0, 0, 0, nullptr, &AfxThunk::Void<&ThisClass::OnDestroy>)
#define ON_WM_CLOSE() AFX_MSG_ENTRY(WM_CLOSE, 0, 0, 0, nullptr, &AfxThunk::Void<&ThisClass::OnClose>)
#define ON_WM_PAINT() AFX_MSG_ENTRY(WM_PAINT, 0, 0, 0, nullptr, &AfxThunk::Void<&ThisClass::OnPaint>)
#define ON_WM_SIZE() AFX_MSG_ENTRY(WM_SIZE, 0, 0, 0, nullptr, &AfxThunk::Size<&ThisClass::OnSize>)
#define ON_WM_GETMINMAXINFO() \
    AFX_MSG_ENTRY(WM_GETMINMAXINFO, 0, 0, 0, nullptr, &AfxThunk::GetMinMaxInfo<&ThisClass::OnGetMinMaxInfo>)
#define ON_WM_TIMER() AFX_MSG_ENTRY(WM_TIMER, 0, 0, 0, nullptr, &AfxThunk::Timer<&ThisClass::OnTimer>)
#define ON_WM_SYSCOMMAND() \
    AFX_MSG_ENTRY(WM_SYSCOMMAND, 0, 0, 0, nullptr, &AfxThunk::SysCommand<&ThisClass::OnSysCommand>)
#define ON_WM_SETFOCUS() AFX_MSG_ENTRY(WM_SETFOCUS, 0, 0, 0, nullptr, &AfxThunk::SetFocus<&ThisClass::OnSetFocus>)
#define ON_WM_SHOWWINDOW() \
    AFX_MSG_ENTRY(WM_SHOWWINDOW, 0, 0, 0, nullptr, &AfxThunk::ShowWindow<&ThisClass::OnShowWindow>)
#define ON_WM_MENUSELECT() \
    AFX_MSG_ENTRY(WM_MENUSELECT, 0, 0, 0, nullptr, &AfxThunk::MenuSelect<&ThisClass::OnMenuSelect>)
