// The options dialog (102, "Corvanelink Options"): per-user logging, idle time-out, update, diary,
// login-server and lockout settings. A save writes the changes into the user's configuration key
// as overrides of the machine-wide values and restarts the export monitor; the connection test
// saves, then asks the login server for its version through CorvCli's CorvInfo class.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlstr.h>
#include <atlwin.h>

#include "CatchAtBoundary.h"
#include "CorvCli.h"
#include "OptionsResource.h"

class COptionDlg : public CSimpleDialog<IDD_OPTIONS, TRUE> {
public:
    DLGPROC GetDialogProc() override { return CatchingDialogProc<COptionDlg>; }
    BEGIN_MSG_MAP(COptionDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDOK, BN_CLICKED, OnSave)
    COMMAND_ID_HANDLER(IDC_LOGGING_ON, OnLoggingRadio)
    COMMAND_ID_HANDLER(IDC_LOGGING_OFF, OnLoggingRadio)
    COMMAND_ID_HANDLER(IDC_AUTOUPDATE_ON, OnAutoUpdateRadio)
    COMMAND_ID_HANDLER(IDC_AUTOUPDATE_OFF, OnAutoUpdateRadio)
    COMMAND_ID_HANDLER(IDC_DIARY_ON, OnDiaryRadio)
    COMMAND_ID_HANDLER(IDC_DIARY_OFF, OnDiaryRadio)
    COMMAND_HANDLER(IDC_TEST_SERVER, BN_CLICKED, OnTestServerConnection)
    END_MSG_MAP()

    // The CorvInfo object of a connection test, if one is left (WinMain releases it).
    CComPtr<ICorvInfo> m_spCorvInfo;

private:
    LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnLoggingRadio(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    LRESULT OnAutoUpdateRadio(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    LRESULT OnDiaryRadio(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    LRESULT OnSave(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    LRESULT OnTestServerConnection(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

    // The save itself: true when its checks and its registry writes passed.
    bool Save(WORD wID);
    // Shows a check's message in the configuration error box and moves the focus to its field.
    void RefuseField(int nID, const char* pszMessage);
    CStringA TrimmedText(int nID);
    void SetReadOnly(int nID, bool bReadOnly);
    void EnableItem(int nID, bool bEnable);

    static void StartRzLaunch();

    bool m_bReadOnlyAll = false;  // product code 'E'
    bool m_bLogging = false;
    bool m_bAutoUpdate = false;
    bool m_bDiary = false;
    char m_chSSOOption = 'A';
    char m_chProductCode = 'A';

    // Set while a save runs inside the connection test.
    static bool s_bTestMode;
};
