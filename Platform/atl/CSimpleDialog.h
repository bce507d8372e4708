// ATL's simple modal dialog on template t_wDlgTemplateID. Its own message map centres it on its
// parent when t_bCenter and ends it with the id of any command IDOK to IDNO; a class that writes
// a map of its own reaches these only by chaining to this one (CHAIN_MSG_MAP).
#pragma once

#include "CDialogImplBaseT.h"

namespace ATL {

template <WORD t_wDlgTemplateID, BOOL t_bCenter = TRUE>
class CSimpleDialog : public CDialogImplBaseT<CWindow> {
public:
    BEGIN_MSG_MAP(CSimpleDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_RANGE_HANDLER(IDOK, IDNO, OnCloseCmd)
    END_MSG_MAP()

    // The dialog's end code, or -1 when it could not be shown.
    INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0) noexcept {
        return this->DoModalOn(t_wDlgTemplateID, hWndParent, dwInitParam);
    }
    BOOL EndDialog(int nRetCode) noexcept { return ::EndDialog(m_hWnd, nRetCode); }

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
        if (t_bCenter) CenterWindow(GetParent());
        return TRUE;
    }
    LRESULT OnCloseCmd(WORD, WORD wID, HWND, BOOL&) {
        ::EndDialog(m_hWnd, wID);
        return 0;
    }
};

}  // namespace ATL
