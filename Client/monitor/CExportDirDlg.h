// The export-directory dialog (104, "Select Export Directory"): says why the configured export
// directory cannot be used and asks for another one, which it writes as the per-user "ExportDir".
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlstr.h>
#include <atlwin.h>

#include "CatchAtBoundary.h"
#include "MonitorResource.h"

// Chooses the reason text shown in OnInitDialog.
enum ExportDirProblem {
    EXPORTDIR_NOT_SET = 0,
    EXPORTDIR_MISSING = 1,
    EXPORTDIR_NOT_WRITABLE = 2,
};

class CExportDirDlg : public CDialogImpl<CExportDirDlg> {
public:
    DLGPROC GetDialogProc() override { return CatchingDialogProc<CExportDirDlg>; }
    enum { IDD = IDD_EXPORT_DIR };

    // A null directory is treated as an empty one.
    CExportDirDlg(ExportDirProblem problem, const char* pszDirectory)
        : m_problem(problem), m_strDirectory(pszDirectory ? pszDirectory : "") {}

    BEGIN_MSG_MAP(CExportDirDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_QUERYDRAGICON, OnQueryDragIcon)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDC_EXPORT_DIR_BROWSE, OnBrowse)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnQueryDragIcon(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnOK(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    LRESULT OnBrowse(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);

private:
    void RefuseEntry(const char* pszText);

    ExportDirProblem m_problem;
    // This is the edit box's starting text; after an accepted OK it holds the chosen directory
    // with its trailing backslash.
    CStringA m_strDirectory;
};
