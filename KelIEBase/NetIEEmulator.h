// The browser automation object: coclass NetIEEmulator of KelIEBaseLib
// ("KelIEBase.NetIEEmulator"). A playback script starts or attaches Internet Explorer with it,
// navigates by GET or POST, waits, reads the page and finds windows, tabs, documents and frames.
// The browser is held through the embedded proxy and watched by the event sink while logging is
// on. Outcomes such as "not found" are results; HRESULTs report calling errors.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>
#include <atlstr.h>
#include <mshtml.h>

#include "ComOwnedObject.h"
#include "KelIEBaseModule.h"
#include "WB2Proxy.h"

class ATL_NO_VTABLE CNetIEEmulator
    : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
      public ATL::CComCoClass<CNetIEEmulator, &CLSID_NetIEEmulator>,
      public ATL::IDispatchImpl<INetIEEmulator, &IID_INetIEEmulator, &LIBID_KelIEBaseLib, 1, 0>,
      public ATL::IObjectSafetyImpl<CNetIEEmulator, 0>,
      public ATL::IObjectWithSiteImpl<CNetIEEmulator> {
public:
    CNetIEEmulator() noexcept = default;
    virtual ~CNetIEEmulator() = default;

    // Registry script 102, with the class id.
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CNetIEEmulator)
    COM_INTERFACE_ENTRY(INetIEEmulator)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IObjectSafety)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    END_COM_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    // Starting, attaching, navigating and waiting.
    STDMETHOD(CreateBrowser)(VARIANT_BOOL boolForceNewProcess) override;
    STDMETHOD(CreateBrowserAtURL)(BSTR bstrURL) override;
    STDMETHOD(AttachBrowser)(VARIANT varHandleOrItf) override;
    STDMETHOD(ObtainBrowserObject)(IUnknown** ppUnkWB2) override;
    STDMETHOD(HTTPPost)(BSTR url, BSTR postargs, long timeout, BSTR* outbuffer) override;
    STDMETHOD(HTTPGet)(BSTR url, long timeout, BSTR* outbuffer) override;
    STDMETHOD(CloseIEOnLaunch)(VARIANT_BOOL boolCloseOnLaunch) override;
    STDMETHOD(WaitForBrowser)(VARIANT varFrameID, long timeout, BSTR* outbuffer) override;
    STDMETHOD(BrowserIdle)(long* plStatus) override;
    STDMETHOD(IsURLProtectedMode)(BSTR bstrURL, VARIANT_BOOL* pboolURLIsProtectedMode) override;
    STDMETHOD(get_Visible)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_Visible)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_SearchAllProcesses)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_SearchAllProcesses)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_FindByStart)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_FindByStart)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_SearchIETabs)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_SearchIETabs)(VARIANT_BOOL newVal) override;

    // Finding windows, tabs, documents and frames (NetIEEmulatorFind.cpp).
    STDMETHOD(GetDocByContents)(BSTR bstrSearchText, IUnknown** ppUnkHD2) override;
    STDMETHOD(GetTabHWND)(VARIANT varDocWndBrowser, long* plHWND) override;
    STDMETHOD(GetTopBrowser)(VARIANT varDocWndBrowser, IUnknown** ppUnkWB2) override;
    STDMETHOD(GetBOByContents)(BSTR bstrSearchString, IUnknown** pUnkOut) override;
    STDMETHOD(GetBOByTitle)(BSTR title, IUnknown** bo) override;
    STDMETHOD(GetBOByDocument)(IUnknown* pdoc2, IUnknown** bo) override;
    STDMETHOD(GetDocByTitle)(BSTR title, VARIANT varFrameID, IUnknown** ppUnkHD2) override;
    STDMETHOD(GetWindowByHandle)(long hWnd, IUnknown** ppUnkHW2) override;
    STDMETHOD(GetFrameDoc)(IUnknown* pUnkContainerHD2, VARIANT varFrameID, IUnknown** ppUnkFrameHD2) override;

    // Filling forms and clicking links and elements (NetIEEmulatorForms.cpp). Status 0 done, -1 no
    // document, -2 nothing matched; FormFill -102 when the forms cannot be read.
    STDMETHOD(FormFill)(VARIANT varFrameID, BSTR bargs, long* plStatus) override;
    STDMETHOD(ClickAnchorByHREF)(VARIANT varFrameID, BSTR hreftext, long matchtail, long* plStatus) override;
    STDMETHOD(ClickElementByAttribute)(VARIANT varFrameID, BSTR tagname, BSTR attributename, BSTR attributevalue,
                                       long* plStatus) override;
    STDMETHOD(ClickFormElementByAttribute)(VARIANT varFrameID, BSTR formname, BSTR tagname, BSTR attributename,
                                           BSTR attributevalue, long* plStatus) override;

    // Top-level windows and the message box (NetIEEmulatorWindows.cpp).
    STDMETHOD(BringToFront)(long hWnd) override;
    STDMETHOD(CloseWindowByTitle)(BSTR title, long* plStatus) override;
    STDMETHOD(BringToFrontByTitle)(BSTR title, long* plStatus) override;
    STDMETHOD(ShowMessage)(BSTR message, BSTR caption) override;
    STDMETHOD(IESendMessageText)(long hWnd, BSTR wintext, long* cc) override;
    STDMETHOD(IEFindWindowEx)(long hwndParent, BSTR winclass, long childafter, long* hwndReg) override;

    // Page buffers (NetIEEmulatorPageText.cpp), dialogs and captures (NetIEEmulatorDialogs.cpp).
    STDMETHOD(FrameBuffer)(VARIANT varFrameID, BSTR* outstr) override;
    STDMETHOD(GetIEBOPageBuffer)(IUnknown* pbrowserinterface, BSTR* outbuffer) override;
    STDMETHOD(DoBasicAuthorizationPopup)(long popupwait, BSTR title, BSTR user, BSTR bstrPassword,
                                         long* plStatus) override;
    STDMETHOD(CloseChildDialogByButton)(BSTR buttonTitle, long* plStatus) override;
    STDMETHOD(PDFSaveToFile)(BSTR filename, long dialogDelayMSecs, long overwrite, long* plStatus) override;
    STDMETHOD(CloseChildDialogByButtonAsync)(BSTR buttonTitle, long dialogDelayMSecs, long dialogRetries,
                                             long* plStatus) override;
    STDMETHOD(GetDocPageBuffer)(IUnknown* pdoc2, BSTR* outbuffer) override;
    STDMETHOD(GetDocPageBufferWithFrames)(IUnknown* pUnkDoc2, BSTR* pbstrOutBuffer) override;

    // The idle test: not busy, ready state complete and every readable document complete.
    bool IsBrowserIdle();
    // The page source of the attached document or of the frame a FrameID selects; empty when
    // there is none.
    void ReadFrameBuffer(const VARIANT* pFrameID, BSTR* pbstrSource);
    // The first top-level window whose lower-cased title contains the lower-cased pattern (with
    // FindByStart: begins with it), among the IE process's windows or, with SearchAllProcesses,
    // all; null when none does.
    HWND FindWindowByTitle(const CStringA& title);
    // The attached browser's document, or the frame document a FrameID selects; null when none.
    void GetFrameDocument(const VARIANT* pFrameID, IHTMLDocument2** ppDoc);

