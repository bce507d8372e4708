/*
 * Implements the proxy's browser window lookup and how it attaches to and lets go of a browser.
 */
#include "WB2Proxy.h"

#include <shlguid.h>
#include <shobjidl.h>

HRESULT CWB2Proxy::get_HWND(SHANDLE_PTR* pHWND) {
    if (!m_spBrowser) return E_UNEXPECTED;
    HRESULT hr = m_spBrowser->get_HWND(pHWND);
    // A browser answer, or a null pHWND, is returned as it stands; if the fallback below fails,
    // the browser's own failure is returned with *pHWND zeroed.
    if (SUCCEEDED(hr) || !pHWND) return hr;
    *pHWND = 0;
    ATL::CComQIPtr<IServiceProvider> provider(m_spBrowser);
    ATL::CComPtr<IOleWindow> tab;
    HWND hwnd = nullptr;
    if (!provider || FAILED(provider->QueryService(SID_SShellBrowser, IID_IOleWindow, reinterpret_cast<void**>(&tab))) ||
        !tab || FAILED(tab->GetWindow(&hwnd)) || !hwnd)
        return hr;
    // Each window's parent replaces it until none is left, so the outermost window is returned.
    for (HWND parent = GetParent(hwnd); parent; parent = GetParent(hwnd)) hwnd = parent;
    *pHWND = reinterpret_cast<SHANDLE_PTR>(hwnd);
    return S_OK;
}

HRESULT CWB2Proxy::AttachToIE(IUnknown* pBrowser) {
    // The old browser is released first, so a failed attach leaves the proxy holding nothing.
    Detach();
    if (!pBrowser) return E_POINTER;
    return pBrowser->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_spBrowser));
}

HRESULT CWB2Proxy::Detach() {
    m_spBrowser.Release();
    return S_OK;
}
