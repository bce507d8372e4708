// ATL's dialog implementation on the template T::IDD of the module, modal or modeless.
#pragma once

#include "CDialogImplBaseT.h"

namespace ATL {

template <class T, class TBase = CWindow>
class CDialogImpl : public CDialogImplBaseT<TBase> {
public:
    // The dialog's end code, or -1 when it could not be shown.
    INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0) noexcept {
        return this->DoModalOn(static_cast<WORD>(T::IDD), hWndParent, dwInitParam);
    }
    HWND Create(HWND hWndParent, LPARAM dwInitParam = 0) noexcept {
        return this->CreateOn(static_cast<WORD>(T::IDD), hWndParent, dwInitParam);
    }
    BOOL EndDialog(int nRetCode) noexcept { return ::EndDialog(this->m_hWnd, nRetCode); }
};

}  // namespace ATL
