// The common base of ATL's dialogs: the dialog procedure that hands each message to the class's
// message map, and modal or modeless creation from a template of the module's resources. As in
// ATL, what the map leaves unhandled gets the dialog manager's default processing only: nothing
// here centres a dialog, sets its icon or ends it on a command.
#pragma once

#include "CAtlModule.h"
#include "CWindowImplRoot.h"

namespace ATL {

// The dialog procedure's return value for a handled message.
INT_PTR AtlDialogResult(HWND hWnd, UINT uMsg, LRESULT lRes) noexcept;

template <class TBase = CWindow>
class CDialogImplBaseT : public CWindowImplRoot<TBase> {
public:
    virtual DLGPROC GetDialogProc() { return DialogProc; }
    // Called after the dialog's last message (WM_NCDESTROY); the object may delete itself here.
    virtual void OnFinalMessage(HWND /*hWnd*/) {}

    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        CDialogImplBaseT* pThis = static_cast<CDialogImplBaseT*>(AtlWindowFromHandle(hWnd));
        if (!pThis) return FALSE;
        LRESULT lRes = 0;
        INT_PTR result = FALSE;
        if (pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lRes, 0))
            result = AtlDialogResult(hWnd, uMsg, lRes);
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
        AtlWindowSetCreating(this);
        INT_PTR nRet = ::DialogBoxParam(_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCE(wTemplateID),
                                        hWndParent, GetDialogProc(), dwInitParam);
        AtlWindowSetCreating(nullptr);
        return nRet;
    }
    HWND CreateOn(WORD wTemplateID, HWND hWndParent, LPARAM dwInitParam) noexcept {
        if (this->m_hWnd) return nullptr;
        AtlWindowSetCreating(this);
        HWND hWnd = ::CreateDialogParam(_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCE(wTemplateID),
                                        hWndParent, GetDialogProc(), dwInitParam);
        AtlWindowSetCreating(nullptr);
        return hWnd;
    }
};

}  // namespace ATL
