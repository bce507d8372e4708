// ATL's simple modal dialog on template t_wDlgTemplateID; centred on its parent when t_bCenter.
#pragma once

#include "CDialogImplBaseT.h"

namespace ATL {

template <WORD t_wDlgTemplateID, BOOL t_bCenter = TRUE>
class CSimpleDialog : public CDialogImplBaseT<CWindow> {
public:
    CSimpleDialog() noexcept { this->m_bCenter = t_bCenter != FALSE; }

    BEGIN_MSG_MAP(CSimpleDialog)
    END_MSG_MAP()

    // The dialog's end code, or -1 when it could not be shown.
    INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0) noexcept {
        return this->DoModalOn(t_wDlgTemplateID, hWndParent, dwInitParam);
    }
    BOOL EndDialog(int nRetCode) noexcept { return ::EndDialog(m_hWnd, nRetCode); }
};

}  // namespace ATL
