// ATL's message maps: a window class lists the messages it handles; whatever it leaves unhandled
// goes to the default processing of its framework base.
#pragma once

#include <windows.h>

namespace ATL {

// Interface through which a window hands each message to its class's map; BEGIN_MSG_MAP and
// END_MSG_MAP below generate the override.
class CMessageMap {
public:
    // Returns TRUE when some entry handled the message, with lResult set to that handler's result;
    // FALSE sends it on to default processing. dwMsgMapID picks which map of the class runs: 0 is
    // the main map, other values select ALT_MSG_MAP sections.
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID = 0) = 0;
};

}  // namespace ATL

// Handlers:
//   MESSAGE_HANDLER:                   LRESULT f(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
//   COMMAND_HANDLER, COMMAND_ID_HANDLER, COMMAND_RANGE_HANDLER:
//                                      LRESULT f(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled)
//   NOTIFY_HANDLER:                    LRESULT f(int idCtrl, LPNMHDR pnmh, BOOL& bHandled)
// bHandled arrives TRUE; a handler that clears it passes the message on.
#define BEGIN_MSG_MAP(theClass)                                                                       \
public:                                                                                               \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,   \
                              DWORD dwMsgMapID = 0) {                                                 \
        BOOL bHandled = TRUE;                                                                         \
        (void)hWnd;                                                                                   \
        (void)uMsg;                                                                                   \
        (void)wParam;                                                                                 \
        (void)lParam;                                                                                 \
        (void)lResult;                                                                                \
        (void)bHandled;                                                                               \
        switch (dwMsgMapID) {                                                                         \
        case 0:

// Entries are tested in the order they are written; the first matching handler that leaves
// bHandled TRUE ends the search, otherwise the following entries are still tried. bHandled is
// reset to TRUE before each call, so an earlier handler's FALSE never carries over.
#define MESSAGE_HANDLER(msg, func)                            \
    if (uMsg == (msg)) {                                      \
        bHandled = TRUE;                                      \
        lResult = func(uMsg, wParam, lParam, bHandled);       \
        if (bHandled) return TRUE;                            \
    }

// Matches only when both the control ID (low word of wParam) and the notification code (high word)
// are equal; lParam is passed on as the sending control's window.
#define COMMAND_HANDLER(id, code, func)                                                                  \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) {                      \
        bHandled = TRUE;                                                                                 \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);        \
        if (bHandled) return TRUE;                                                                       \
    }

// Matches the ID whatever the notification code.
#define COMMAND_ID_HANDLER(id, func)                                                                     \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) {                                                  \
        bHandled = TRUE;                                                                                 \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);        \
        if (bHandled) return TRUE;                                                                       \
    }

// Both bounds are inclusive: idFirst 100 and idLast 105 match IDs 100 through 105.
#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                                    \
    if (uMsg == WM_COMMAND && LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast)) {               \
        bHandled = TRUE;                                                                                 \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);        \
        if (bHandled) return TRUE;                                                                       \
    }

// The NMHDR in lParam is read only after uMsg is known to be WM_NOTIFY, because && stops at the
// first false test; wParam is passed on as the control ID.
#define NOTIFY_HANDLER(id, cd, func)                                                                     \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == static_cast<UINT_PTR>(id) &&   \
        reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd)) {                              \
        bHandled = TRUE;                                                                                 \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);           \
        if (bHandled) return TRUE;                                                                       \
    }

// Passes the message to another class's map (map 0, or msgMapID); its answer is final.
#define CHAIN_MSG_MAP(theChainClass)                                                       \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

// Runs the chained class's alternate map msgMapID instead of its map 0; a FALSE from it lets the
// following entries run.
#define CHAIN_MSG_MAP_ALT(theChainClass, msgMapID)                                                    \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID)) return TRUE;

// Starts the alternate map msgMapID of the same class.
#define ALT_MSG_MAP(msgMapID) \
    break;                    \
    case msgMapID:

// Closes the last map's case, sends unknown map IDs to default, ends the switch and the function;
// any message no entry claimed returns FALSE.
#define END_MSG_MAP() \
    break;            \
    default:          \
        break;        \
        }             \
        return FALSE; \
        }
