// The browser object that CVLPort gives other processes ("WM_HTML_GETOBJECT"): IWebBrowser2 on
// top of the view. Most methods drive the view's WebBrowser control; a few answer for the window
// around it. Created and bound by the view; once the view is gone every method that needs it
// fails with E_FAIL. Every out value is emptied first, whatever the method then returns.
#pragma once

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>
#include <exdisp.h>

#include "CVLPort.h"

// Only a pointer to the view is held, so a forward declaration is enough.
class CCVLPortView;

// Reference counting is not interlocked, so all calls must come from one thread. IDispatchImpl
// serves dispatch calls from the IWebBrowser2 type information of SHDocVw, version 1.1.
class ATL_NO_VTABLE CWebOCHandler
    : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
      public ATL::CComCoClass<CWebOCHandler, &CLSID_WebOCHandler>,
      public ISupportErrorInfo,
      public ATL::IDispatchImpl<IWebBrowser2, &IID_IWebBrowser2, &LIBID_SHDocVw, 1, 1> {
public:
    CWebOCHandler() noexcept = default;

    // Not registered and not creatable from outside.
    static HRESULT WINAPI UpdateRegistry(BOOL) { return S_OK; }

    // IWebBrowserApp, IWebBrowser and IDispatch are all answered with the IWebBrowser2 vtable,
    // which begins with each of them through inheritance.
    BEGIN_COM_MAP(CWebOCHandler)
        COM_INTERFACE_ENTRY(IWebBrowser2)
        COM_INTERFACE_ENTRY_IID(IID_IWebBrowserApp, IWebBrowser2)
        COM_INTERFACE_ENTRY_IID(IID_IWebBrowser, IWebBrowser2)
        COM_INTERFACE_ENTRY_IID(IID_IDispatch, IWebBrowser2)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    HRESULT FinalConstruct() { return S_OK; }
    // Nothing to release, since the view is not owned.
    void FinalRelease() {}

    // Binds the object to its view; null unbinds it.
    void SetView(CCVLPortView* pView) noexcept { m_pView = pView; }

    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

    STDMETHOD(GoBack)() override;
    STDMETHOD(GoForward)() override;
    STDMETHOD(GoHome)() override;
    STDMETHOD(GoSearch)() override;
    // The URL is a plain BSTR. The optional arguments may be omitted (VT_ERROR), empty or
    // by-reference.
    STDMETHOD(Navigate)(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                        VARIANT* Headers) override;
    STDMETHOD(Refresh)() override;
    // Level may be omitted, a number, or text that converts to one; other text fails with
    // E_INVALIDARG.
    STDMETHOD(Refresh2)(VARIANT* Level) override;
    STDMETHOD(Stop)() override;
    STDMETHOD(get_Application)(IDispatch** ppDisp) override;
    STDMETHOD(get_Parent)(IDispatch** ppDisp) override;
    STDMETHOD(get_Container)(IDispatch** ppDisp) override;
    STDMETHOD(get_Document)(IDispatch** ppDisp) override;
    STDMETHOD(get_TopLevelContainer)(VARIANT_BOOL* pBool) override;
    STDMETHOD(get_Type)(BSTR* Type) override;
    STDMETHOD(get_Left)(LONG* pl) override;
    STDMETHOD(put_Left)(LONG Left) override;
    STDMETHOD(get_Top)(LONG* pl) override;
    STDMETHOD(put_Top)(LONG Top) override;
    STDMETHOD(get_Width)(LONG* pl) override;
    STDMETHOD(put_Width)(LONG Width) override;
    STDMETHOD(get_Height)(LONG* pl) override;
    STDMETHOD(put_Height)(LONG Height) override;
    STDMETHOD(get_LocationName)(BSTR* LocationName) override;
    STDMETHOD(get_LocationURL)(BSTR* LocationURL) override;
    STDMETHOD(get_Busy)(VARIANT_BOOL* pBool) override;
    // Posts SC_CLOSE to the frame and returns before the window closes.
    STDMETHOD(Quit)() override;
    // Returns the view's HRESULT.
    STDMETHOD(ClientToWindow)(int* pcx, int* pcy) override;
    STDMETHOD(PutProperty)(BSTR Property, VARIANT vtValue) override;
    STDMETHOD(GetProperty)(BSTR Property, VARIANT* pvtValue) override;
    STDMETHOD(get_Name)(BSTR* Name) override;
    // Yields the frame's window handle.
    STDMETHOD(get_HWND)(SHANDLE_PTR* pHWND) override;
    STDMETHOD(get_FullName)(BSTR* FullName) override;
    STDMETHOD(get_Path)(BSTR* Path) override;
    STDMETHOD(get_Visible)(VARIANT_BOOL* pBool) override;
    STDMETHOD(put_Visible)(VARIANT_BOOL Value) override;
    STDMETHOD(get_StatusBar)(VARIANT_BOOL* pBool) override;
    STDMETHOD(put_StatusBar)(VARIANT_BOOL Value) override;
    STDMETHOD(get_StatusText)(BSTR* StatusText) override;
    STDMETHOD(put_StatusText)(BSTR StatusText) override;
    STDMETHOD(get_ToolBar)(int* Value) override;
    STDMETHOD(put_ToolBar)(int Value) override;
    STDMETHOD(get_MenuBar)(VARIANT_BOOL* Value) override;
    STDMETHOD(put_MenuBar)(VARIANT_BOOL Value) override;
    STDMETHOD(get_FullScreen)(VARIANT_BOOL* pbFullScreen) override;
    STDMETHOD(put_FullScreen)(VARIANT_BOOL bFullScreen) override;
    // Unlike Navigate, the URL is a VARIANT: it may be by-reference, and any non-string counts as
    // an empty URL.
    STDMETHOD(Navigate2)(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                         VARIANT* Headers) override;
    STDMETHOD(QueryStatusWB)(OLECMDID cmdID, OLECMDF* pcmdf) override;
    STDMETHOD(ExecWB)(OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT* pvaIn, VARIANT* pvaOut) override;
    // Always fails with E_FAIL.
    STDMETHOD(ShowBrowserBar)(VARIANT* pvaClsid, VARIANT* pvarShow, VARIANT* pvarSize) override;
    STDMETHOD(get_ReadyState)(READYSTATE* plReadyState) override;
    STDMETHOD(get_Offline)(VARIANT_BOOL* pbOffline) override;
    STDMETHOD(put_Offline)(VARIANT_BOOL bOffline) override;
    STDMETHOD(get_Silent)(VARIANT_BOOL* pbSilent) override;
    STDMETHOD(put_Silent)(VARIANT_BOOL bSilent) override;
    STDMETHOD(get_RegisterAsBrowser)(VARIANT_BOOL* pbRegister) override;
    STDMETHOD(put_RegisterAsBrowser)(VARIANT_BOOL bRegister) override;
    STDMETHOD(get_RegisterAsDropTarget)(VARIANT_BOOL* pbRegister) override;
    STDMETHOD(put_RegisterAsDropTarget)(VARIANT_BOOL bRegister) override;
    STDMETHOD(get_TheaterMode)(VARIANT_BOOL* pbRegister) override;
    STDMETHOD(put_TheaterMode)(VARIANT_BOOL bRegister) override;
    STDMETHOD(get_AddressBar)(VARIANT_BOOL* Value) override;
    STDMETHOD(put_AddressBar)(VARIANT_BOOL Value) override;
    STDMETHOD(get_Resizable)(VARIANT_BOOL* Value) override;
    STDMETHOD(put_Resizable)(VARIANT_BOOL Value) override;

private:
    // Navigate and Navigate2 both use this once their URL is converted; bNavigate2 picks which
    // view method receives the arguments. Needs a bound view.
    HRESULT NavigateView(const CString& url, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                         VARIANT* Headers, bool bNavigate2);

    // Changed only through SetView, and each method tests it for null before use. The view must
    // clear it before it is destroyed, because a stale pointer passes that test.
    CCVLPortView* m_pView = nullptr;  // not owned
};
