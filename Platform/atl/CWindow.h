// ATL's thin wrapper of a window handle. It owns nothing: the window lives by its own rules.
#pragma once

#include <windows.h>

namespace ATL {

class CWindow {
public:
    // Default position and size for Create.
    static RECT rcDefault;

    CWindow(HWND hWnd = nullptr) noexcept : m_hWnd(hWnd) {}
    CWindow& operator=(HWND hWnd) noexcept {
        m_hWnd = hWnd;
        return *this;
    }
    operator HWND() const noexcept { return m_hWnd; }
    void Attach(HWND hWndNew) noexcept { m_hWnd = hWndNew; }
    HWND Detach() noexcept {
        HWND hWnd = m_hWnd;
        m_hWnd = nullptr;
        return hWnd;
    }

    BOOL IsWindow() const noexcept { return ::IsWindow(m_hWnd); }
    BOOL DestroyWindow() noexcept { return ::DestroyWindow(m_hWnd); }
    BOOL ShowWindow(int nCmdShow) noexcept { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL IsIconic() const noexcept { return ::IsIconic(m_hWnd); }
    BOOL EnableWindow(BOOL bEnable = TRUE) noexcept { return ::EnableWindow(m_hWnd, bEnable); }
    HWND GetParent() const noexcept { return ::GetParent(m_hWnd); }
    HWND SetFocus() noexcept { return ::SetFocus(m_hWnd); }
    BOOL SetForegroundWindow() noexcept { return ::SetForegroundWindow(m_hWnd); }
    BOOL BringWindowToTop() noexcept { return ::BringWindowToTop(m_hWnd); }
    BOOL GetClientRect(LPRECT lpRect) const noexcept { return ::GetClientRect(m_hWnd, lpRect); }
    BOOL GetWindowRect(LPRECT lpRect) const noexcept { return ::GetWindowRect(m_hWnd, lpRect); }
    BOOL Invalidate(BOOL bErase = TRUE) noexcept { return ::InvalidateRect(m_hWnd, nullptr, bErase); }
    LONG_PTR GetWindowLongPtr(int nIndex) const noexcept { return ::GetWindowLongPtr(m_hWnd, nIndex); }

    BOOL SetWindowText(LPCTSTR lpszString) noexcept { return ::SetWindowText(m_hWnd, lpszString); }
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const noexcept {
        return ::GetWindowText(m_hWnd, lpszStringBuf, nMaxCount);
    }
    int GetWindowTextLength() const noexcept { return ::GetWindowTextLength(m_hWnd); }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) noexcept {
        return ::SendMessage(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) noexcept {
        return ::PostMessage(m_hWnd, message, wParam, lParam);
    }
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr) noexcept {
        return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
    }
    BOOL KillTimer(UINT_PTR nIDEvent) noexcept { return ::KillTimer(m_hWnd, nIDEvent); }

    HWND GetDlgItem(int nID) const noexcept { return ::GetDlgItem(m_hWnd, nID); }
    BOOL SetDlgItemText(int nID, LPCTSTR lpszString) noexcept { return ::SetDlgItemText(m_hWnd, nID, lpszString); }
    UINT GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const noexcept {
        return ::GetDlgItemText(m_hWnd, nID, lpStr, nMaxCount);
    }
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) noexcept {
        return ::SendDlgItemMessage(m_hWnd, nID, message, wParam, lParam);
    }
    BOOL CheckDlgButton(int nIDButton, UINT nCheck) noexcept { return ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
    UINT IsDlgButtonChecked(int nIDButton) const noexcept { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
    // Moves a dialog's focus to the control as the dialog manager does (default button included).
    void GotoDlgCtrl(HWND hWndCtrl) const noexcept {
        ::SendMessage(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hWndCtrl), 1L);
    }
    BOOL CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) noexcept {
        return ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
    }

    HICON SetIcon(HICON hIcon, BOOL bBigIcon = TRUE) noexcept {
        return reinterpret_cast<HICON>(
            ::SendMessage(m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
    }
    // Centres the window on hWndCenter; by default on its parent (a child window) or owner. A
    // missing, hidden or minimised owner centres it on the work area of its monitor. The window
    // is kept inside that work area.
    BOOL CenterWindow(HWND hWndCenter = nullptr) noexcept;

    HWND m_hWnd;
};

}  // namespace ATL
