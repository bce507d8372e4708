/*
 * Implements the scriptable document for one received page. The constructor keeps the raw bytes,
 * parses them into m_page and builds m_dom over that page, so the three members must stay declared
 * in that order. Scripts reach IHTMLDocument2 and IHTMLDocument3 through one IDispatch that tries
 * the first type info and then the second. Window, frame and script lookups go through the owning
 * browser and fail with E_FAIL once Detach has let it go. Collections list element indices from
 * DomState, and IPersistStreamInit saves the original bytes.
 */
#include "HtmlDocument.h"

#include <wininet.h>

#include "DomElement.h"
#include "HtmlWindow.h"
#include "PageScriptHost.h"
#include "StandInBrowser.h"

namespace {

// documentElement: its innerHTML is the page's text.
class HtmlRootElement : public ComObject,
                        public ATL::IDispatchImpl<IHTMLElementNotImplemented, &IID_IHTMLElement, &kMshtmlLibId, 4, 0> {
public:
    explicit HtmlRootElement(std::wstring html) : m_html(std::move(html)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        void* self = static_cast<IHTMLElement*>(this);
        return Query(riid, ppv, {{&IID_IDispatch, self}, {&IID_IHTMLElement, self}});
    }
    COMOBJECT_IUNKNOWN
    STDMETHODIMP get_innerHTML(BSTR* p) override {
        if (!p) return E_POINTER;
        *p = AllocBstr(m_html);
        return *p ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP get_tagName(BSTR* p) override {
        if (!p) return E_POINTER;
        *p = SysAllocString(L"HTML");
        return *p ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::wstring m_html;
};

// Shared by the string getters: a null out pointer gives E_POINTER and a failed allocation gives
// E_OUTOFMEMORY.
HRESULT Text(const std::wstring& text, BSTR* p) {
    if (!p) return E_POINTER;
    *p = AllocBstr(text);
    return *p ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// The length-based call keeps embedded nulls, and empty text gives a zero-length BSTR.
BSTR AllocBstr(const std::wstring& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

std::wstring UrlHost(const std::wstring& url) {
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof(parts);
    wchar_t host[256] = {};
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    if (!InternetCrackUrlW(url.c_str(), 0, 0, &parts)) return std::wstring();
    return LowerCase(host);
}

// m_domain starts as the URL's host; SetDomain may change it later, while Host always derives it
// from m_url again.
HtmlDocument::HtmlDocument(StandInBrowser* browser, std::wstring url, std::string bytes)
    : m_browser(Ref<StandInBrowser>::Share(browser)), m_url(std::move(url)), m_bytes(std::move(bytes)),
      m_page(HtmlPage::Parse(m_bytes)), m_dom(m_page), m_domain(UrlHost(m_url)) {}

HtmlDocument::~HtmlDocument() {
    if (m_scripts) m_scripts->Close();
}

// Runs at most once per document and never after Detach, since either condition returns early.
void HtmlDocument::RunScripts() {
    if (!m_browser || m_scripts) return;
    m_scripts = Ref<PageScriptHost>(new PageScriptHost(m_browser.get(), this));
    m_scripts->Run();
}

// m_scripts is emptied before Close, so the destructor doesn't close the same script host again;
// the browser is let go only after scripts and frames have stopped.
void HtmlDocument::Detach() {
    Ref<PageScriptHost> scripts;
    scripts.swap(m_scripts);
    if (scripts) scripts->Close();
    for (auto& frame : m_frames) frame->Close();
    m_frames.clear();
    m_browser.reset();
}

STDMETHODIMP HtmlDocument::QueryInterface(REFIID riid, void** ppv) {
    void* document2 = static_cast<IHTMLDocument2*>(this);
    return Query(riid, ppv,
                 {{&IID_IDispatch, document2}, {&IID_IHTMLDocument, document2}, {&IID_IHTMLDocument2, document2},
                  {&IID_IHTMLDocument3, static_cast<IHTMLDocument3*>(this)},
                  {&IID_IPersistStreamInit, static_cast<IPersistStreamInit*>(this)}});
}

// Names unknown to IHTMLDocument2's type info are looked up in IHTMLDocument3's.
STDMETHODIMP HtmlDocument::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
    HRESULT hr = Document2Dispatch::GetIDsOfNames(riid, names, count, lcid, ids);
    if (hr == DISP_E_UNKNOWNNAME) hr = Document3Dispatch::GetIDsOfNames(riid, names, count, lcid, ids);
    return hr;
}

STDMETHODIMP HtmlDocument::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO* exception, UINT* argError) {
    // The same fallback as GetIDsOfNames: the second dispatch is tried only when the first reports
    // the member missing.
    HRESULT hr = Document2Dispatch::Invoke(id, riid, lcid, flags, params, result, exception, argError);
    if (hr == DISP_E_MEMBERNOTFOUND)
        hr = Document3Dispatch::Invoke(id, riid, lcid, flags, params, result, exception, argError);
    return hr;
}

std::wstring HtmlDocument::Host() const { return UrlHost(m_url); }

// The window's dispatch is returned with a reference added, which the caller releases.
STDMETHODIMP HtmlDocument::get_Script(IDispatch** p) {
    if (!p) return E_POINTER;
    *p = nullptr;
    if (!m_browser) return E_FAIL;
    *p = m_browser->Window()->Dispatch();
    (*p)->AddRef();
    return S_OK;
}

STDMETHODIMP HtmlDocument::get_parentWindow(IHTMLWindow2** p) {
    if (!p) return E_POINTER;
    *p = nullptr;
    if (!m_browser) return E_FAIL;
    return m_browser->Window()->QueryInterface(IID_IHTMLWindow2, reinterpret_cast<void**>(p));
}

STDMETHODIMP HtmlDocument::get_frames(IHTMLFramesCollection2** p) {
    if (!p) return E_POINTER;
    *p = nullptr;
    if (!m_browser) return E_FAIL;
    return m_browser->Window()->QueryInterface(IID_IHTMLFramesCollection2, reinterpret_cast<void**>(p));
}

STDMETHODIMP HtmlDocument::get_title(BSTR* p) { return Text(m_page.title, p); }
STDMETHODIMP HtmlDocument::get_readyState(BSTR* p) { return Text(m_readyState, p); }
STDMETHODIMP HtmlDocument::get_URL(BSTR* p) { return Text(m_url, p); }
STDMETHODIMP HtmlDocument::get_domain(BSTR* p) { return Text(m_domain, p); }

STDMETHODIMP HtmlDocument::get_documentElement(IHTMLElement** p) {
    if (!p) return E_POINTER;
    *p = new HtmlRootElement(m_page.text);
    return S_OK;
}

STDMETHODIMP HtmlDocument::GetClassID(CLSID* pClassID) {
    if (!pClassID) return E_POINTER;
    *pClassID = kHtmlDocumentClsid;
    return S_OK;
}

// Writes at most 1 MiB per call and moves on by what the stream reports written; a write of zero
// bytes ends the loop as STG_E_MEDIUMFULL instead of repeating forever.
STDMETHODIMP HtmlDocument::Save(LPSTREAM pStm, BOOL /*fClearDirty*/) {
    if (!pStm) return E_POINTER;
    size_t done = 0;
    while (done < m_bytes.size()) {
        ULONG written = 0;
        ULONG chunk = static_cast<ULONG>(std::min<size_t>(m_bytes.size() - done, 1 << 20));
        HRESULT hr = pStm->Write(m_bytes.data() + done, chunk, &written);
        if (FAILED(hr)) return hr;
        if (written == 0) return STG_E_MEDIUMFULL;
        done += written;
    }
    return S_OK;
}

STDMETHODIMP HtmlDocument::GetSizeMax(ULARGE_INTEGER* pCbSize) {
    if (!pCbSize) return E_POINTER;
    pCbSize->QuadPart = m_bytes.size();
    return S_OK;
}

// An empty relative URL gives the page's own URL, so a form with no action submits to its page; if
// combining fails, the relative text comes back unchanged.
std::wstring HtmlDocument::AbsoluteUrl(const std::wstring& relative) const {
    if (relative.empty()) return m_url;
    std::wstring combined(4096, L'\0');
    DWORD size = static_cast<DWORD>(combined.size());
    // On success size holds the combined length, which trims the 4096-character buffer.
    if (!InternetCombineUrlW(m_url.c_str(), relative.c_str(), &combined[0], &size, ICU_ENCODE_SPACES_ONLY))
        return relative;
    combined.resize(size);
    return combined;
}

STDMETHODIMP HtmlDocument::get_forms(IHTMLElementCollection** p) {
    if (!p) return E_POINTER;
    *p = new DomCollection(this, m_dom.Forms());
    return S_OK;
}

STDMETHODIMP HtmlDocument::get_links(IHTMLElementCollection** p) {
    if (!p) return E_POINTER;
    *p = new DomCollection(this, m_dom.Links());
    return S_OK;
}

// A null BSTR gives E_INVALIDARG; the tag is lower-cased before the exact match, so "DIV" finds
// div elements.
STDMETHODIMP HtmlDocument::getElementsByTagName(BSTR v, IHTMLElementCollection** pelColl) {
    if (!pelColl) return E_POINTER;
    *pelColl = nullptr;
    if (!v) return E_INVALIDARG;
    *pelColl = new DomCollection(this, m_dom.ByTag(LowerCase(std::wstring(v, SysStringLen(v)))));
    return S_OK;
}
