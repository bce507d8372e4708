// The login-expiry warning (dialog 105), shown by the session tick 15 minutes before the login
// session ends: "Log In" (1) renews the session, "Log Out" (2) or closing it ends it.
#pragma once

#include <atlbase.h>
#include <atlwin.h>

#include "CCorvDialogImpl.h"
#include "MonitorResource.h"

class CLoginExpireDlg : public CCorvDialogImpl<CLoginExpireDlg> {
public:
    enum { IDD = IDD_LOGIN_EXPIRE };
    static constexpr WORD kDialogIcon = IDI_MONITOR;

    // The dialog publishes its window handle in *phwndPublished while it is open (the
    // process-wide handle by which a later tick closes it).
    explicit CLoginExpireDlg(HWND* phwndPublished) : m_phwndPublished(phwndPublished) {}

    BEGIN_CORV_DIALOG_MAP(CLoginExpireDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    END_CORV_DIALOG_MAP()

private:
    LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    HWND* m_phwndPublished;
};
