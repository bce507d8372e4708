// The site of the view's WebBrowser control: the framework's control site plus the browser's
// host interfaces, which hand every call to the view (the window that holds the control), so
// that page boxes carry the program's title.
#pragma once

#include <afxocc.h>
#include <mshtmhst.h>

class CCVLPortView;

class CCVLPHtmlControlSite : public COleControlSite {
public:
    explicit CCVLPHtmlControlSite(COleControlContainer* pCtrlCont) noexcept : COleControlSite(pCtrlCont) {}

    // The view that holds the control, or null.
    CCVLPortView* GetView() const;

protected:
    DECLARE_INTERFACE_MAP()

public:
    BEGIN_INTERFACE_PART(DocHostUIHandler, IDocHostUIHandler)
        STDMETHOD(ShowContextMenu)(DWORD dwID, POINT* ppt, IUnknown* pcmdtReserved, IDispatch* pdispReserved);
        STDMETHOD(GetHostInfo)(DOCHOSTUIINFO* pInfo);
        STDMETHOD(ShowUI)(DWORD dwID, IOleInPlaceActiveObject* pActiveObject, IOleCommandTarget* pCommandTarget,
                          IOleInPlaceFrame* pFrame, IOleInPlaceUIWindow* pDoc);
        STDMETHOD(HideUI)();
        STDMETHOD(UpdateUI)();
        STDMETHOD(EnableModeless)(BOOL fEnable);
        STDMETHOD(OnDocWindowActivate)(BOOL fActivate);
        STDMETHOD(OnFrameWindowActivate)(BOOL fActivate);
        STDMETHOD(ResizeBorder)(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fRameWindow);
        STDMETHOD(TranslateAccelerator)(LPMSG lpMsg, const GUID* pguidCmdGroup, DWORD nCmdID);
        STDMETHOD(GetOptionKeyPath)(LPOLESTR* pchKey, DWORD dw);
        STDMETHOD(GetDropTarget)(IDropTarget* pDropTarget, IDropTarget** ppDropTarget);
        STDMETHOD(GetExternal)(IDispatch** ppDispatch);
        STDMETHOD(TranslateUrl)(DWORD dwTranslate, LPWSTR pchURLIn, LPWSTR* ppchURLOut);
        STDMETHOD(FilterDataObject)(IDataObject* pDO, IDataObject** ppDORet);
    END_INTERFACE_PART(DocHostUIHandler)

    BEGIN_INTERFACE_PART(DocHostShowUI, IDocHostShowUI)
        STDMETHOD(ShowMessage)(HWND hwnd, LPOLESTR lpstrText, LPOLESTR lpstrCaption, DWORD dwType,
                               LPOLESTR lpstrHelpFile, DWORD dwHelpContext, LRESULT* plResult);
        STDMETHOD(ShowHelp)(HWND hwnd, LPOLESTR pszHelpFile, UINT uCommand, DWORD dwData, POINT ptMouse,
                            IDispatch* pDispatchObjectHit);
    END_INTERFACE_PART(DocHostShowUI)
};
