// The stand-in's browser: IWebBrowser2 of a tab (top-level) or of a frame, with the navigation
// that fetches on a worker thread and moves the ready state on the UI thread, and the
// DWebBrowserEvents2 connection point (of the top-level browser; frames fire through it).
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <ocidl.h>
#include <oleidl.h>
#include <servprov.h>

#include <atlbase.h>
#include <atlcom.h>

#include <memory>
#include <string>
#include <vector>

#include "ComObject.h"
#include "BrowserStubs.h"
#include "Fetch.h"

class HtmlDocument;
class HtmlWindow;

// Where the browser shows its page: the windows of its tab.
struct TabWindows {
    HWND frame = nullptr;   // "IEFrame", maybe of another process
    HWND tab = nullptr;     // "TabWindowClass"
    HWND server = nullptr;  // "Internet Explorer_Server"
    bool ownFrame = true;   // false: the tab joined a frame of another process (get_HWND fails)
};

// What the answer header X-Stand-In asks of the page.
struct PageScript {
    DWORD interactiveMs = 0;
    bool neverComplete = false;
    bool busyFails = false;
    std::wstring domain;
    std::wstring dialog;  // "dialog=OK|Cancel:text": a dialog holds the page at interactive
    std::wstring logon;   // "logon=LAYOUT": the layout of the logon box a 401 Basic answer shows

    static PageScript Parse(const std::wstring& header);
};

class StandInBrowser : public ComObject,
                       public ATL::IDispatchImpl<IWebBrowser2NotImplemented, &IID_IWebBrowser2, &LIBID_SHDocVw, 1, 1>,
                       public IServiceProvider,
                       public IConnectionPointContainer,
                       public IConnectionPoint,
                       public IOleWindow {
public:
    // A top-level browser (parent null) or the browser of a frame of parent's document.
    StandInBrowser(StandInBrowser* parent, std::wstring frameName);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    COMOBJECT_IUNKNOWN

    // IWebBrowser2
    STDMETHODIMP Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                          VARIANT* Headers) override;
    STDMETHODIMP Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                           VARIANT* Headers) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Quit() override;
    STDMETHODIMP get_Document(IDispatch** ppDisp) override;
    STDMETHODIMP get_LocationName(BSTR* p) override;
    STDMETHODIMP get_LocationURL(BSTR* p) override;
    STDMETHODIMP get_Busy(VARIANT_BOOL* p) override;
    STDMETHODIMP get_ReadyState(READYSTATE* p) override;
    STDMETHODIMP get_HWND(SHANDLE_PTR* p) override;
    STDMETHODIMP get_Visible(VARIANT_BOOL* p) override;
    STDMETHODIMP put_Visible(VARIANT_BOOL value) override;
    STDMETHODIMP get_RegisterAsBrowser(VARIANT_BOOL* p) override;
    STDMETHODIMP put_RegisterAsBrowser(VARIANT_BOOL value) override;
    STDMETHODIMP get_Name(BSTR* p) override;
    STDMETHODIMP get_FullName(BSTR* p) override;
    STDMETHODIMP ExecWB(OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT* pvaIn, VARIANT* pvaOut) override;
    // IServiceProvider
    STDMETHODIMP QueryService(REFGUID guidService, REFIID riid, void** ppv) override;
    // IConnectionPointContainer: one point, DWebBrowserEvents2
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;
    // IConnectionPoint
    STDMETHODIMP GetConnectionInterface(IID* pIID) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    STDMETHODIMP Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    STDMETHODIMP Unadvise(DWORD dwCookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) override;
    // IOleWindow (the tab's window, as the shell browser service gives it)
    STDMETHODIMP GetWindow(HWND* phwnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    void SetWindows(const TabWindows& windows) { m_windows = windows; }
    const TabWindows& Windows() const { return Top()->m_windows; }
    HtmlDocument* Document() const { return m_document.get(); }
    HtmlWindow* Window() const { return m_window.get(); }
    StandInBrowser* Parent() const { return m_parent; }
    StandInBrowser* Top() const { return m_parent ? m_parent->Top() : const_cast<StandInBrowser*>(this); }
    const std::wstring& FrameName() const { return m_frameName; }

    // Starts a navigation (from Navigate, the command line or the parent page's frame list).
    HRESULT Go(const std::wstring& url, std::string body, std::wstring headers, bool post);
    // The browser goes: its fetch stops, its page and frames are let go, its sinks released.
    void Close();

    // Messages of the UI thread's dispatch window.
    static void OnFetched(LPARAM arrival);
    static void OnTimer(UINT_PTR id);

private:
    ~StandInBrowser() override;

    void Arrive(const FetchRequest& request, FetchResult& result);
    // StandInLogon.cpp: a 401 asking for Basic authentication shows the logon box; true when the
    // request went out again with the typed logon (or the browser moved on meanwhile).
    bool AskForLogon(const FetchRequest& request, const FetchResult& result);
    // Shows the page's on-load dialog; false when the browser moved on meanwhile.
    bool ShowPageDialog();
    void LoadNextFrame();
    void FrameDone();
    void Complete();
    void ShowTitle();

    // Events, fired through the top-level browser's sinks.
    void Fire(DISPID id, VARIANT* args, UINT count);
    void FireUrlEvent(DISPID id, const std::wstring& url);
    bool FireBeforeNavigate2(const std::wstring& url, const std::string& body, const std::wstring& headers);
    void FireNavigateError(const std::wstring& url, LONG status);

    StandInBrowser* m_parent;
    std::wstring m_frameName;
    TabWindows m_windows;
    Ref<HtmlWindow> m_window;
    Ref<HtmlDocument> m_document;
    std::shared_ptr<Fetch> m_fetch;
    unsigned m_navigation = 0;
    size_t m_nextFrame = 0;
    PageScript m_script;
    bool m_busy = false;
    READYSTATE m_readyState = READYSTATE_UNINITIALIZED;
    bool m_visible = false;
    bool m_registerAsBrowser = false;
    std::vector<std::wstring> m_frameUrls;
    unsigned m_timerNavigation = 0;
    std::vector<std::pair<DWORD, IDispatch*>> m_sinks;
    DWORD m_nextCookie = 1;
};

// The UI thread's message-only window that receives fetched pages and page timers.
HWND DispatchWindow();
extern DWORD g_proxyPort;
