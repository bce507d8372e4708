// The common base of ATL's dialogs, with this product's dialog conventions built in. Every
// dialog, before its own WM_INITDIALOG handler runs, is centred (on its owner, else on the work
// area) and gets icon group 201 of its module as its big and small icon. What the dialog's
// message map leaves unhandled gets this default: while minimised it draws that icon
// (WM_PAINT, WM_QUERYDRAGICON), and a click or accelerator on a command id 1 to 7 (IDOK to IDNO)
// ends it with that id (a modeless dialog is destroyed).
#pragma once

#include "CAtlModule.h"
#include "CWindowImplRoot.h"

namespace ATL {

enum { ATL_DIALOG_ICON_ID = 201 };

// The dialog conventions, shared by every dialog class.
HICON AtlDialogIcon(bool bBig) noexcept;
void AtlDialogInit(HWND hWnd, bool bCenter) noexcept;
// The default for a message the dialog left unhandled; true when it was consumed, with *pResult
// the dialog procedure's return value.
bool AtlDialogDefault(HWND hWnd, UINT uMsg, WPARAM wParam, bool bModal, INT_PTR* pResult) noexcept;
// The dialog procedure's return value for a handled message.
INT_PTR AtlDialogResult(HWND hWnd, UINT uMsg, LRESULT lRes) noexcept;

template <class TBase = CWindow>
class CDialogImplBaseT : public CWindowImplRoot<TBase> {
public:
    CDialogImplBaseT() noexcept : m_bModal(false), m_bCenter(true) {}

    virtual DLGPROC GetDialogProc() { return DialogProc; }
    // Called after the dialog's last message (WM_NCDESTROY); the object may delete itself here.
    virtual void OnFinalMessage(HWND /*hWnd*/) {}

    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        CDialogImplBaseT* pThis = static_cast<CDialogImplBaseT*>(AtlWindowFromHandle(hWnd));
        if (!pThis) return FALSE;
        if (uMsg == WM_INITDIALOG) AtlDialogInit(hWnd, pThis->m_bCenter);
        LRESULT lRes = 0;
        INT_PTR result = FALSE;
        if (pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lRes, 0))
            result = AtlDialogResult(hWnd, uMsg, lRes);
        else if (!AtlDialogDefault(hWnd, uMsg, wParam, pThis->m_bModal, &result))
            result = uMsg == WM_INITDIALOG ? TRUE : FALSE;
        if (uMsg == WM_NCDESTROY) {
            AtlWindowForget(hWnd);
            pThis->m_hWnd = nullptr;
            pThis->OnFinalMessage(hWnd);
        }
        return result;
    }

protected:
    INT_PTR DoModalOn(WORD wTemplateID, HWND hWndParent, LPARAM dwInitParam) noexcept {
        if (this->m_hWnd) return -1;
        m_bModal = true;
        AtlWindowSetCreating(this);
        INT_PTR nRet = ::DialogBoxParam(_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCE(wTemplateID),
                                        hWndParent, GetDialogProc(), dwInitParam);
        AtlWindowSetCreating(nullptr);
        return nRet;
    }
    HWND CreateOn(WORD wTemplateID, HWND hWndParent, LPARAM dwInitParam) noexcept {
        if (this->m_hWnd) return nullptr;
        m_bModal = false;
        AtlWindowSetCreating(this);
        HWND hWnd = ::CreateDialogParam(_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCE(wTemplateID),
                                        hWndParent, GetDialogProc(), dwInitParam);
        AtlWindowSetCreating(nullptr);
        return hWnd;
    }

public:
    bool m_bModal;
    bool m_bCenter;
};

}  // namespace ATL
