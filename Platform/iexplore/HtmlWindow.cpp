/*
 * Answers page script's window calls by asking its browser for the current document on every call,
 * so the same window serves across navigations. Once it is orphaned, calls that need the browser
 * fail or report empty values. The window is also its own frames collection: it indexes the
 * document's frame browsers by position or by name. Service requests go on to its browser or to
 * the top-level browser.
 */
#include "HtmlWindow.h"

#include <shlobj.h>
#include <shlguid.h>

#include "HtmlDocument.h"
#include "HtmlLocation.h"
#include "StandInBrowser.h"

STDMETHODIMP HtmlWindow::QueryInterface(REFIID riid, void** ppv) {
    void* window = static_cast<IHTMLWindow2*>(this);
    return Query(riid, ppv,
                 {{&IID_IDispatch, window}, {&IID_IHTMLFramesCollection2, window}, {&IID_IHTMLWindow2, window},
                  {&IID_IServiceProvider, static_cast<IServiceProvider*>(this)}});
}

STDMETHODIMP HtmlWindow::get_length(LONG* p) {
    if (!p) return E_POINTER;
    *p = 0;
    HtmlDocument* document = m_browser ? m_browser->Document() : nullptr;
    // The length is the number of frame browsers the document has, and 0 when there is no
    // document.
    if (document) *p = static_cast<LONG>(document->Frames().size());
    return S_OK;
}

STDMETHODIMP HtmlWindow::item(VARIANT* pvarIndex, VARIANT* pvarResult) {
    if (!pvarIndex || !pvarResult) return E_POINTER;
    VariantInit(pvarResult);
    HtmlDocument* document = m_browser ? m_browser->Document() : nullptr;
    if (!document) return E_FAIL;
    auto& frames = document->Frames();
    VARIANT index;
    VariantInit(&index);
    // VariantCopyInd follows a by-reference argument, so an index passed by reference is read as
    // its value.
    HRESULT hr = VariantCopyInd(&index, pvarIndex);
    if (FAILED(hr)) return hr;
    StandInBrowser* found = nullptr;
    if (index.vt == VT_BSTR) {
        std::wstring name(index.bstrVal ? index.bstrVal : L"");
        for (auto& frame : frames) {
            // An empty name matches no frame, not even an unnamed one. Among frames with the same
            // name, the first wins.
            if (!name.empty() && frame->FrameName() == name) {
                found = frame.get();
                break;
            }
        }
    } else if (SUCCEEDED(VariantChangeType(&index, &index, 0, VT_I4))) {
        if (index.lVal >= 0 && static_cast<size_t>(index.lVal) < frames.size()) found = frames[index.lVal].get();
    } else {
        VariantClear(&index);
        return E_INVALIDARG;
    }
    VariantClear(&index);
    // An unknown name and a position out of range both give DISP_E_MEMBERNOTFOUND.
    if (!found) return DISP_E_MEMBERNOTFOUND;
    pvarResult->vt = VT_DISPATCH;
    pvarResult->pdispVal = found->Window()->Dispatch();
    // The caller receives its own reference to the frame window's IDispatch.
    pvarResult->pdispVal->AddRef();
    return S_OK;
}

STDMETHODIMP HtmlWindow::get_frames(IHTMLFramesCollection2** p) {
    if (!p) return E_POINTER;
    // The window itself is the frames collection.
    return QueryInterface(IID_IHTMLFramesCollection2, reinterpret_cast<void**>(p));
}

STDMETHODIMP HtmlWindow::get_name(BSTR* p) {
    if (!p) return E_POINTER;
    *p = AllocBstr(m_browser ? m_browser->FrameName() : std::wstring());
    return *p ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP HtmlWindow::get_document(IHTMLDocument2** p) {
    if (!p) return E_POINTER;
    *p = nullptr;
    HtmlDocument* document = m_browser ? m_browser->Document() : nullptr;
    if (!document) return E_FAIL;
    // A frame's document is out of reach of a container page from another host.
    HtmlDocument* container = m_browser->Parent() ? m_browser->Parent()->Document() : nullptr;
    // The hosts are compared as the two documents report them. A top-level browser has no parent,
    // so its document is always handed out.
    if (container && container->Host() != document->Host()) return E_ACCESSDENIED;
    return document->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(p));
}

STDMETHODIMP HtmlWindow::get_location(IHTMLLocation** p) {
    if (!p) return E_POINTER;
    *p = nullptr;
    // Each call makes a new location object, which reads the window's browser again on each of its
    // own calls.
    if (!m_browser) return E_FAIL;
    *p = new HtmlLocation(this);
    return S_OK;
}

STDMETHODIMP HtmlWindow::QueryService(REFGUID guidService, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!m_browser) return E_FAIL;
    if (InlineIsEqualGUID(guidService, SID_SWebBrowserApp) || InlineIsEqualGUID(guidService, SID_SShellBrowser))
        return m_browser->QueryService(guidService, riid, ppv);
    // SID_STopLevelBrowser is answered by querying the top browser itself for riid, not through
    // its QueryService.
    if (InlineIsEqualGUID(guidService, SID_STopLevelBrowser)) return m_browser->Top()->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
}
