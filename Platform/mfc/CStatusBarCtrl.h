// The common status-bar control's messages on a status-bar window (a view of the handle).
#pragma once

#include <commctrl.h>
#include "CWnd.h"

// Each method sends one status-bar message to this window's handle; panes are zero-based indexes.
class CStatusBarCtrl : public CWnd {
public:
    BOOL SetIcon(int nPane, HICON hIcon) noexcept {
        return static_cast<BOOL>(SendMessage(SB_SETICON, nPane, reinterpret_cast<LPARAM>(hIcon)));
    }
    HICON GetIcon(int nPane) const noexcept { return reinterpret_cast<HICON>(SendMessage(SB_GETICON, nPane)); }
    // The drawing type is OR'd with the pane index in wParam, so nType holds only SBT_ flags above
    // the low byte.
    BOOL SetText(LPCTSTR lpszText, int nPane, int nType) noexcept {
        return static_cast<BOOL>(SendMessage(SB_SETTEXT, static_cast<WPARAM>(nPane | nType),
                                             reinterpret_cast<LPARAM>(lpszText)));
    }
    BOOL GetRect(int nPane, LPRECT lpRect) const noexcept {
        return static_cast<BOOL>(SendMessage(SB_GETRECT, nPane, reinterpret_cast<LPARAM>(lpRect)));
    }
    // pWidths holds each part's right edge in client coordinates, and -1 makes a part reach the
    // right border.
    BOOL SetParts(int nParts, int* pWidths) noexcept {
        return static_cast<BOOL>(SendMessage(SB_SETPARTS, nParts, reinterpret_cast<LPARAM>(pWidths)));
    }
    void SetTipText(int nPane, LPCTSTR pszTipText) noexcept {
        SendMessage(SB_SETTIPTEXT, nPane, reinterpret_cast<LPARAM>(pszTipText));
    }
};
