/*
 * Shows the export directory that cannot be used, with a reason chosen by the caller's problem
 * value, and accepts a replacement only when it names an existing directory. On OK the entry gets
 * a trailing backslash and is written to the per-user registry key before the dialog closes.
 * Browse only fills the edit box from the shell folder picker, so that choice is still checked on
 * OK.
 */
#include "CExportDirDlg.h"

#include <shlobj.h>

#include "MonitorErrorBox.h"
#include "RzUtils.h"

namespace {

CStringA LoadText(UINT id) {
    CStringA text;
    text.LoadString(GetModuleHandleA(nullptr), id);
    return text;
}

bool IsDirectory(const char* pszPath) {
    DWORD attributes = GetFileAttributesA(pszPath);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Sizes the buffer from the control's text length plus one for the terminating NUL; an empty
// control gives an empty string without reading.
CStringA ControlText(HWND hDlg, int id) {
    HWND hControl = GetDlgItem(hDlg, id);
    int length = GetWindowTextLengthA(hControl);
    CStringA text;
    if (length <= 0) return text;
    GetWindowTextA(hControl, text.GetBuffer(length + 1), length + 1);
    text.ReleaseBuffer();
    return text;
}

}  // namespace

LRESULT CExportDirDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    SetDlgItemText(IDC_EXPORT_DIR_EDIT, m_strDirectory);
    // Any problem value other than NOT_SET and MISSING falls through to the not-writable text.
    UINT reason = m_problem == EXPORTDIR_NOT_SET   ? IDS_EXPORT_DIR_NOT_SET
                  : m_problem == EXPORTDIR_MISSING ? IDS_EXPORT_DIR_MISSING
                                                   : IDS_EXPORT_DIR_NOT_WRITABLE;
    // The reason and the request are joined directly, with no separator added here.
    SetDlgItemText(IDC_EXPORT_DIR_REASON, LoadText(reason) + LoadText(IDS_EXPORT_DIR_PLEASE));
    return TRUE;
}

void CExportDirDlg::RefuseEntry(const char* pszText) {
    // The focus goes back to the edit box so the entry can be corrected; the dialog stays open.
    MonitorErrorBox(pszText, m_hWnd);
    ::SetFocus(GetDlgItem(IDC_EXPORT_DIR_EDIT));
}

// Each refusal returns without EndDialog, so only an existing directory closes the dialog.
LRESULT CExportDirDlg::OnOK(WORD, WORD, HWND, BOOL&) {
    CStringA dir = ControlText(m_hWnd, IDC_EXPORT_DIR_EDIT);
    if (dir.IsEmpty()) {
        RefuseEntry("Please enter your Export directory");
        return 0;
    }
    if (!IsDirectory(dir)) {
        RefuseEntry("The directory entered does not exist");
        return 0;
    }
    // The string is non-empty here, so the last index is valid: "C:\Exports" becomes
    // "C:\Exports\", and an entry already ending in a backslash is left unchanged.
    if (dir[dir.GetLength() - 1] != '\\') dir += '\\';
    CCorvReg reg(HKEY_CURRENT_USER);
    // If the key cannot be opened, nothing is stored and no error is shown; the dialog still
    // closes with IDOK.
    if (reg.OpenForWrite(CORV_REG_KEY) == ERROR_SUCCESS) reg.SetStringValue("ExportDir", dir, REG_EXPAND_SZ);
    m_strDirectory = dir;
    EndDialog(IDOK);
    return 0;
}

LRESULT CExportDirDlg::OnBrowse(WORD, WORD, HWND, BOOL&) {
    BROWSEINFOA info = {};
    info.hwndOwner = m_hWnd;
    info.lpszTitle = "Select Export Folder";
    info.ulFlags = BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderA(&info);
    // A null list means the picker was cancelled, and the edit box keeps its text.
    if (!pidl) return 0;
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDListA(pidl, path)) SetDlgItemText(IDC_EXPORT_DIR_EDIT, path);
    CoTaskMemFree(pidl);
    return 0;
}
