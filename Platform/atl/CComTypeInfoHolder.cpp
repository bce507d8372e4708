/*
 * Loads one type description lazily on the first request and caches it in m_pInfo, which threads
 * share through interlocked exchanges. GetTypeInfo, GetIDsOfNames and Invoke all obtain it through
 * GetTI, take their own reference for the call and release it afterwards. The cached reference is
 * released only when the holder is destroyed.
 */
#include "CComTypeInfoHolder.h"

#include "CAtlModule.h"

namespace ATL {

CComTypeInfoHolder::~CComTypeInfoHolder() {
    if (m_pInfo) m_pInfo->Release();
}

HRESULT CComTypeInfoHolder::GetTI(LCID lcid, ITypeInfo** ppInfo) {
    if (!ppInfo) return E_POINTER;
    *ppInfo = nullptr;
    // Swapping null for null never changes m_pInfo but returns its current value, so this call is
    // an atomic read of the cache.
    ITypeInfo* pInfo = static_cast<ITypeInfo*>(InterlockedCompareExchangePointer(reinterpret_cast<void**>(&m_pInfo), nullptr, nullptr));
    if (!pInfo) {
        ITypeLib* pTypeLib = nullptr;
        HRESULT hr;
        // The module's own library is loaded from the module file; the path AtlLoadTypeLib reports
        // is not needed and is freed at once.
        if (_pAtlModule && InlineIsEqualGUID(*m_plibid, CAtlModule::m_libid)) {
            BSTR bstrPath = nullptr;
            hr = AtlLoadTypeLib(_AtlBaseModule.GetModuleInstance(), nullptr, &bstrPath, &pTypeLib);
            SysFreeString(bstrPath);
        } else {
            hr = LoadRegTypeLib(*m_plibid, m_wMajor, m_wMinor, lcid, &pTypeLib);
        }
        if (FAILED(hr)) return hr;
        hr = pTypeLib->GetTypeInfoOfGuid(*m_pguid, &pInfo);
        pTypeLib->Release();
        if (FAILED(hr)) return hr;
        // Another thread may have been quicker; keep the first one.
        if (InterlockedCompareExchangePointer(reinterpret_cast<void**>(&m_pInfo), pInfo, nullptr) != nullptr) {
            pInfo->Release();
            // The winner's cached pointer is used instead; the AddRef below gives the caller its
            // own reference to it, while the cache keeps the first one.
            pInfo = m_pInfo;
        }
    }
    pInfo->AddRef();
    *ppInfo = pInfo;
    return S_OK;
}

HRESULT CComTypeInfoHolder::GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) {
    if (!pptinfo) return E_POINTER;
    *pptinfo = nullptr;
    // Only index 0 exists, since the holder describes exactly one type.
    if (itinfo != 0) return DISP_E_BADINDEX;
    return GetTI(lcid, pptinfo);
}

HRESULT CComTypeInfoHolder::GetIDsOfNames(REFIID /*riid*/, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgdispid) {
    ITypeInfo* pInfo = nullptr;
    HRESULT hr = GetTI(lcid, &pInfo);
    if (FAILED(hr)) return hr;
    hr = DispGetIDsOfNames(pInfo, rgszNames, cNames, rgdispid);
    pInfo->Release();
    return hr;
}

HRESULT CComTypeInfoHolder::Invoke(void* pInstance, DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags,
                                   DISPPARAMS* pdispparams, VARIANT* pvarResult, EXCEPINFO* pexcepinfo,
                                   UINT* puArgErr) {
    // IDispatch reserves riid, which must be IID_NULL; any other value is rejected before the type
    // library is loaded.
    if (!InlineIsEqualGUID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* pInfo = nullptr;
    HRESULT hr = GetTI(lcid, &pInfo);
    if (FAILED(hr)) return hr;
    hr = DispInvoke(pInstance, pInfo, dispidMember, wFlags, pdispparams, pvarResult, pexcepinfo, puArgErr);
    pInfo->Release();
    return hr;
}

}  // namespace ATL
