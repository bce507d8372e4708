/*
 * Handles the login dialog's messages. When the dialog opens, it reads a remembered user name from
 * the per-user registry key, fills it in, ticks the save box and moves focus to the password
 * field. When the dialog is shown, it brings itself to the foreground. On "OK" it reads and checks
 * both fields, then stores or removes the remembered name before closing. m_bNameWasStored, set
 * when the dialog opens, lets "OK" tell apart a name to forget from one that was never stored.
 */
#include "CLoginDlg.h"

#include "DialogItemText.h"
#include "RzUtils.h"
#include "SecretText.h"
#include "ShowErrorMessage.h"

namespace {

const char kUserNameValue[] = "UserName";

// Lets this process put the dialog in the foreground; the function is missing before Windows 2000.
void AllowOwnForeground() {
    typedef BOOL(WINAPI * AllowSetForegroundWindowFn)(DWORD);
    // The function is looked up at run time rather than linked, so the program still starts where
    // it is absent; in that case nothing is done.
    HMODULE user32 = GetModuleHandleA("User32.DLL");
    auto allow = user32 ? reinterpret_cast<AllowSetForegroundWindowFn>(
                              reinterpret_cast<void*>(GetProcAddress(user32, "AllowSetForegroundWindow")))
                        : nullptr;
    if (allow) allow(GetCurrentProcessId());
}

}  // namespace

// The password text is wiped rather than just released when the object goes away.
CLoginDlg::~CLoginDlg() { WipeText(m_strPassword); }

LRESULT CLoginDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    // A registry failure only means that no name is filled in.
    LRESULT result = TRUE;
    CCorvReg reg(HKEY_CURRENT_USER);
    CStringA name;
    if (reg.OpenExisting(CORV_REG_KEY, KEY_READ) == ERROR_SUCCESS &&
        reg.GetStringValue(kUserNameValue, &name) == ERROR_SUCCESS && !name.IsEmpty()) {
        CheckDlgButton(IDC_SAVE_USERNAME, BST_CHECKED);
        SetDlgItemText(IDC_LOGIN_USERNAME, name);
        m_bSaveUserName = true;
        GotoDlgCtrl(GetDlgItem(IDC_LOGIN_PASSWORD));
        // Returning FALSE from WM_INITDIALOG tells the dialog manager that focus was set here, so
        // the password field keeps it.
        result = FALSE;
    }
    // OK compares against this: a name that was stored and is now unticked must be deleted from
    // the registry.
    m_bNameWasStored = m_bSaveUserName;
    AllowOwnForeground();
    return result;
}

LRESULT CLoginDlg::OnShowWindow(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    // wParam is nonzero only when the window is being shown, not hidden.
    if (wParam) {
        SetForegroundWindow();
        BringWindowToTop();
    }
    bHandled = FALSE;  // the dialog manager's own handling as well
    return 0;
}

LRESULT CLoginDlg::OnOK(WORD, WORD, HWND, BOOL&) {
    m_bSaveUserName = IsDlgButtonChecked(IDC_SAVE_USERNAME) == BST_CHECKED;
    ReadDialogItemText(m_hWnd, IDC_LOGIN_USERNAME, &m_strUserName);
    // The previous showing's password is wiped before the field is read into the same string.
    WipeText(m_strPassword);
    ReadDialogItemText(m_hWnd, IDC_LOGIN_PASSWORD, &m_strPassword);

    if (m_strUserName.IsEmpty()) {
        ShowErrorMessage("Please enter a user name", m_hWnd);
        GotoDlgCtrl(GetDlgItem(IDC_LOGIN_USERNAME));
        // Returning without EndDialog keeps the dialog open for correction.
        return 0;
    }
    if (m_strPassword.IsEmpty()) {
        ShowErrorMessage("Please enter a password", m_hWnd);
        GotoDlgCtrl(GetDlgItem(IDC_LOGIN_PASSWORD));
        return 0;
    }
    // A registry failure only means that the name is not remembered (or not forgotten).
    if (m_bSaveUserName || m_bNameWasStored) {
        CCorvReg reg(HKEY_CURRENT_USER);
        if (reg.OpenForWrite(CORV_REG_KEY) == ERROR_SUCCESS) {
            if (m_bSaveUserName)
                reg.SetStringValue(kUserNameValue, m_strUserName);
            else
                reg.DeleteValue(kUserNameValue);
        }
    }
    EndDialog(IDOK);
    return 0;
}
