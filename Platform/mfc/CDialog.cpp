/*
 * Runs a dialog template modally as a CDialog, with the owner window found from the object or the
 * application. DoModal creates the dialog with the window-creation hook set. DialogProc answers
 * only WM_INITDIALOG, by calling OnInitDialog. OnCommand maps the IDOK and IDCANCEL commands that
 * no message-map entry handled to OnOK and OnCancel, which end the dialog with those ids.
 */
#include "CDialog.h"

#include "AfxGlobals.h"
#include "AfxInternal.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) noexcept
    : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd) noexcept
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
    // The dialog's messages reach the object through its window procedure; here only the
    // initialisation is answered.
    if (message != WM_INITDIALOG) return FALSE;
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    // A window that is not tied to a CDialog still gets TRUE, so the system sets the initial
    // focus.
    if (!pWnd || !pWnd->IsKindOf(RUNTIME_CLASS(CDialog))) return TRUE;
    return static_cast<CDialog*>(pWnd)->OnInitDialog();
}

INT_PTR CDialog::DoModal() {
    HWND hWndParent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    // Without its own parent, the dialog is owned by the application's main window, if any.
    if (!hWndParent) {
        CWnd* pMainWnd = AfxGetMainWnd();
        hWndParent = pMainWnd ? pMainWnd->m_hWnd : nullptr;
    }
    afxinternal::HookWindowCreate(this);
    // This call returns only after EndDialog has ended the modal loop, and the hook is removed
    // only after that.
    INT_PTR nResult = ::DialogBoxParam(AfxGetResourceHandle(), m_lpszTemplateName, hWndParent, DialogProc, 0);
    afxinternal::UnhookWindowCreate();
    return nResult;
}

void CDialog::EndDialog(int nResult) {
    // Nothing happens once the window is gone.
    if (m_hWnd) ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::OnInitDialog() {
    CenterWindow();
    return TRUE;
}

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Message-map handlers come first, so a class can take IDOK or IDCANCEL for itself.
    if (CWnd::OnCommand(wParam, lParam)) return TRUE;
    // Only button clicks and commands without a control window, such as menus and accelerators,
    // end the dialog. For example, an edit control with id IDOK that sends EN_CHANGE is ignored
    // here.
    if (HIWORD(wParam) != BN_CLICKED && lParam != 0) return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        OnCancel();
        return TRUE;
    default:
        return FALSE;
    }
}
