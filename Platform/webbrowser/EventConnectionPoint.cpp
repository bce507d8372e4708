/*
 * Keeps the event sinks for DWebBrowserEvents2 and calls them. Advise stores each sink's IDispatch
 * under a new cookie, Unadvise removes it by that cookie, and Fire calls Invoke on every stored
 * sink. Reference counts go to the owning container, so holding a reference to this point keeps
 * the container alive.
 */
#include "EventConnectionPoint.h"

#include <exdisp.h>

#include <algorithm>

namespace webstub {

HRESULT STDMETHODCALLTYPE EventConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!InlineIsEqualGUID(riid, IID_IUnknown) && !InlineIsEqualGUID(riid, IID_IConnectionPoint))
        return E_NOINTERFACE;
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EventConnectionPoint::GetConnectionInterface(IID* pIID) {
    if (!pIID) return E_POINTER;
    *pIID = DIID_DWebBrowserEvents2;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EventConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (!ppCPC) return E_POINTER;
    *ppCPC = m_owner;
    m_owner->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EventConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (!pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    if (!pUnkSink) return E_POINTER;
    ATL::CComPtr<IDispatch> sink;
    // A sink that answers the event interface is taken as it is; otherwise plain IDispatch is
    // accepted. Either way it is called only through IDispatch.
    if (FAILED(pUnkSink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&sink))) &&
        FAILED(pUnkSink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink))))
        return CONNECT_E_CANNOTCONNECT;
    *pdwCookie = m_nextCookie++;
    // Cookies come from m_nextCookie, which starts at 1: the first sink gets 1, the second 2. A
    // removed cookie is not handed out again.
    m_sinks.emplace_back(*pdwCookie, sink);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EventConnectionPoint::Unadvise(DWORD dwCookie) {
    // A cookie that was never given out, or was already removed, gives CONNECT_E_NOCONNECTION.
    auto it = std::find_if(m_sinks.begin(), m_sinks.end(), [dwCookie](const auto& s) { return s.first == dwCookie; });
    if (it == m_sinks.end()) return CONNECT_E_NOCONNECTION;
    m_sinks.erase(it);
    return S_OK;
}

void EventConnectionPoint::Fire(DISPID id, std::vector<VARIANTARG> args) {
    // IDispatch::Invoke expects rgvarg to hold the last argument first, so the arguments {a, b, c}
    // are sent as {c, b, a}.
    std::reverse(args.begin(), args.end());
    DISPPARAMS params = {};
    params.rgvarg = args.empty() ? nullptr : args.data();
    params.cArgs = static_cast<UINT>(args.size());
    // A sink may unadvise (or the container go away) while it handles the event.
    const auto sinks = m_sinks;
    // The copied list holds its own references, so a sink removed during its own Invoke stays
    // alive until the loop ends. Invoke's result is ignored. The VARIANTARGs are not cleared here
    // because the caller owns what they point at.
    for (const auto& s : sinks) s.second->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

}  // namespace webstub
