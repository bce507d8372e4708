// A view that hosts the WebBrowser control (CLSID_WebBrowser) as its one child, control id
// AFX_IDW_PANE_FIRST, sized to the view. It wraps the control's IWebBrowser2 (m_pBrowserApp),
// turns the control's DWebBrowserEvents2 into the virtual On... handlers below, puts the
// browser's status text into the frame's message pane and handles Print, Cut, Copy and Paste
// by ExecWB. The IDocHostUIHandler handlers are there for a control site to forward to.
//
// Wrappers return what the control reports, or an empty value (0, FALSE, "", null) when there
// is no browser or the call fails. Interface results carry a reference the caller releases.
#pragma once

#include <windows.h>
#include <docobj.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include "COleVariant.h"
#include "CView.h"
#include "afxres.h"

class CHtmlView : public CView {
    DECLARE_DYNCREATE(CHtmlView)
public:
    CHtmlView() noexcept;
    ~CHtmlView() override;

    // Creates the view window, then the control filling it; FALSE (nothing left) on failure.
    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, CCreateContext* pContext = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnDraw(CDC* pDC) override;

    // Navigation. The flags go to the control as VT_I4, the target frame name and the headers
    // as BSTRs (VT_EMPTY when null), the post data, when there is any, as a one-dimensional
    // VT_UI1 safe array (else VT_EMPTY).
    void Navigate(LPCTSTR URL, DWORD dwFlags = 0, LPCTSTR lpszTargetFrameName = nullptr,
                  LPCTSTR lpszHeaders = nullptr, LPVOID lpvPostData = nullptr, DWORD dwPostDataLen = 0);
    void Navigate2(LPCTSTR lpszURL, DWORD dwFlags = 0, LPCTSTR lpszTargetFrameName = nullptr,
                   LPCTSTR lpszHeaders = nullptr, LPVOID lpvPostData = nullptr, DWORD dwPostDataLen = 0);
    void GoBack();
    void GoForward();
    void GoHome();
    void GoSearch();
    void Refresh();
    void Refresh2(int nLevel);
    void Stop();

    LPDISPATCH GetApplication() const;
    LPDISPATCH GetParentBrowser() const;
    LPDISPATCH GetContainer() const;
    LPDISPATCH GetHtmlDocument() const;
    BOOL GetTopLevelContainer() const;
    CString GetType() const;
    long GetLeft() const;
    void SetLeft(long nNewValue);
    long GetTop() const;
    void SetTop(long nNewValue);
    long GetWidth() const;
    void SetWidth(long nNewValue);
    long GetHeight() const;
    void SetHeight(long nNewValue);
    CString GetLocationName() const;
    CString GetLocationURL() const;
    BOOL GetBusy() const;
    CString GetFullName() const;
    BOOL GetVisible() const;
    void SetVisible(BOOL bNewValue);
    BOOL GetStatusBar() const;
    void SetStatusBar(BOOL bNewValue);
    int GetToolBar() const;
    void SetToolBar(int nNewValue);
    BOOL GetMenuBar() const;
    void SetMenuBar(BOOL bNewValue);
    BOOL GetFullScreen() const;
    void SetFullScreen(BOOL bNewValue);
    OLECMDF QueryStatusWB(OLECMDID cmdID) const;
    void ExecWB(OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT* pvaIn, VARIANT* pvaOut);
    READYSTATE GetReadyState() const;
    BOOL GetOffline() const;
    void SetOffline(BOOL bNewValue);
    BOOL GetSilent() const;
    void SetSilent(BOOL bNewValue);
    BOOL GetRegisterAsBrowser() const;
    void SetRegisterAsBrowser(BOOL bNewValue);
    BOOL GetRegisterAsDropTarget() const;
    void SetRegisterAsDropTarget(BOOL bNewValue);
    BOOL GetTheaterMode() const;
    void SetTheaterMode(BOOL bNewValue);
    BOOL GetAddressBar() const;
    void SetAddressBar(BOOL bNewValue);
    void PutProperty(LPCTSTR lpszProperty, const VARIANT& vtValue);
    BOOL GetProperty(LPCTSTR lpszProperty, CString& strValue);
    COleVariant GetProperty(LPCTSTR lpszProperty);

