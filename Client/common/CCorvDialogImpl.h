// The base of every dialog of the product, on ATL's dialog implementation (template T::IDD of
// the module's resources). It holds the dialog conventions that ATL itself does not give:
// - before the class's own WM_INITDIALOG handler runs, the dialog is centred on its parent (its
//   owner; without one, on the work area) and gets icon T::kDialogIcon of the module's
//   resources (201 unless the class names another) as its big and small icon;
// - while minimised it draws that icon (WM_PAINT, WM_QUERYDRAGICON), unless the class handles
//   those messages itself;
// - a click, menu choice or accelerator on a command id 1 to 7 (IDOK to IDNO) that the class
//   does not handle ends the dialog with that id; a modeless dialog is destroyed;
// - no C++ exception of a handler leaves the dialog procedure (CatchingDialogProc).
//
// The class writes its message map with BEGIN_CORV_DIALOG_MAP / END_CORV_DIALOG_MAP, which put
// the conventions before and after its own entries; a class that writes a plain ATL map does not
// compile.
#pragma once

#include <windows.h>

#include <type_traits>

#include <atlbase.h>
#include <atlwin.h>

#include "CatchAtBoundary.h"

template <class T>
class CCorvDialogImpl : public ATL::CDialogImpl<T> {
public:
    // Icon group of the module's resources; a class may name another.
    static constexpr WORD kDialogIcon = 201;
    // The alternate map that runs before the class's own entries.
    enum { CORV_DIALOG_OPENING_MAP = 1 };

    typedef CCorvDialogImpl CorvDialogConventions;
    // Set by BEGIN_CORV_DIALOG_MAP in the class that writes the map.
    typedef CCorvDialogImpl CorvDialogMapOwner;

    CCorvDialogImpl() noexcept {
        static_assert(std::is_same<typename T::CorvDialogMapOwner, T>::value,
                      "a product dialog writes its message map with BEGIN_CORV_DIALOG_MAP");
    }

    DLGPROC GetDialogProc() override { return CatchingDialogProc<T>; }

    // The dialog's end code, or -1 when it could not be shown.
    INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0) noexcept {
        m_bModal = true;
        return ATL::CDialogImpl<T>::DoModal(hWndParent, dwInitParam);
    }
    HWND Create(HWND hWndParent, LPARAM dwInitParam = 0) noexcept {
        m_bModal = false;
        return ATL::CDialogImpl<T>::Create(hWndParent, dwInitParam);
    }

    // The dialog's icon in the system's big or small size; shared, never freed.
    static HICON DialogIcon(bool bBig) noexcept {
        return static_cast<HICON>(::LoadImage(ATL::_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCE(T::kDialogIcon),
                                              IMAGE_ICON, ::GetSystemMetrics(bBig ? SM_CXICON : SM_CXSMICON),
                                              ::GetSystemMetrics(bBig ? SM_CYICON : SM_CYSMICON), LR_SHARED));
    }

    BEGIN_MSG_MAP(CCorvDialogImpl)
    // After the class's entries: what it leaves unhandled.
    MESSAGE_HANDLER(WM_INITDIALOG, OnDefaultInitDialog)
    MESSAGE_HANDLER(WM_PAINT, OnPaintMinimised)
    MESSAGE_HANDLER(WM_QUERYDRAGICON, OnQueryDragIcon)
    COMMAND_RANGE_HANDLER(IDOK, IDNO, OnEndingCommand)
    ALT_MSG_MAP(CORV_DIALOG_OPENING_MAP)
    // Before the class's entries.
    MESSAGE_HANDLER(WM_INITDIALOG, OnOpening)
    END_MSG_MAP()

private:
    LRESULT OnOpening(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        this->CenterWindow(this->GetParent());
        if (HICON hBig = DialogIcon(true)) this->SetIcon(hBig, TRUE);
        if (HICON hSmall = DialogIcon(false)) this->SetIcon(hSmall, FALSE);
        bHandled = FALSE;  // the class's own initialisation follows
        return 0;
    }
    // A class without an initialisation of its own: the default focus.
    LRESULT OnDefaultInitDialog(UINT, WPARAM, LPARAM, BOOL&) { return TRUE; }

    LRESULT OnPaintMinimised(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        HICON hIcon = this->IsIconic() ? DialogIcon(true) : nullptr;
        if (!hIcon) {
            bHandled = FALSE;
            return 0;
        }
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(this->m_hWnd, &ps);
        this->SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
        RECT rc;
        this->GetClientRect(&rc);
        ::DrawIcon(hdc, (rc.right - rc.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2,
                   (rc.bottom - rc.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2, hIcon);
        ::EndPaint(this->m_hWnd, &ps);
        return 0;
    }
    LRESULT OnQueryDragIcon(UINT, WPARAM, LPARAM, BOOL&) { return reinterpret_cast<LRESULT>(DialogIcon(true)); }

    LRESULT OnEndingCommand(WORD wNotifyCode, WORD wID, HWND, BOOL& bHandled) {
        // Buttons, menus and accelerators (notification 0 or 1), not other controls' notices
        // that happen to carry a low id.
        if (wNotifyCode > 1) {
            bHandled = FALSE;
            return 0;
        }
        if (m_bModal)
            ::EndDialog(this->m_hWnd, wID);
        else
            this->DestroyWindow();
        return 0;
    }

    bool m_bModal = false;
};

// The message map of a product dialog: the conventions' opening, the class's own entries, then
// the conventions' defaults for what the class leaves unhandled.
#define BEGIN_CORV_DIALOG_MAP(theClass) \
public:                                 \
    typedef theClass CorvDialogMapOwner; \
    BEGIN_MSG_MAP(theClass)             \
    CHAIN_MSG_MAP_ALT(CorvDialogConventions, CorvDialogConventions::CORV_DIALOG_OPENING_MAP)

#define END_CORV_DIALOG_MAP()                 \
    CHAIN_MSG_MAP(CorvDialogConventions)      \
    END_MSG_MAP()
