/*
 * Turns the result a message map produced for a handled message into the value a dialog procedure
 * must return.
 */
#include "CDialogImplBaseT.h"

namespace ATL {

INT_PTR AtlDialogResult(HWND hWnd, UINT uMsg, LRESULT lRes) noexcept {
    switch (uMsg) {
    // These return their result from the dialog procedure itself.
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return static_cast<INT_PTR>(lRes);
    default:
        ::SetWindowLongPtr(hWnd, DWLP_MSGRESULT, lRes);
        return TRUE;
    }
}

}  // namespace ATL
