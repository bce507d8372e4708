/*
 * Implements the local server's test methods, which report its process id, add two numbers, and
 * fail with a description through ATL's error info under an interface-specific HRESULT.
 */
#include "CAtlTestServer.h"

STDMETHODIMP CAtlTestServer::get_ProcessId(LONG* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = static_cast<LONG>(GetCurrentProcessId());
    return S_OK;
}

STDMETHODIMP CAtlTestServer::Add(LONG a, LONG b, LONG* pResult) {
    if (!pResult) return E_POINTER;
    *pResult = a + b;
    return S_OK;
}

STDMETHODIMP CAtlTestServer::Fail(BSTR description) {
    return Error(static_cast<LPCOLESTR>(description), IID_IAtlTestServer, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x202));
}

OBJECT_ENTRY_AUTO(CLSID_AtlTestServer, CAtlTestServer)
