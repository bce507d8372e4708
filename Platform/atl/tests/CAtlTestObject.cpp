#include "CAtlTestObject.h"

namespace {

// Set by FailNextConstruct, taken by the next FinalConstruct.
HRESULT g_hrNextConstruct = S_OK;

}  // namespace

HRESULT CAtlTestObject::FinalConstruct() {
    // Taking and dropping a reference to itself must not destroy the object under construction.
    CComPtr<IUnknown> self;
    HRESULT hr = QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self));
    if (FAILED(hr)) return hr;
    self.Release();
    hr = g_hrNextConstruct;
    g_hrNextConstruct = S_OK;
    if (SUCCEEDED(hr)) m_name = L"initial";
    return hr;
}

STDMETHODIMP CAtlTestObject::Add(LONG a, LONG b, LONG* pResult) {
    if (!pResult) return E_POINTER;
    *pResult = a + b;
    return S_OK;
}

STDMETHODIMP CAtlTestObject::get_Name(BSTR* pVal) { return m_name.CopyTo(pVal); }

STDMETHODIMP CAtlTestObject::put_Name(BSTR newVal) {
    m_name = newVal;
    return S_OK;
}

STDMETHODIMP CAtlTestObject::Fail(BSTR description) {
    return Error(static_cast<LPCOLESTR>(description), IID_IAtlTestObject, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x201));
}

STDMETHODIMP CAtlTestObject::FailNextConstruct(LONG hr) {
    g_hrNextConstruct = hr;
    return S_OK;
}

OBJECT_ENTRY_AUTO(CLSID_AtlTestObject, CAtlTestObject)
