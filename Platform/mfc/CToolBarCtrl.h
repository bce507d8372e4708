// The common toolbar control's messages on a toolbar window (a view of the handle).
#pragma once

#include <commctrl.h>
#include "CWnd.h"

// Each method sends one toolbar message to this window's handle; buttons are named by command id,
// except in GetButton and GetItemRect, which take a zero-based index.
class CToolBarCtrl : public CWnd {
public:
    BOOL IsButtonEnabled(int nID) const noexcept { return static_cast<BOOL>(SendMessage(TB_ISBUTTONENABLED, nID)); }
    BOOL IsButtonChecked(int nID) const noexcept { return static_cast<BOOL>(SendMessage(TB_ISBUTTONCHECKED, nID)); }
    // The new enabled state goes in the low word of lParam, and the high word is zero.
    BOOL EnableButton(int nID, BOOL bEnable = TRUE) noexcept {
        return static_cast<BOOL>(SendMessage(TB_ENABLEBUTTON, nID, MAKELPARAM(bEnable, 0)));
    }
    // The checked state is packed the same way as in EnableButton.
    BOOL CheckButton(int nID, BOOL bCheck = TRUE) noexcept {
        return static_cast<BOOL>(SendMessage(TB_CHECKBUTTON, nID, MAKELPARAM(bCheck, 0)));
    }
    int GetButtonCount() const noexcept { return static_cast<int>(SendMessage(TB_BUTTONCOUNT)); }
    BOOL GetButton(int nIndex, LPTBBUTTON lpButton) const noexcept {
        return static_cast<BOOL>(SendMessage(TB_GETBUTTON, nIndex, reinterpret_cast<LPARAM>(lpButton)));
    }
    BOOL GetItemRect(int nIndex, LPRECT lpRect) const noexcept {
        return static_cast<BOOL>(SendMessage(TB_GETITEMRECT, nIndex, reinterpret_cast<LPARAM>(lpRect)));
    }
    HWND GetToolTips() const noexcept { return reinterpret_cast<HWND>(SendMessage(TB_GETTOOLTIPS)); }
};
