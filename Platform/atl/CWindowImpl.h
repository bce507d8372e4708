// ATL's window implementation: a window class of the program's own whose messages go to the
// C++ object's message map.
#pragma once

#include <mutex>
#include "CAtlModule.h"
#include "CWindowImplRoot.h"

namespace ATL {

template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
class CWinTraits {
public:
    static DWORD GetWndStyle(DWORD dwStyle) noexcept { return dwStyle == 0 ? t_dwStyle : dwStyle; }
    static DWORD GetWndExStyle(DWORD dwExStyle) noexcept { return dwExStyle == 0 ? t_dwExStyle : dwExStyle; }
};
typedef CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CControlWinTraits;
typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE>
    CFrameWinTraits;

// The window class of a CWindowImpl class, registered at its first window and unregistered when
// its module goes.
class CWndClassInfo {
public:
    CWndClassInfo(LPCTSTR lpszClassName, UINT style, int nBackgroundColor) noexcept
        : m_lpszClassName(lpszClassName), m_style(style), m_nBackgroundColor(nBackgroundColor), m_atom(0) {}
    ~CWndClassInfo();
    CWndClassInfo(const CWndClassInfo&) = delete;
    CWndClassInfo& operator=(const CWndClassInfo&) = delete;

    ATOM Register(WNDPROC pWndProc) noexcept;

    LPCTSTR m_lpszClassName;  // null or empty: a name is made up
    UINT m_style;
    int m_nBackgroundColor;  // a COLOR_ index; the brush is that index + 1
    ATOM m_atom;
    TCHAR m_szAutoName[32];

private:
    std::mutex m_lock;
};

class _U_RECT {
public:
    _U_RECT(LPRECT lpRect) noexcept : m_lpRect(lpRect) {}
    _U_RECT(RECT& rc) noexcept : m_lpRect(&rc) {}
    LPRECT m_lpRect;
};

class _U_MENUorID {
public:
    _U_MENUorID(HMENU hMenu) noexcept : m_hMenu(hMenu) {}
    _U_MENUorID(UINT nID) noexcept : m_hMenu(reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))) {}
    HMENU m_hMenu;
};

template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public CWindowImplRoot<TBase> {
public:
    virtual WNDPROC GetWindowProc() { return WindowProc; }
    // Called after the window's last message (WM_NCDESTROY); the object may delete itself here.
    virtual void OnFinalMessage(HWND /*hWnd*/) {}

    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept {
        return ::DefWindowProc(this->m_hWnd, uMsg, wParam, lParam);
    }

    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        CWindowImplBaseT* pThis = static_cast<CWindowImplBaseT*>(AtlWindowFromHandle(hWnd));
        if (!pThis) return ::DefWindowProc(hWnd, uMsg, wParam, lParam);
        LRESULT lRes = 0;
        if (!pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lRes, 0))
            lRes = ::DefWindowProc(hWnd, uMsg, wParam, lParam);
        if (uMsg == WM_NCDESTROY) {
            AtlWindowForget(hWnd);
            pThis->m_hWnd = nullptr;
            pThis->OnFinalMessage(hWnd);
        }
        return lRes;
    }

protected:
    HWND Create(HWND hWndParent, _U_RECT rect, LPCTSTR szWindowName, DWORD dwStyle, DWORD dwExStyle,
                _U_MENUorID MenuOrID, ATOM atom, LPVOID lpCreateParam) noexcept {
        if (!atom || this->m_hWnd) return nullptr;
        RECT rc = rect.m_lpRect ? *rect.m_lpRect : CWindow::rcDefault;
        // CW_USEDEFAULT as the left edge asks for the default size as well.
        int cx = rc.left == CW_USEDEFAULT ? CW_USEDEFAULT : rc.right - rc.left;
        int cy = rc.left == CW_USEDEFAULT ? CW_USEDEFAULT : rc.bottom - rc.top;
        AtlWindowSetCreating(this);
        HWND hWnd = ::CreateWindowEx(dwExStyle, MAKEINTATOM(atom), szWindowName, dwStyle, rc.left, rc.top, cx, cy,
                                     hWndParent, MenuOrID.m_hMenu, _AtlBaseModule.GetModuleInstance(), lpCreateParam);
        AtlWindowSetCreating(nullptr);
        return hWnd;
    }
};

template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
public:
    static CWndClassInfo& GetWndClassInfo() {
        static CWndClassInfo wc(nullptr, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW);
        return wc;
    }

    // Style 0 and extended style 0 take the class's window traits.
    HWND Create(HWND hWndParent, _U_RECT rect = nullptr, LPCTSTR szWindowName = nullptr, DWORD dwStyle = 0,
                DWORD dwExStyle = 0, _U_MENUorID MenuOrID = 0U, LPVOID lpCreateParam = nullptr) noexcept {
        ATOM atom = T::GetWndClassInfo().Register(this->GetWindowProc());
        dwStyle = TWinTraits::GetWndStyle(dwStyle);
        dwExStyle = TWinTraits::GetWndExStyle(dwExStyle);
        return CWindowImplBaseT<TBase, TWinTraits>::Create(hWndParent, rect, szWindowName, dwStyle, dwExStyle,
                                                           MenuOrID, atom, lpCreateParam);
    }
};

}  // namespace ATL

// In a CWindowImpl class: its window class name, class styles and background colour (a COLOR_
// index); the cursor is the arrow.
#define DECLARE_WND_CLASS_EX(WndClassName, style, bkgnd)                    \
    static ATL::CWndClassInfo& GetWndClassInfo() {                         \
        static ATL::CWndClassInfo wc(WndClassName, style, bkgnd);          \
        return wc;                                                         \
    }
#define DECLARE_WND_CLASS(WndClassName) \
    DECLARE_WND_CLASS_EX(WndClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)
