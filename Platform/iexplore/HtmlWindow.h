// The HTML window of a browser (top-level or frame): it stays while the browser navigates, gives
// the shown document, is the frames collection of that document and leads to the browsers
// through IServiceProvider.
#pragma once

#include <windows.h>
#include <mshtml.h>
#include <servprov.h>

#include <atlbase.h>
#include <atlcom.h>

#include "ComObject.h"
#include "BrowserStubs.h"
#include "StandInGuids.h"

class StandInBrowser;

class HtmlWindow : public ComObject,
                   public ATL::IDispatchImpl<IHTMLWindow2NotImplemented, &IID_IHTMLWindow2, &kMshtmlLibId, 4, 0>,
                   public IServiceProvider {
public:
    explicit HtmlWindow(StandInBrowser* browser) : m_browser(browser) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    COMOBJECT_IUNKNOWN

    // IHTMLFramesCollection2
    STDMETHODIMP item(VARIANT* pvarIndex, VARIANT* pvarResult) override;
    STDMETHODIMP get_length(LONG* p) override;
    // IHTMLWindow2
    STDMETHODIMP get_frames(IHTMLFramesCollection2** p) override;
    STDMETHODIMP get_name(BSTR* p) override;
    STDMETHODIMP get_document(IHTMLDocument2** p) override;
    STDMETHODIMP get_location(IHTMLLocation** p) override;
    // IServiceProvider
    STDMETHODIMP QueryService(REFGUID guidService, REFIID riid, void** ppv) override;

    IDispatch* Dispatch() { return static_cast<IHTMLWindow2*>(this); }
    StandInBrowser* Browser() const { return m_browser; }  // null once the browser has gone
    // The browser is gone: every call now fails.
    void Orphan() { m_browser = nullptr; }

private:
    StandInBrowser* m_browser;  // not held: the browser holds this window and orphans it when it goes
};
