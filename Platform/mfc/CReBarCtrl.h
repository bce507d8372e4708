// The common rebar control's messages on a rebar window (a view of the handle).
#pragma once

#include <commctrl.h>
#include "CWnd.h"

// Each method sends one rebar message to this window's handle and casts the reply; bands are named
// by zero-based index.
class CReBarCtrl : public CWnd {
public:
    UINT GetBandCount() const noexcept { return static_cast<UINT>(SendMessage(RB_GETBANDCOUNT)); }
    // The caller sets cbSize and fMask in prbbi first, and the control fills only the fields the
    // mask names.
    BOOL GetBandInfo(UINT uBand, REBARBANDINFO* prbbi) const noexcept {
        return static_cast<BOOL>(SendMessage(RB_GETBANDINFO, uBand, reinterpret_cast<LPARAM>(prbbi)));
    }
    BOOL SetBandInfo(UINT uBand, REBARBANDINFO* prbbi) noexcept {
        return static_cast<BOOL>(SendMessage(RB_SETBANDINFO, uBand, reinterpret_cast<LPARAM>(prbbi)));
    }
    BOOL ShowBand(UINT uBand, BOOL fShow = TRUE) noexcept { return static_cast<BOOL>(SendMessage(RB_SHOWBAND, uBand, fShow)); }
    UINT GetBarHeight() const noexcept { return static_cast<UINT>(SendMessage(RB_GETBARHEIGHT)); }
};
