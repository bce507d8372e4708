// The JScript host of one page, as Internet Explorer hosts its script engine: one engine per
// document (Wine's "JScript"), the page's window as the global object (named item "window"), the
// engine told to use the host's security manager, and a site whose services lead to the page's
// browser, so that an object a script creates finds the page through its site. A script's error
// is journaled ("script-error LINE DESCRIPTION", the page's line from 1) and the next script runs.
#pragma once

#include <windows.h>
#include <activscp.h>
#include <servprov.h>

#include <atlbase.h>

#include "ComObject.h"

class HtmlDocument;
class StandInBrowser;
struct HtmlElement;

class PageScriptHost : public ComObject, public IActiveScriptSite, public IActiveScriptSiteWindow, public IServiceProvider {
public:
    // The scripts of document, shown by browser (a top-level one).
    PageScriptHost(StandInBrowser* browser, HtmlDocument* document);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    COMOBJECT_IUNKNOWN

    // Runs the document's inline scripts in document order (scripts with src and of other
    // languages are journaled as ignored), then journals "scripts COUNT URL" when the page has any.
    void Run();
    // The engine closes (at once, or when the running script has returned) and lets the page go.
    void Close();

    // IActiveScriptSite
    STDMETHODIMP GetLCID(LCID* plcid) override;
    STDMETHODIMP GetItemInfo(LPCOLESTR pstrName, DWORD dwReturnMask, IUnknown** ppiunkItem, ITypeInfo** ppti) override;
    STDMETHODIMP GetDocVersionString(BSTR* pbstrVersion) override;
    STDMETHODIMP OnScriptTerminate(const VARIANT* pvarResult, const EXCEPINFO* pexcepinfo) override;
    STDMETHODIMP OnStateChange(SCRIPTSTATE ssScriptState) override;
    STDMETHODIMP OnScriptError(IActiveScriptError* pscripterror) override;
    STDMETHODIMP OnEnterScript() override;
    STDMETHODIMP OnLeaveScript() override;
    // IActiveScriptSiteWindow
    STDMETHODIMP GetWindow(HWND* phwnd) override;
    STDMETHODIMP EnableModeless(BOOL fEnable) override;
    // IServiceProvider: SID_SWebBrowserApp (the browser), SID_SInternetHostSecurityManager,
    // SID_SContainerDispatch (the document) and what the page's window gives.
    STDMETHODIMP QueryService(REFGUID guidService, REFIID riid, void** ppv) override;

    // Whether a script element is one this host runs (inline, JScript).
    static bool Runs(const HtmlElement& script);

private:
    ~PageScriptHost() override;

    HRESULT StartEngine();
    void CloseEngine();

    Ref<StandInBrowser> m_browser;  // until the engine closes
    HtmlDocument* m_document;       // not held: the document closes this host when it goes
    ATL::CComPtr<IActiveScript> m_engine;
    ATL::CComPtr<IActiveScriptParse> m_parse;
    int m_running = 0;
    bool m_closed = false;
    bool m_errorReported = false;
};
