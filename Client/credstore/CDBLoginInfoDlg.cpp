/*
 * Drives the new master login dialog. OK reads the three fields, has ValidateMasterLogin judge
 * them, and then either ends the dialog with IDOK or shows the message for the broken rule and
 * moves the focus to that rule's field. The password and confirmation are passed to WipeText
 * before each new read and again on destruction.
 */
#include "CDBLoginInfoDlg.h"

#include "DialogItemText.h"
#include "MasterLoginRules.h"
#include "SecretText.h"
#include "ShowErrorMessage.h"

namespace {

// What the dialog shows for a broken rule: the message and the field that gets the focus.
struct RuleMessage {
    int code;
    UINT messageId;
    int controlId;
};

// Both "too long" codes share one message and differ only in the field that gets the focus. A code
// missing from this table keeps the dialog open with no message.
const RuleMessage kRuleMessages[] = {
    {kMasterNameTooShort, IDS_SSO_NAME_TOO_SHORT, IDC_DB_USERNAME},
    {kMasterNameTooLong, IDS_SSO_NAMEPWD_TOO_LONG, IDC_DB_USERNAME},
    {kMasterPasswordTooShort, IDS_SSOERR_PWD_TOO_SHORT, IDC_DB_PASSWORD},
    {kMasterPasswordTooLong, IDS_SSO_NAMEPWD_TOO_LONG, IDC_DB_PASSWORD},
    {kMasterPasswordTooSimple, IDS_SSOERR_PWD_TOO_SIMPLE, IDC_DB_PASSWORD},
    {kMasterConfirmationDiffers, IDS_SSOERR_PWD_MISMATCH, IDC_DB_PASSWORD},
};

}  // namespace

CDBLoginInfoDlg::~CDBLoginInfoDlg() {
    WipeText(m_strPassword);
    WipeText(m_strConfirmation);
}

LRESULT CDBLoginInfoDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    // When the box is hidden it is never checked, so OnOK later reads it as false.
    if (m_bHideConfigurationBox)
        ::ShowWindow(GetDlgItem(IDC_GOTO_CONFIGURATION), SW_HIDE);
    else
        CheckDlgButton(IDC_GOTO_CONFIGURATION, BST_CHECKED);
    return TRUE;
}

LRESULT CDBLoginInfoDlg::OnOK(WORD, WORD, HWND, BOOL&) {
    // A hidden box is never checked.
    m_bGoToConfiguration = IsDlgButtonChecked(IDC_GOTO_CONFIGURATION) == BST_CHECKED;
    ReadDialogItemText(m_hWnd, IDC_DB_USERNAME, &m_strUserName);
    // Each earlier entry goes through WipeText before the next read replaces it.
    WipeText(m_strPassword);
    ReadDialogItemText(m_hWnd, IDC_DB_PASSWORD, &m_strPassword);
    WipeText(m_strConfirmation);
    ReadDialogItemText(m_hWnd, IDC_DB_CONFIRM, &m_strConfirmation);

    int code = ValidateMasterLogin(m_strUserName, m_strPassword, m_strConfirmation);
    if (code == kMasterLoginOk) {
        EndDialog(IDOK);
        return 0;
    }
    // The first matching rule wins, and the loop stops after showing its message.
    for (const RuleMessage& rule : kRuleMessages) {
        if (rule.code != code) continue;
        CStringA message;
        message.LoadString(_AtlBaseModule.GetResourceInstance(), rule.messageId);
        ShowErrorMessage(message, m_hWnd);
        GotoDlgCtrl(GetDlgItem(rule.controlId));
        break;
    }
    return 0;
}
