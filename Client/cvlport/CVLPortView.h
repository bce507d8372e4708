// The view: it hosts the WebBrowser control inside its own control site, follows the
// control's events (address, Back/Forward, title, window requests, security state) and hands
// other processes the browser object (CWebOCHandler) for "WM_HTML_GETOBJECT".
#pragma once

#include <afxhtml.h>

#include <atlbase.h>

class CWebOCHandler;

class CCVLPortView : public CHtmlView {
    DECLARE_DYNCREATE(CCVLPortView)
public:
    CCVLPortView() noexcept = default;
    ~CCVLPortView() override;

    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, CCreateContext* pContext = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL CreateControlSite(COleControlContainer* pContainer, COleControlSite** ppSite, UINT nID,
                           REFCLSID clsid) override;
    void OnInitialUpdate() override;
    void OnNavigateComplete2(LPCTSTR strURL) override;
    void OnCommandStateChange(long nCommand, BOOL bEnable) override;
    void OnTitleChange(LPCTSTR lpszText) override;
    void OnVisible(BOOL bVisible) override;
    void OnToolBar(BOOL bToolBar) override;
    void OnMenuBar(BOOL bMenuBar) override;
    void OnStatusBar(BOOL bStatusBar) override;

    // The frame size that gives the browser area the size *pcx by *pcy.
    virtual HRESULT ClientToWindow(int* pcx, int* pcy);
    // A box of the page (alert, confirm) with the program's title as caption.
    virtual HRESULT OnShowMessage(HWND hwnd, LPOLESTR lpstrText, LPOLESTR lpstrCaption, DWORD dwType,
                                  LPOLESTR lpstrHelpFile, DWORD dwHelpContext, LRESULT* plResult);
    virtual HRESULT OnShowHelp(HWND hwnd, LPOLESTR pszHelpFile, UINT uCommand, DWORD dwData, POINT ptMouse,
                               IDispatch* pDispatchObjectHit);

    VARIANT_BOOL GetResizable() const noexcept { return m_bResizable; }
    void SetResizable(VARIANT_BOOL bResizable) noexcept { m_bResizable = bResizable; }

protected:
    afx_msg void OnBack();
    afx_msg void OnForward();
    afx_msg void OnStop();
    afx_msg void OnRefresh();
    afx_msg void OnUpdateBack(CCmdUI* pCmdUI);
    afx_msg void OnUpdateForward(CCmdUI* pCmdUI);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnHtmlGetObject(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    void OnWindowSetLeft(long nLeft);
    void OnWindowSetTop(long nTop);
    void OnWindowSetWidth(long nWidth);
    void OnWindowSetHeight(long nHeight);
    void OnSetSecureLockIcon(long nSecureLockIcon);
    DECLARE_EVENTSINK_MAP()

private:
    void ReleaseHandler();
    void DestroyAfterFailure();
    void MoveFrame(const long* left, const long* top, const long* width, const long* height);

    CWebOCHandler* m_pHandler = nullptr;  // owned reference
    bool m_bForwardEnabled = false;
    bool m_bBackEnabled = false;
    bool m_bMenuBarShown = true;
    VARIANT_BOOL m_bResizable = VARIANT_TRUE;
    HMENU m_hSavedMenu = nullptr;
    CString m_strCurrentURL;
};
