// A window's location, as a page's script reads and sets it: href (the page's address; set, the
// browser navigates there, relative to the page) and search (the query with its "?", or empty).
#pragma once

#include <windows.h>
#include <mshtml.h>

#include <atlbase.h>
#include <atlcom.h>

#include "ComObject.h"
#include "BrowserStubs.h"
#include "StandInGuids.h"

class HtmlWindow;

class HtmlLocation : public ComObject,
                     public ATL::IDispatchImpl<IHTMLLocationNotImplemented, &IID_IHTMLLocation, &kMshtmlLibId, 4, 0> {
public:
    explicit HtmlLocation(HtmlWindow* window);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    COMOBJECT_IUNKNOWN

    STDMETHODIMP get_href(BSTR* p) override;
    STDMETHODIMP put_href(BSTR v) override;
    STDMETHODIMP get_search(BSTR* p) override;

private:
    ~HtmlLocation() override;

    Ref<HtmlWindow> m_window;
};
