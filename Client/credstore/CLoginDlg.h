// The login dialog (102, "Log in to Corvanelink"): the master user name and password, and
// "&Save User Name", which remembers the user name in the per-user value "UserName" of the
// configuration key. The object survives repeated showings; each showing starts with empty
// fields, except for the remembered user name.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlstr.h>
#include <atlwin.h>

#include "CatchAtBoundary.h"
#include "CorvCliResource.h"

class CLoginDlg : public CSimpleDialog<IDD_LOGIN, TRUE> {
public:
    DLGPROC GetDialogProc() override { return CatchingDialogProc<CLoginDlg>; }
    CLoginDlg() = default;
    ~CLoginDlg() override;

    BEGIN_MSG_MAP(CLoginDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
    COMMAND_HANDLER(IDOK, BN_CLICKED, OnOK)
    END_MSG_MAP()

    // The entries of the last showing that ended with "&Login".
    const CStringA& UserName() const { return m_strUserName; }
    const CStringA& Password() const { return m_strPassword; }

private:
    LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnShowWindow(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnOK(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

    CStringA m_strUserName;
    bool m_bSaveUserName = false;
    // A remembered user name was found when the dialog opened.
    bool m_bNameWasStored = false;
    CStringA m_strPassword;
};
