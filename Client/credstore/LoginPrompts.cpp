#include "LoginPrompts.h"

#include <atlbase.h>
#include <atlstr.h>

#include "CatchAtBoundary.h"
#include "CDBLoginInfoDlg.h"
#include "CLoginDlg.h"
#include "CorvCliResource.h"
#include "SecretBstr.h"
#include "ShowErrorMessage.h"

namespace {

CStringA LoadText(UINT id) {
    CStringA text;
    text.LoadString(_AtlBaseModule.GetResourceInstance(), id);
    return text;
}

// Shows the prompt's failure message, followed on a line of its own by the description of the
// thread's COM error object when it has one. Nothing is shown when the error object cannot be read.
void ShowFailure(UINT messageId) {
    CComPtr<IErrorInfo> info;
    if (FAILED(GetErrorInfo(0, &info))) return;
    CStringA text = LoadText(messageId);
    CComBSTR description;
    if (info && SUCCEEDED(info->GetDescription(&description)) && description.Length() > 0) {
        text += LoadText(IDS_ERROR_INFO);
        text += CStringA(static_cast<BSTR>(description));
    }
    ShowErrorMessage(text, nullptr);
}

}  // namespace

bool PromptAndCreateSSODB(IEFS* pEFS, BSTR* pbstrUserName, BSTR* pbstrPassword, bool* pbGoToConfig,
                          bool bHideConfigBox, HWND hWndOwner) {
    return CatchAtBoundary<bool>("PromptAndCreateSSODB", false, false, [&]() -> bool {
        if (!pEFS || !pbstrUserName || !pbstrPassword) return false;
        CDBLoginInfoDlg dlg(bHideConfigBox);
        for (;;) {
            if (dlg.DoModal(hWndOwner) != IDOK) return false;
            SecretBstr userName(dlg.UserName()), password(dlg.Password());
            // Out of memory: reported as no database, never thrown through the caller's COM method.
            if (!userName || !password) return false;
            if (pEFS->SSOCreateDB(userName, password, nullptr) == S_OK) {
                *pbstrUserName = userName.Detach();
                *pbstrPassword = password.Detach();
                if (pbGoToConfig) *pbGoToConfig = dlg.GoToConfiguration();
                return true;
            }
            ShowFailure(IDS_CREATE_DB_FAILED);
        }
    });
}

bool PromptLogin(IEFS* pEFS) {
    CComPtr<IEFS> efs(pEFS);
    if (!efs && FAILED(efs.CoCreateInstance(CLSID_EFS, nullptr, CLSCTX_ALL))) return false;
    CLoginDlg dlg;
    HWND hWndOwner = GetActiveWindow();
    for (;;) {
        if (dlg.DoModal(hWndOwner) != IDOK) return false;
        SecretBstr userName(dlg.UserName()), password(dlg.Password());
        if (!userName || !password) return false;
        long session = 0;
        efs->SSOLogin(userName, password, &session);
        if (session != 0) return true;
        ShowFailure(IDS_LOGIN_FAILED);
        hWndOwner = GetActiveWindow();
    }
}
