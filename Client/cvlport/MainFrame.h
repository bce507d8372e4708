// The main frame: toolbar, read-only address bar and rebar above the view, the status bar with
// its security pane below, and the messages by which the view and the status bar reach it.
#pragma once

#include <afxext.h>

#include "CVLPStatusBar.h"

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame() noexcept = default;
    ~CMainFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    // Sends one of the WM_APP messages of CVLPortMessages.h to pFrame, which acts on it only
    // when it comes this way: sent from the frame's own thread while this call runs. The result,
    // or 0 when pFrame is not a CVLPort frame.
    static LRESULT SendAppMessage(CWnd* pFrame, UINT message, WPARAM wParam, LPARAM lParam);

    long GetSecurityState() const noexcept { return m_lSecurityState; }
    CStatusBar& GetStatusBar() noexcept { return m_wndStatusBar; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    afx_msg LRESULT OnSetSecurityState(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetAddressText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetSecurityState(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHtmlGetObject(WPARAM wParam, LPARAM lParam);
    afx_msg void OnUpdateSecurityPane(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

private:
    bool IsOwnAppMessage() const noexcept;
    void ApplySavedPlacement();

    CCVLPStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    CReBar m_wndReBar;
    CDialogBar m_wndDlgBar;
    HICON m_hSecureIcon = nullptr;
    HICON m_hUnsecureIcon = nullptr;
    HICON m_hFortezzaIcon = nullptr;
    long m_lSecurityState = 0;
    bool m_bAppMessageExpected = false;  // raised by SendAppMessage around its SendMessage
};
