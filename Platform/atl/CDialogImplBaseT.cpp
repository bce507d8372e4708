#include "CDialogImplBaseT.h"

namespace ATL {

HICON AtlDialogIcon(bool bBig) noexcept {
    // Shared icons belong to the system: nothing to free.
    return static_cast<HICON>(::LoadImage(_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCE(ATL_DIALOG_ICON_ID),
                                          IMAGE_ICON, ::GetSystemMetrics(bBig ? SM_CXICON : SM_CXSMICON),
                                          ::GetSystemMetrics(bBig ? SM_CYICON : SM_CYSMICON), LR_SHARED));
}

void AtlDialogInit(HWND hWnd, bool bCenter) noexcept {
    CWindow wnd(hWnd);
    if (bCenter) wnd.CenterWindow();
    if (HICON hBig = AtlDialogIcon(true)) wnd.SetIcon(hBig, TRUE);
    if (HICON hSmall = AtlDialogIcon(false)) wnd.SetIcon(hSmall, FALSE);
}

bool AtlDialogDefault(HWND hWnd, UINT uMsg, WPARAM wParam, bool bModal, INT_PTR* pResult) noexcept {
    switch (uMsg) {
    case WM_PAINT: {
        HICON hIcon = ::IsIconic(hWnd) ? AtlDialogIcon(true) : nullptr;
        if (!hIcon) return false;
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(hWnd, &ps);
        ::SendMessage(hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
        RECT rc;
        ::GetClientRect(hWnd, &rc);
        ::DrawIcon(hdc, (rc.right - rc.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2,
                   (rc.bottom - rc.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2, hIcon);
        ::EndPaint(hWnd, &ps);
        *pResult = TRUE;
        return true;
    }
    case WM_QUERYDRAGICON:
        *pResult = reinterpret_cast<INT_PTR>(AtlDialogIcon(true));
        return true;
    case WM_COMMAND: {
        // Buttons, menus and accelerators (notification 0 or 1), not other controls' notices
        // that happen to carry a low id.
        const WORD wID = LOWORD(wParam), wCode = HIWORD(wParam);
        if (wID < IDOK || wID > IDNO || wCode > 1) return false;
        if (bModal)
            ::EndDialog(hWnd, wID);
        else
            ::DestroyWindow(hWnd);
        *pResult = TRUE;
        return true;
    }
    default:
        return false;
    }
}

INT_PTR AtlDialogResult(HWND hWnd, UINT uMsg, LRESULT lRes) noexcept {
    switch (uMsg) {
    // These return their result from the dialog procedure itself.
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return static_cast<INT_PTR>(lRes);
    default:
        ::SetWindowLongPtr(hWnd, DWLP_MSGRESULT, lRes);
        return TRUE;
    }
}

}  // namespace ATL
