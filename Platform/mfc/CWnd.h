// A window: the C++ object of a window handle, with the window's messages going through the
// object's message maps. A window made through Create/CreateEx (or a dialog made by the
// framework) is the object's "permanent" window until WM_NCDESTROY; the object's window
// procedure replaces the class's and passes what the maps leave to it (DefWindowProc).
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <oleauto.h>
#include "CCmdTarget.h"
#include "CCmdUI.h"
#include "CMenu.h"
#include "CRect.h"
#include "CString.h"

class CFrameWnd;
class CFile;
class COleControlContainer;
class COleControlSite;
struct CCreateContext;

// The framework's flag in TOOLINFO::uFlags of a tool that is not a toolbar button.
#define TTF_NOTBUTTON 0x80000000L

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd() noexcept;
    ~CWnd() override;

    // The object of a handle: the permanent one, else a temporary one (valid until the next
    // idle time); null for a null handle.
    static CWnd* PASCAL FromHandle(HWND hWnd);
    static CWnd* PASCAL FromHandlePermanent(HWND hWnd);
    static void PASCAL DeleteTempMap();
    // Makes hWnd this object's permanent window without taking over its messages.
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    // Takes over the messages of an existing window (its procedure becomes the default).
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();

    HWND GetSafeHwnd() const noexcept { return m_hWnd; }
    operator HWND() const noexcept { return m_hWnd; }

    // Creation. lpszClassName null: the framework's plain window class.
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x,
                          int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                          LPVOID lpParam = nullptr);
    BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual BOOL DestroyWindow();
    // After the window's last message; frames and views delete themselves here.
    virtual void PostNcDestroy();

    // ActiveX controls. The parent needs a control container (AfxEnableControlContainer, then
    // InitControlContainer, which CreateControl calls). The control's window becomes this
    // object's window (not subclassed); DestroyWindow closes the control.
    BOOL CreateControl(REFCLSID clsid, LPCTSTR pszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                       UINT nID, CFile* pPersist = nullptr, BOOL bStorage = FALSE, BSTR bstrLicKey = nullptr);
    // The control's IUnknown (not AddRef'd), or null when this window holds no control.
    LPUNKNOWN GetControlUnknown();
    BOOL InitControlContainer(BOOL bCreateFromResource = FALSE);
    // Asked for the site of each control this window creates; FALSE or a null *ppSite gives
    // the plain COleControlSite.
    virtual BOOL CreateControlSite(COleControlContainer* pContainer, COleControlSite** ppSite, UINT nID,
                                   REFCLSID clsid);
    // An ambient property for a control of this window: TRUE with *pvar set answers it.
    virtual BOOL OnAmbientProperty(COleControlSite* pSite, DISPID dispid, VARIANT* pvar);

    // Message handling.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // The default processing of the message being handled (for handlers that take it first).
    LRESULT Default();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Offers pMsg to the PreTranslateMessage of each permanent window from hWndStop's
    // descendant pMsg->hwnd up to hWndStop.
    static BOOL PASCAL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);
    virtual BOOL IsFrameWnd() const { return FALSE; }

    // Tooltips: with EnableToolTips, mouse messages over this window ask OnToolHitTest for the
    // tool under the point (-1: none) and the tooltip shows its text.
    BOOL EnableToolTips(BOOL bEnable = TRUE);
    virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const;
    void FilterToolTipMessage(MSG* pMsg);
    // The tooltip control of this window (null until tooltips are enabled).
    HWND GetToolTipWindow() const noexcept { return m_hWndToolTip; }

    // Relations.
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    void SetOwner(CWnd* pOwnerWnd) noexcept { m_hWndOwner = pOwnerWnd ? pOwnerWnd->m_hWnd : nullptr; }
    CFrameWnd* GetParentFrame() const;
    CWnd* GetTopLevelParent() const;
    CWnd* GetDlgItem(int nID) const;
    CWnd* GetDescendantWindow(int nID, BOOL bOnlyPerm = FALSE) const;
    int GetDlgCtrlID() const noexcept { return ::GetDlgCtrlID(m_hWnd); }
    int SetDlgCtrlID(int nID) noexcept {
        return static_cast<int>(::SetWindowLongPtr(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(nID)));
    }
    // Sends the message to every descendant (bDeep) or child; with bOnlyPerm only to those with
    // a permanent object, whose window procedure is called directly.
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE,
                                  BOOL bOnlyPerm = FALSE);

    // Text, geometry and state.
    void SetWindowText(LPCTSTR lpszString) noexcept { ::SetWindowText(m_hWnd, lpszString); }
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const noexcept {
        return ::GetWindowText(m_hWnd, lpszStringBuf, nMaxCount);
    }
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const noexcept { return ::GetWindowTextLength(m_hWnd); }
    void GetWindowRect(LPRECT lpRect) const noexcept { ::GetWindowRect(m_hWnd, lpRect); }
    void GetClientRect(LPRECT lpRect) const noexcept { ::GetClientRect(m_hWnd, lpRect); }
    void ClientToScreen(LPPOINT lpPoint) const noexcept { ::ClientToScreen(m_hWnd, lpPoint); }
    void ClientToScreen(LPRECT lpRect) const noexcept;
    void ScreenToClient(LPPOINT lpPoint) const noexcept { ::ScreenToClient(m_hWnd, lpPoint); }
    void ScreenToClient(LPRECT lpRect) const noexcept;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) {
        MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
    }
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const noexcept { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const noexcept { return ::IsWindowEnabled(m_hWnd); }
    BOOL EnableWindow(BOOL bEnable = TRUE) noexcept { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsIconic() const noexcept { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const noexcept { return ::IsZoomed(m_hWnd); }
    void UpdateWindow() noexcept { ::UpdateWindow(m_hWnd); }
    void Invalidate(BOOL bErase = TRUE) noexcept { ::InvalidateRect(m_hWnd, nullptr, bErase); }
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, HRGN hrgn = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) noexcept {
        return ::RedrawWindow(m_hWnd, lpRectUpdate, hrgn, flags);
    }
    CWnd* SetFocus();
    BOOL SetForegroundWindow() noexcept { return ::SetForegroundWindow(m_hWnd); }
    void BringWindowToTop() noexcept { ::BringWindowToTop(m_hWnd); }
    void CenterWindow(CWnd* pAlternateOwner = nullptr);
    BOOL GetWindowPlacement(WINDOWPLACEMENT* lpwndpl) const noexcept { return ::GetWindowPlacement(m_hWnd, lpwndpl); }
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* lpwndpl) noexcept { return ::SetWindowPlacement(m_hWnd, lpwndpl); }
    DWORD GetStyle() const noexcept { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const noexcept { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0) noexcept;
    HICON SetIcon(HICON hIcon, BOOL bBigIcon) noexcept {
        return reinterpret_cast<HICON>(
            ::SendMessage(m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
    }
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr) noexcept {
        return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
    }
    BOOL KillTimer(UINT_PTR nIDEvent) noexcept { return ::KillTimer(m_hWnd, nIDEvent); }

    // The menu bar: GetMenu gives a temporary view (null without a menu); SetMenu attaches
    // pMenu's handle (null detaches the menu without destroying it) and redraws the bar.
    CMenu* GetMenu() const;
    BOOL SetMenu(CMenu* pMenu);
    void DrawMenuBar() noexcept { ::DrawMenuBar(m_hWnd); }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept {
        return ::SendMessage(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept {
        return ::PostMessage(m_hWnd, message, wParam, lParam);
    }
    // Control updates of a dialog-like window: each child control gets a CCmdUI routed to
    // pTarget; without a handler only push buttons are disabled (when bDisableIfNoHndler).
    void UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    HWND m_hWnd;
    WNDPROC m_pfnSuper;  // the window's procedure before the framework took it over
    COleControlContainer* m_pCtrlCont;  // the controls this window holds (InitControlContainer)
    COleControlSite* m_pCtrlSite;       // the site of the control this object wraps

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);

    DECLARE_MESSAGE_MAP()

private:
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend class COleControlSite;
    void RemoveFromMap();
    HWND m_hWndOwner;
    HWND m_hWndToolTip;
    INT_PTR m_nLastHit;
    TOOLINFO m_lastTool;
    BOOL m_bToolTips;
};

// The framework's window procedure (every permanent window's).
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
