/*
 * Reads and sets a window's address for page script. Each call finds the document through the
 * window's browser at the moment of the call, so every method fails with E_FAIL once the window
 * has no browser or the browser has no document.
 */
#include "HtmlLocation.h"

#include "HtmlDocument.h"
#include "HtmlWindow.h"
#include "StandInBrowser.h"

HtmlLocation::HtmlLocation(HtmlWindow* window) : m_window(Ref<HtmlWindow>::Share(window)) {}

HtmlLocation::~HtmlLocation() = default;

STDMETHODIMP HtmlLocation::QueryInterface(REFIID riid, void** ppv) {
    // One pointer serves both IDispatch and IHTMLLocation, because the dual interface's table of
    // methods begins with IDispatch's.
    void* location = static_cast<IHTMLLocation*>(this);
    return Query(riid, ppv, {{&IID_IDispatch, location}, {&IID_IHTMLLocation, location}});
}

STDMETHODIMP HtmlLocation::get_href(BSTR* p) {
    if (!p) return E_POINTER;
    *p = nullptr;
    HtmlDocument* document = m_window->Browser() ? m_window->Browser()->Document() : nullptr;
    if (!document) return E_FAIL;
    *p = AllocBstr(document->Url());
    return *p ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP HtmlLocation::put_href(BSTR v) {
    if (!v) return E_INVALIDARG;
    StandInBrowser* browser = m_window->Browser();
    HtmlDocument* document = browser ? browser->Document() : nullptr;
    if (!document) return E_FAIL;
    // The document resolves the new address against its own URL. The length comes from the BSTR,
    // so the whole string is passed on.
    return browser->Go(document->AbsoluteUrl(std::wstring(v, SysStringLen(v))), std::string(), std::wstring(), false);
}

STDMETHODIMP HtmlLocation::get_search(BSTR* p) {
    if (!p) return E_POINTER;
    *p = nullptr;
    HtmlDocument* document = m_window->Browser() ? m_window->Browser()->Document() : nullptr;
    if (!document) return E_FAIL;
    std::wstring url = document->Url();
    url = url.substr(0, url.find(L'#'));
    const size_t query = url.find(L'?');
    *p = AllocBstr(query == std::wstring::npos || query + 1 == url.size() ? std::wstring() : url.substr(query));
    return *p ? S_OK : E_OUTOFMEMORY;
}
