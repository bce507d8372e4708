// The diagnostic report dialog (dialog 101, "Corvanelink System Information"): the installation,
// configuration, operating system and machine as one text in a read-only edit control, which
// "&Copy to Clipboard" puts on the clipboard as CF_TEXT. The report is built once, when the
// dialog opens; it holds no secret (no password, no login-server answer beyond its version).
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlstr.h>
#include <atlwin.h>

#include "CatchAtBoundary.h"
#include "CorvCli.h"
#include "CorvInfoResource.h"

class CInfoDlg : public CSimpleDialog<IDD_INFO, TRUE> {
public:
    DLGPROC GetDialogProc() override { return CatchingDialogProc<CInfoDlg>; }
    // pInfo (may be null) answers the login server's version; the dialog keeps a reference.
    explicit CInfoDlg(ICorvInfo* pInfo);

    // The base draws icon 201 while the dialog is minimised (WM_PAINT, WM_QUERYDRAGICON) and
    // ends it on the command ids 1 to 7, IDCANCEL (Escape) among them.
    BEGIN_MSG_MAP(CInfoDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDC_COPY, BN_CLICKED, OnCopyToClipboard)
    COMMAND_HANDLER(IDC_CLOSE, BN_CLICKED, OnClose)
    END_MSG_MAP()

    // Builds the report and, once the dialog has its window, shows it in the report control.
    void BuildReport();
    // Appends CR LF unless the report is empty, then the text up to its first zero byte (nothing
    // for a null text).
    void AppendLine(const char* pszText);
    // The report (8-bit, system code page; lines end in CR LF, the last one too).
    const CStringA& Report() const { return m_strReport; }

private:
    LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnCopyToClipboard(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    LRESULT OnClose(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

    void AppendExportLines(char chProduct);
    void AppendInstallationLines(char chProduct);
    void AppendKWServerLines();
    void AppendScriptHostLines();
    void AppendSystemLines();
    bool CopyToClipboard();

    SYSTEM_INFO m_systemInfo;
    CComPtr<ICorvInfo> m_spInfo;
    CStringA m_strReport;
};
