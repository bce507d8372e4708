// A page as the stand-in shows it: the bytes as received, what the parser made of them, the
// ready state and the frames, each of which is a browser of its own.
#pragma once

#include <windows.h>
#include <mshtml.h>
#include <ocidl.h>

#include <atlbase.h>
#include <atlcom.h>

#include <string>
#include <vector>

#include "ComObject.h"
#include "BrowserStubs.h"
#include "DomState.h"
#include "HtmlPage.h"
#include "StandInGuids.h"

class PageScriptHost;
class StandInBrowser;

typedef ATL::IDispatchImpl<IHTMLDocument2NotImplemented, &IID_IHTMLDocument2, &kMshtmlLibId, 4, 0> Document2Dispatch;
typedef ATL::IDispatchImpl<IHTMLDocument3NotImplemented, &IID_IHTMLDocument3, &kMshtmlLibId, 4, 0> Document3Dispatch;

class HtmlDocument : public ComObject, public Document2Dispatch, public Document3Dispatch, public IPersistStreamInit {
public:
    HtmlDocument(StandInBrowser* browser, std::wstring url, std::string bytes);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    COMOBJECT_IUNKNOWN

    // IDispatch: a script reaches the members of both document interfaces by name.
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override;

    // IHTMLDocument2
    STDMETHODIMP get_Script(IDispatch** p) override;
    STDMETHODIMP get_title(BSTR* p) override;
    STDMETHODIMP get_readyState(BSTR* p) override;
    STDMETHODIMP get_frames(IHTMLFramesCollection2** p) override;
    STDMETHODIMP get_URL(BSTR* p) override;
    STDMETHODIMP get_domain(BSTR* p) override;
    STDMETHODIMP get_parentWindow(IHTMLWindow2** p) override;
    STDMETHODIMP get_forms(IHTMLElementCollection** p) override;
    STDMETHODIMP get_links(IHTMLElementCollection** p) override;
    // IHTMLDocument3
    STDMETHODIMP get_documentElement(IHTMLElement** p) override;
    STDMETHODIMP getElementsByTagName(BSTR v, IHTMLElementCollection** pelColl) override;
    // IPersistStreamInit
    STDMETHODIMP GetClassID(CLSID* pClassID) override;
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(LPSTREAM) override { return E_NOTIMPL; }
    STDMETHODIMP Save(LPSTREAM pStm, BOOL fClearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* pCbSize) override;
    STDMETHODIMP InitNew() override { return E_NOTIMPL; }

    IDispatch* Dispatch() { return static_cast<IHTMLDocument2*>(this); }
    const std::wstring& Url() const { return m_url; }
    const std::wstring& Title() const { return m_page.title; }
    const HtmlPage& Page() const { return m_page; }
    std::wstring Host() const;
    void SetReadyState(const wchar_t* state) { m_readyState = state; }
    void SetDomain(const std::wstring& domain) { m_domain = domain; }

    // The page's controls as scripts and clicks change them, and what a click needs.
    DomState& Dom() { return m_dom; }
    StandInBrowser* Browser() const { return m_browser.get(); }  // null once the page is let go
    std::wstring AbsoluteUrl(const std::wstring& relative) const;  // relative to the page's URL
    UINT CodePage() const { return PageCodePage(m_bytes); }

    // The frames of the page (browsers of their own), made when the page arrives.
    std::vector<Ref<StandInBrowser>>& Frames() { return m_frames; }
    // Runs the page's inline scripts (a top-level page, once complete), with an engine of its own.
    void RunScripts();
    // The document is no longer shown: its scripts and frames stop and it lets its browser go.
    void Detach();

private:
    ~HtmlDocument() override;

    Ref<StandInBrowser> m_browser;
    std::wstring m_url;
    std::string m_bytes;
    HtmlPage m_page;
    DomState m_dom;  // of m_page
    std::wstring m_readyState = L"loading";
    std::wstring m_domain;
    std::vector<Ref<StandInBrowser>> m_frames;
    Ref<PageScriptHost> m_scripts;
};

// Host part of a URL, lower case (empty when it has none).
std::wstring UrlHost(const std::wstring& url);
BSTR AllocBstr(const std::wstring& text);