private:
    enum class Navigation { Get, Post };

    HRESULT Navigate(BSTR url, const CStringA& body, long timeout, BSTR* outbuffer);
    HRESULT NavigateAttached(const char* pszName, BSTR url, VARIANT* pBody, VARIANT* pHeaders);
    HRESULT AttachFound(IUnknown* pBrowser);
    // The first element of the tag whose attribute matches is clicked; with a form name (not
    // null) it must be an INPUT or SELECT of the form of that name.
    HRESULT ClickByAttribute(const VARIANT* pFrameID, const wchar_t* formname, BSTR tagname, BSTR attributename,
                             BSTR attributevalue, long* plStatus);
    void ConnectEventSink();
    void DisconnectEventSink();
    void LetBrowserGo(bool bQuit);
    static bool ShowFlagSet();
    static void SetFlag(bool* member, VARIANT_BOOL value) noexcept { *member = value == VARIANT_TRUE; }
    static HRESULT GetFlag(bool member, VARIANT_BOOL* pVal) noexcept;

    CComOwnedObject<CWB2Proxy> m_proxy;
    ATL::CComPtr<IDispatch> m_spSink;
    bool m_bProtectedMode = false;
    DWORD m_dwEventCookie = 0;
    bool m_bSearchAllProcesses = false;
    bool m_bFindByStart = false;
    bool m_bCloseIEOnLaunch = false;
    HWND m_hwndIE = nullptr;
    CStringA m_strTitlePattern;
    HWND m_hwndFound = nullptr;
    DWORD m_dwIEProcessId = 0;
    DWORD m_dwProcessFilter = 0;
    bool m_bSearchIETabs = true;

    static BOOL CALLBACK MatchTitle(HWND hwnd, LPARAM lParam);
};

