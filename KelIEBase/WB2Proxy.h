// The browser proxy: a complete IWebBrowser2 that passes every call on to the browser it holds
// (E_UNEXPECTED while it holds none), so that a script keeps one object whichever browser the
// automation object has attached. Embedded in the automation object (see ComOwnedObject.h).
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <exdisp.h>

#include "KelIEBase.h"

// Its IDispatch goes through the SHDocVw type library, so a script's late-bound calls land on the
// forwarding methods below. The only state is m_spBrowser, which AttachToIE sets and Detach
// clears; every call reads it afresh, so a script's reference to the proxy outlives any one
// browser.
class ATL_NO_VTABLE CWB2Proxy
    : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
      public ATL::CComCoClass<CWB2Proxy, &CLSID_WB2Proxy>,
      public ATL::IDispatchImpl<IWebBrowser2, &IID_IWebBrowser2, &LIBID_SHDocVw, 1, 1> {
public:
    // Starts with no browser, so every forwarded call returns E_UNEXPECTED until AttachToIE
    // succeeds.
    CWB2Proxy() noexcept = default;
    // Destruction releases the held browser through its smart pointer.
    virtual ~CWB2Proxy() = default;

    // IDispatch, IWebBrowser and IWebBrowserApp are all bases of IWebBrowser2, so each resolves to
    // the same vtable and one object serves all four interface ids.
    BEGIN_COM_MAP(CWB2Proxy)
    COM_INTERFACE_ENTRY_IID(IID_IDispatch, IWebBrowser2)
    COM_INTERFACE_ENTRY_IID(IID_IWebBrowser, IWebBrowser2)
    COM_INTERFACE_ENTRY_IID(IID_IWebBrowserApp, IWebBrowser2)
    COM_INTERFACE_ENTRY(IWebBrowser2)
    END_COM_MAP()

#define WB2_FORWARD(name, params, args) \
    STDMETHOD(name) params override { return m_spBrowser ? m_spBrowser->name args : E_UNEXPECTED; }

    WB2_FORWARD(GoBack, (), ())
    WB2_FORWARD(GoForward, (), ())
    WB2_FORWARD(GoHome, (), ())
    WB2_FORWARD(GoSearch, (), ())
    WB2_FORWARD(Navigate, (BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData, VARIANT* Headers),
                (URL, Flags, TargetFrameName, PostData, Headers))
    WB2_FORWARD(Refresh, (), ())
    WB2_FORWARD(Refresh2, (VARIANT* Level), (Level))
    WB2_FORWARD(Stop, (), ())
    WB2_FORWARD(get_Application, (IDispatch** ppDisp), (ppDisp))
    WB2_FORWARD(get_Parent, (IDispatch** ppDisp), (ppDisp))
    WB2_FORWARD(get_Container, (IDispatch** ppDisp), (ppDisp))
    WB2_FORWARD(get_Document, (IDispatch** ppDisp), (ppDisp))
    WB2_FORWARD(get_TopLevelContainer, (VARIANT_BOOL* pBool), (pBool))
    WB2_FORWARD(get_Type, (BSTR* Type), (Type))
    WB2_FORWARD(get_Left, (LONG* pl), (pl))
    WB2_FORWARD(put_Left, (LONG Left), (Left))
    WB2_FORWARD(get_Top, (LONG* pl), (pl))
    WB2_FORWARD(put_Top, (LONG Top), (Top))
    WB2_FORWARD(get_Width, (LONG* pl), (pl))
    WB2_FORWARD(put_Width, (LONG Width), (Width))
    WB2_FORWARD(get_Height, (LONG* pl), (pl))
    WB2_FORWARD(put_Height, (LONG Height), (Height))
    WB2_FORWARD(get_LocationName, (BSTR* LocationName), (LocationName))
    WB2_FORWARD(get_LocationURL, (BSTR* LocationURL), (LocationURL))
    WB2_FORWARD(get_Busy, (VARIANT_BOOL* pBool), (pBool))
    WB2_FORWARD(Quit, (), ())
    WB2_FORWARD(ClientToWindow, (int* pcx, int* pcy), (pcx, pcy))
    WB2_FORWARD(PutProperty, (BSTR Property, VARIANT vtValue), (Property, vtValue))
    WB2_FORWARD(GetProperty, (BSTR Property, VARIANT* pvtValue), (Property, pvtValue))
    WB2_FORWARD(get_Name, (BSTR* Name), (Name))
    // Passed on first; a browser that is one tab of a frame has no window of its own, and then
    // the top-level window above its tab is the answer.
    STDMETHOD(get_HWND)(SHANDLE_PTR* pHWND) override;
    // Forwarded calls pass their arguments and out-pointers unchanged, so what they fill in and
    // who owns it follow the browser's own rules; the proxy adds no reference or check.
    WB2_FORWARD(get_FullName, (BSTR* FullName), (FullName))
    WB2_FORWARD(get_Path, (BSTR* Path), (Path))
    WB2_FORWARD(get_Visible, (VARIANT_BOOL* pBool), (pBool))
    WB2_FORWARD(put_Visible, (VARIANT_BOOL Value), (Value))
    WB2_FORWARD(get_StatusBar, (VARIANT_BOOL* pBool), (pBool))
    WB2_FORWARD(put_StatusBar, (VARIANT_BOOL Value), (Value))
    WB2_FORWARD(get_StatusText, (BSTR* StatusText), (StatusText))
    WB2_FORWARD(put_StatusText, (BSTR StatusText), (StatusText))
    WB2_FORWARD(get_ToolBar, (int* Value), (Value))
    WB2_FORWARD(put_ToolBar, (int Value), (Value))
    WB2_FORWARD(get_MenuBar, (VARIANT_BOOL* Value), (Value))
    WB2_FORWARD(put_MenuBar, (VARIANT_BOOL Value), (Value))
    WB2_FORWARD(get_FullScreen, (VARIANT_BOOL* pbFullScreen), (pbFullScreen))
    WB2_FORWARD(put_FullScreen, (VARIANT_BOOL bFullScreen), (bFullScreen))
    WB2_FORWARD(Navigate2, (VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData, VARIANT* Headers),
                (URL, Flags, TargetFrameName, PostData, Headers))
    WB2_FORWARD(QueryStatusWB, (OLECMDID cmdID, OLECMDF* pcmdf), (cmdID, pcmdf))
    WB2_FORWARD(ExecWB, (OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT* pvaIn, VARIANT* pvaOut),
                (cmdID, cmdexecopt, pvaIn, pvaOut))
    WB2_FORWARD(ShowBrowserBar, (VARIANT* pvaClsid, VARIANT* pvarShow, VARIANT* pvarSize), (pvaClsid, pvarShow, pvarSize))
    WB2_FORWARD(get_ReadyState, (READYSTATE* plReadyState), (plReadyState))
    WB2_FORWARD(get_Offline, (VARIANT_BOOL* pbOffline), (pbOffline))
    WB2_FORWARD(put_Offline, (VARIANT_BOOL bOffline), (bOffline))
    WB2_FORWARD(get_Silent, (VARIANT_BOOL* pbSilent), (pbSilent))
    WB2_FORWARD(put_Silent, (VARIANT_BOOL bSilent), (bSilent))
    WB2_FORWARD(get_RegisterAsBrowser, (VARIANT_BOOL* pbRegister), (pbRegister))
    WB2_FORWARD(put_RegisterAsBrowser, (VARIANT_BOOL bRegister), (bRegister))
    WB2_FORWARD(get_RegisterAsDropTarget, (VARIANT_BOOL* pbRegister), (pbRegister))
    WB2_FORWARD(put_RegisterAsDropTarget, (VARIANT_BOOL bRegister), (bRegister))
    WB2_FORWARD(get_TheaterMode, (VARIANT_BOOL* pbRegister), (pbRegister))
    WB2_FORWARD(put_TheaterMode, (VARIANT_BOOL bRegister), (bRegister))
    WB2_FORWARD(get_AddressBar, (VARIANT_BOOL* Value), (Value))
    WB2_FORWARD(put_AddressBar, (VARIANT_BOOL Value), (Value))
    WB2_FORWARD(get_Resizable, (VARIANT_BOOL* Value), (Value))
    WB2_FORWARD(put_Resizable, (VARIANT_BOOL Value), (Value))

#undef WB2_FORWARD

    // Holds pBrowser's IWebBrowser2 in place of the browser held so far: E_POINTER for a null
    // object, else the QueryInterface result (failing: nothing held).
    HRESULT AttachToIE(IUnknown* pBrowser);
    // This always returns S_OK, even when nothing was held. Afterwards every forwarded call
    // returns E_UNEXPECTED, and get_HWND does too.
    HRESULT Detach();

    // The raw pointer gets no AddRef; it stays valid only while the proxy holds that browser.
    IWebBrowser2* Browser() const noexcept { return m_spBrowser; }
    bool IsAttached() const noexcept { return m_spBrowser != nullptr; }

private:
    // This is the proxy's whole state: null means detached. It is replaced only by AttachToIE and
    // cleared by Detach.
    ATL::CComPtr<IWebBrowser2> m_spBrowser;
};
