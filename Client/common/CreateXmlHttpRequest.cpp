/*
 * Resolves a ProgID to its CLSID and creates that class through COM, with the out pointer cleared
 * first so every failure leaves it null.
 */
#include "HttpHelpers.h"

HRESULT CreateXmlHttpRequest(LPCOLESTR pszProgID, IXMLHTTPRequest** ppRequest) {
    if (!pszProgID || !ppRequest) return E_POINTER;
    *ppRequest = nullptr;
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(pszProgID, &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, __uuidof(IXMLHTTPRequest), reinterpret_cast<void**>(ppRequest));
}
