// The WebBrowser control of the stand-in: an in-place object that a container creates, sites and
// drives through IWebBrowser2. It draws nothing. Pages come from the server through WinINet
// (PageFetch); the container sees the events Internet Explorer would fire for them, and the
// page's directives (PageDirectives.h) add the events a page script would cause.
//
// GetProperty("webstub.log") gives one line per Navigate/Navigate2 call, per ExecWB, per
// Refresh2 and per box answer, so a test can see what reached the control; any other property
// name reads and writes a plain property bag.
//
// CORV_WEBSTUB_FAIL in the environment makes the control fail the way a broken browser would:
// "create" (no object), "nobrowser" (no IWebBrowser2), "navigate" (Navigate and Navigate2 fail).
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <ocidl.h>
#include <oleidl.h>

#include <atlbase.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ComStubs.h"
#include "EventConnectionPoint.h"
#include "PageFetch.h"

namespace webstub {

// The control answers IConnectionPointContainer itself and takes the rest of its interfaces from
// the ComStubs bases, overriding only the members declared here; one object serves every
// interface, so all of them share the fields below.
class WebBrowserControl final : public IWebBrowser2NotImplemented,
                          public IOleObjectNotImplemented,
                          public IOleInPlaceObjectNotImplemented,
                          public IPersistStreamInitNotImplemented,
                          public IConnectionPointContainer {
public:
    // The object for CoCreateInstance; fails as "create" asks.
    static HRESULT Create(REFIID riid, void** ppv);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    // The count starts at 1 (m_ref), so a freshly constructed object already holds one reference
    // before any caller adds its own.
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IOleObject
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) override;
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** ppClientSite) override;
    // Host names are accepted and dropped; nothing in the control keeps them.
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close(DWORD dwSaveOption) override;
    HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex,
                                     HWND hwndParent, LPCRECT lprcPosRect) override;
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD* pdwConnection) override;
    // Every cookie is accepted, whether or not Advise handed it out.
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) override;

    // IOleWindow, IOleInPlaceObject
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override;
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
    // Returns S_OK without changing any state.
    HRESULT STDMETHODCALLTYPE UIDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) override;

    // IPersist, IPersistStreamInit
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override;
    // Reports success without resetting history, location or properties.
    HRESULT STDMETHODCALLTYPE InitNew() override { return S_OK; }

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // IWebBrowser
    HRESULT STDMETHODCALLTYPE GoBack() override;
    HRESULT STDMETHODCALLTYPE GoForward() override;
    HRESULT STDMETHODCALLTYPE GoHome() override;
    HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                       VARIANT* Headers) override;
    HRESULT STDMETHODCALLTYPE Refresh() override;
    HRESULT STDMETHODCALLTYPE Refresh2(VARIANT* Level) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE get_Application(IDispatch** ppDisp) override;
    HRESULT STDMETHODCALLTYPE get_Type(BSTR* Type) override;
    // The put_ members for Left, Top, Width and Height only store the number, so what the
    // container sets is what it reads back; none of these inline setters touches m_window.
    HRESULT STDMETHODCALLTYPE get_Left(LONG* pl) override { return GetLong(m_left, pl); }
    HRESULT STDMETHODCALLTYPE put_Left(LONG Left) override { m_left = Left; return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Top(LONG* pl) override { return GetLong(m_top, pl); }
    HRESULT STDMETHODCALLTYPE put_Top(LONG Top) override { m_top = Top; return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Width(LONG* pl) override { return GetLong(m_width, pl); }
    HRESULT STDMETHODCALLTYPE put_Width(LONG Width) override { m_width = Width; return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Height(LONG* pl) override { return GetLong(m_height, pl); }
    HRESULT STDMETHODCALLTYPE put_Height(LONG Height) override { m_height = Height; return S_OK; }
    HRESULT STDMETHODCALLTYPE get_LocationName(BSTR* LocationName) override;
    HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR* LocationURL) override;
    HRESULT STDMETHODCALLTYPE get_Busy(VARIANT_BOOL* pBool) override;

    // IWebBrowserApp
    HRESULT STDMETHODCALLTYPE GetProperty(BSTR Property, VARIANT* pvtValue) override;
    HRESULT STDMETHODCALLTYPE PutProperty(BSTR Property, VARIANT vtValue) override;
    // put_Visible is defined out of line, unlike the plain setters such as put_FullScreen, so it
    // may do more than store the value.
    HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* pBool) override { return GetBool(m_visible, pBool); }
    HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL Value) override;
    HRESULT STDMETHODCALLTYPE get_StatusBar(VARIANT_BOOL* pBool) override { return GetBool(m_statusBar, pBool); }
    HRESULT STDMETHODCALLTYPE put_StatusBar(VARIANT_BOOL Value) override;
    HRESULT STDMETHODCALLTYPE get_StatusText(BSTR* StatusText) override;
    HRESULT STDMETHODCALLTYPE put_StatusText(BSTR StatusText) override;
    HRESULT STDMETHODCALLTYPE get_ToolBar(int* Value) override;
    HRESULT STDMETHODCALLTYPE put_ToolBar(int Value) override;
    HRESULT STDMETHODCALLTYPE get_MenuBar(VARIANT_BOOL* Value) override { return GetBool(m_menuBar, Value); }
    HRESULT STDMETHODCALLTYPE put_MenuBar(VARIANT_BOOL Value) override;
    HRESULT STDMETHODCALLTYPE get_FullScreen(VARIANT_BOOL* pbFullScreen) override { return GetBool(m_fullScreen, pbFullScreen); }
    // The value is stored as given, not normalized: a caller that passes 1 instead of VARIANT_TRUE
    // (-1) reads back 1.
    HRESULT STDMETHODCALLTYPE put_FullScreen(VARIANT_BOOL bFullScreen) override { m_fullScreen = bFullScreen; return S_OK; }

    // IWebBrowser2
    HRESULT STDMETHODCALLTYPE Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                        VARIANT* Headers) override;
    HRESULT STDMETHODCALLTYPE QueryStatusWB(OLECMDID cmdID, OLECMDF* pcmdf) override;
    HRESULT STDMETHODCALLTYPE ExecWB(OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT* pvaIn, VARIANT* pvaOut) override;
    HRESULT STDMETHODCALLTYPE get_ReadyState(READYSTATE* plReadyState) override;
    // This setter and the ones below store their argument unchanged and report S_OK, like
    // put_FullScreen.
    HRESULT STDMETHODCALLTYPE get_Offline(VARIANT_BOOL* pbOffline) override { return GetBool(m_offline, pbOffline); }
    HRESULT STDMETHODCALLTYPE put_Offline(VARIANT_BOOL bOffline) override { m_offline = bOffline; return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Silent(VARIANT_BOOL* pbSilent) override { return GetBool(m_silent, pbSilent); }
    HRESULT STDMETHODCALLTYPE put_Silent(VARIANT_BOOL bSilent) override { m_silent = bSilent; return S_OK; }
    HRESULT STDMETHODCALLTYPE get_RegisterAsBrowser(VARIANT_BOOL* p) override { return GetBool(m_registerAsBrowser, p); }
    HRESULT STDMETHODCALLTYPE put_RegisterAsBrowser(VARIANT_BOOL b) override { m_registerAsBrowser = b; return S_OK; }
    HRESULT STDMETHODCALLTYPE get_RegisterAsDropTarget(VARIANT_BOOL* p) override { return GetBool(m_registerAsDropTarget, p); }
    HRESULT STDMETHODCALLTYPE put_RegisterAsDropTarget(VARIANT_BOOL b) override { m_registerAsDropTarget = b; return S_OK; }
    HRESULT STDMETHODCALLTYPE get_TheaterMode(VARIANT_BOOL* p) override { return GetBool(m_theaterMode, p); }
    HRESULT STDMETHODCALLTYPE put_TheaterMode(VARIANT_BOOL b) override { m_theaterMode = b; return S_OK; }
    HRESULT STDMETHODCALLTYPE get_AddressBar(VARIANT_BOOL* p) override { return GetBool(m_addressBar, p); }
    HRESULT STDMETHODCALLTYPE put_AddressBar(VARIANT_BOOL b) override { m_addressBar = b; return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Resizable(VARIANT_BOOL* p) override { return GetBool(m_resizable, p); }
    HRESULT STDMETHODCALLTYPE put_Resizable(VARIANT_BOOL b) override { m_resizable = b; return S_OK; }

private:
    // Tells NavigateRequest and FinishPage whether a load is a new entry, a step through
    // m_history, or a reload of the current entry.
    enum class Move { New, Back, Forward, Refresh };
    // Holds the arguments of one Navigate or Navigate2 call as owned strings and bytes, so nothing
    // in it depends on the caller's BSTRs or VARIANTs once the call returns.
    struct Request {
        std::wstring url, target, headers;
        long flags = 0;
        std::vector<BYTE> postData;
    };

    // The constructor is private and copying is deleted, so objects come only from Create and live
    // by their reference count.
    WebBrowserControl();
    ~WebBrowserControl();
    WebBrowserControl(const WebBrowserControl&) = delete;
    WebBrowserControl& operator=(const WebBrowserControl&) = delete;

    // These helpers copy a field into the caller's out pointer and are shared by all the inline
    // getters.
    static HRESULT GetLong(LONG value, LONG* p);
    static HRESULT GetBool(VARIANT_BOOL value, VARIANT_BOOL* p);
    // A window procedure must be a free or static function, so the messages sent to m_notify reach
    // the instance through this static entry.
    static LRESULT CALLBACK NotifyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // The request is taken by value because it is kept beyond the call that built it.
    HRESULT NavigateRequest(Request request, Move move);
    // The id has the same type as m_nextFetchId, which numbers the page fetches this control
    // starts.
    void OnFetchDone(WPARAM id);
    void FinishPage(const PageFetch& fetch, Move move);
    void RunDirectives(const std::wstring& page);
    void ShowBox(const std::wstring& kind, const std::wstring& text, UINT type);
    void AppendLog(const std::wstring& line);
    // The first argument names the object the event reports on, so the same code can fire for
    // Browser() or for another dispatch object.
    void FireNavigateComplete(IDispatch* who, DISPID id, const std::wstring& url);
    void FireBool(DISPID id, VARIANT_BOOL value);
    void FireLong(DISPID id, long value);
    void FireText(DISPID id, const std::wstring& text);
    void DestroyControlWindow();
    // The pointer is a plain cast of this and carries no AddRef of its own.
    IDispatch* Browser() { return static_cast<IWebBrowser2*>(this); }

    // Starts at 1; see AddRef.
    LONG m_ref = 1;
    std::string m_fail;  // CORV_WEBSTUB_FAIL
    // Holds a counted reference to the container's site for as long as it is stored here.
    ATL::CComPtr<IOleClientSite> m_site;
    HWND m_window = nullptr;  // the control's child window while in place
    HWND m_notify = nullptr;  // message-only window that the page fetches report to
    EventConnectionPoint m_events;
    ATL::CComPtr<IDispatch> m_innerFrame;

    // m_historyIndex indexes m_history, and -1 means no entry has been loaded yet.
    std::vector<std::wstring> m_history;
    int m_historyIndex = -1;
    // m_log is the text that GetProperty("webstub.log") returns; AppendLog adds to it.
    std::wstring m_location, m_title, m_statusText, m_log;
    // Holds any property name other than webstub.log; CComVariant keeps its own copy of each
    // stored value.
    std::map<std::wstring, ATL::CComVariant> m_properties;

    // m_fetchMove and m_fetchHistoryIndex record how this fetch was started, so that its
    // completion can update history the right way.
    std::shared_ptr<PageFetch> m_fetch;  // the navigation under way
    Move m_fetchMove = Move::New;
    int m_fetchHistoryIndex = -1;
    // Each new fetch takes the next id, counting from 1.
    WPARAM m_nextFetchId = 1;
    // The ready state starts out uninitialized and is what get_ReadyState reports.
    READYSTATE m_readyState = READYSTATE_UNINITIALIZED;

    // Both dimensions stay zero until SetExtent stores an extent.
    SIZEL m_extent = {};
    LONG m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    // The defaults are: Visible, StatusBar, ToolBar, MenuBar, RegisterAsDropTarget, AddressBar and
    // Resizable start true; FullScreen, Offline, Silent, RegisterAsBrowser and TheaterMode start
    // false.
    VARIANT_BOOL m_visible = VARIANT_TRUE, m_statusBar = VARIANT_TRUE, m_toolBar = VARIANT_TRUE,
                 m_menuBar = VARIANT_TRUE, m_fullScreen = VARIANT_FALSE, m_offline = VARIANT_FALSE,
                 m_silent = VARIANT_FALSE, m_registerAsBrowser = VARIANT_FALSE,
                 m_registerAsDropTarget = VARIANT_TRUE, m_theaterMode = VARIANT_FALSE,
                 m_addressBar = VARIANT_TRUE, m_resizable = VARIANT_TRUE;
};

}  // namespace webstub
