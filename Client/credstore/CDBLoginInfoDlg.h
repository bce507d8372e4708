// The new master login dialog (203, "Corvanelink Carrier Database User Name and Password"): a
// user name, a password entered twice, and the offer to go on to the configuration page (box
// 211, hidden on request). "OK" checks the entries against the master login rules and keeps the
// dialog open, with the rule's message and the focus on its field, until they pass. There is no
// Cancel button: Escape ends the dialog with IDCANCEL.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlstr.h>
#include <atlwin.h>

#include "CatchAtBoundary.h"
#include "CorvCliResource.h"

class CDBLoginInfoDlg : public CSimpleDialog<IDD_DBLOGININFO, TRUE> {
public:
    DLGPROC GetDialogProc() override { return CatchingDialogProc<CDBLoginInfoDlg>; }
    explicit CDBLoginInfoDlg(bool bHideConfigurationBox) : m_bHideConfigurationBox(bHideConfigurationBox) {}
    ~CDBLoginInfoDlg() override;

    BEGIN_MSG_MAP(CDBLoginInfoDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDOK, BN_CLICKED, OnOK)
    END_MSG_MAP()

    // The entries of the last showing that ended with "OK".
    const CStringA& UserName() const { return m_strUserName; }
    const CStringA& Password() const { return m_strPassword; }
    bool GoToConfiguration() const { return m_bGoToConfiguration; }

private:
    LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnOK(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

    bool m_bHideConfigurationBox;
    CStringA m_strUserName;
    CStringA m_strPassword;
    CStringA m_strConfirmation;
    bool m_bGoToConfiguration = true;
};