    // Events of the control.
    virtual void OnNavigateComplete2(LPCTSTR strURL);
    virtual void OnDocumentComplete(LPCTSTR lpszURL);
    virtual void OnCommandStateChange(long nCommand, BOOL bEnable);
    virtual void OnTitleChange(LPCTSTR lpszText);
    // The default shows the text in the frame's message pane.
    virtual void OnStatusTextChange(LPCTSTR lpszText);
    virtual void OnProgressChange(long nProgress, long nProgressMax);
    virtual void OnDownloadBegin();
    virtual void OnDownloadComplete();
    virtual void OnPropertyChange(LPCTSTR lpszProperty);
    virtual void OnQuit();
    virtual void OnVisible(BOOL bVisible);
    virtual void OnToolBar(BOOL bToolBar);
    virtual void OnMenuBar(BOOL bMenuBar);
    virtual void OnStatusBar(BOOL bStatusBar);
    virtual void OnFullScreen(BOOL bFullScreen);
    virtual void OnTheaterMode(BOOL bTheaterMode);

    // IDocHostUIHandler's roles, for a control site to forward to.
    virtual HRESULT OnShowContextMenu(DWORD dwID, LPPOINT ppt, LPUNKNOWN pcmdtReserved, LPDISPATCH pdispReserved);
    virtual HRESULT OnGetHostInfo(DOCHOSTUIINFO* pInfo);
    virtual HRESULT OnShowUI(DWORD dwID, LPOLEINPLACEACTIVEOBJECT pActiveObject, LPOLECOMMANDTARGET pCommandTarget,
                             LPOLEINPLACEFRAME pFrame, LPOLEINPLACEUIWINDOW pDoc);
    virtual HRESULT OnHideUI();
    virtual HRESULT OnUpdateUI();
    virtual HRESULT OnEnableModeless(BOOL fEnable);
    virtual HRESULT OnDocWindowActivate(BOOL fActivate);
    virtual HRESULT OnFrameWindowActivate(BOOL fActivate);
    virtual HRESULT OnResizeBorder(LPCRECT prcBorder, LPOLEINPLACEUIWINDOW pUIWindow, BOOL fFrameWindow);
    virtual HRESULT OnTranslateAccelerator(LPMSG lpMsg, const GUID* pguidCmdGroup, DWORD nCmdID);
    virtual HRESULT OnGetOptionKeyPath(LPOLESTR* pchKey, DWORD dwReserved);
    virtual HRESULT OnGetDropTarget(LPDROPTARGET pDropTarget, LPDROPTARGET* ppDropTarget);
    virtual HRESULT OnGetExternal(LPDISPATCH* lppDispatch);
    virtual HRESULT OnTranslateUrl(DWORD dwTranslate, OLECHAR* pchURLIn, OLECHAR** ppchURLOut);
    virtual HRESULT OnFilterDataObject(LPDATAOBJECT pDataObject, LPDATAOBJECT* ppDataObject);

    // Commands.
    afx_msg void OnFilePrint();
    afx_msg void OnEditCut();
    afx_msg void OnEditCopy();
    afx_msg void OnEditPaste();

    // The control's wrapper window and its IWebBrowser2 (owned: released by OnDestroy and the
    // destructor; set it to null after releasing it yourself).
    CWnd m_wndBrowser;
    IWebBrowser2* m_pBrowserApp = nullptr;
    CCreateContext* m_pCreateContext = nullptr;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

    // The control's events, unpacked for the handlers above.
    void NavigateComplete2(LPDISPATCH pDisp, VARIANT* URL);
    void DocumentComplete(LPDISPATCH pDisp, VARIANT* URL);
    void CommandStateChange(long nCommand, BOOL bEnable);
    void TitleChange(LPCTSTR lpszText);
    void StatusTextChange(LPCTSTR lpszText);
    void ProgressChange(long nProgress, long nProgressMax);
    void DownloadBegin();
    void DownloadComplete();
    void PropertyChange(LPCTSTR lpszProperty);
    void OnQuitEvent();
    void OnVisibleEvent(BOOL bVisible);
    void OnToolBarEvent(BOOL bToolBar);
    void OnMenuBarEvent(BOOL bMenuBar);
    void OnStatusBarEvent(BOOL bStatusBar);
    void OnFullScreenEvent(BOOL bFullScreen);
    void OnTheaterModeEvent(BOOL bTheaterMode);
    DECLARE_EVENTSINK_MAP()
};
