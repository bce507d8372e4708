// The login-expiry warning (dialog 105), shown by the session tick 15 minutes before the login
// session ends: "Log In" (1) renews the session, "Log Out" (2) or closing it ends it.
#pragma once

#include <atlbase.h>
#include <atlwin.h>

#include "CatchAtBoundary.h"
#include "MonitorResource.h"

class CLoginExpireDlg : public CSimpleDialog<IDD_LOGIN_EXPIRE, TRUE> {
public:
    DLGPROC GetDialogProc() override { return CatchingDialogProc<CLoginExpireDlg>; }
    // The dialog publishes its window handle in *phwndPublished while it is open (the
    // process-wide handle by which a later tick closes it).
    explicit CLoginExpireDlg(HWND* phwndPublished) : m_phwndPublished(phwndPublished) {}

    BEGIN_MSG_MAP(CLoginExpireDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_QUERYDRAGICON, OnQueryDragIcon)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnQueryDragIcon(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    HWND* m_phwndPublished;
};
