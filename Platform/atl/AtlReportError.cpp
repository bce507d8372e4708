/*
 * Builds a COM error object for the calling thread and returns an HRESULT for the caller to pass
 * on; the narrow overload widens its text and hands it to the wide one.
 */
#include "AtlReportError.h"

#include <string>
#include "CComPtr.h"

namespace ATL {

HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid, HRESULT hRes) {
    CComPtr<ICreateErrorInfo> pCreate;
    if (SUCCEEDED(CreateErrorInfo(&pCreate))) {
        pCreate->SetGUID(iid);
        LPOLESTR pszProgID = nullptr;
        if (SUCCEEDED(ProgIDFromCLSID(clsid, &pszProgID))) {
            pCreate->SetSource(pszProgID);
            CoTaskMemFree(pszProgID);
        }
        pCreate->SetDescription(const_cast<LPOLESTR>(lpszDesc ? lpszDesc : L""));
        CComPtr<IErrorInfo> pInfo;
        if (SUCCEEDED(pCreate->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&pInfo))))
            SetErrorInfo(0, pInfo);
    }
    // A zero (S_OK) hRes would make the reported failure look like success, so it becomes
    // DISP_E_EXCEPTION.
    return hRes ? hRes : DISP_E_EXCEPTION;
}

HRESULT AtlReportError(const CLSID& clsid, LPCSTR lpszDesc, const IID& iid, HRESULT hRes) {
    std::wstring desc;
    int nLen = lpszDesc ? lstrlenA(lpszDesc) : 0;
    if (nLen) {
        // The first call sizes and the second converts, so "abc" gives n 3; when sizing fails n is
        // 0 and the description stays empty.
        int n = MultiByteToWideChar(CP_THREAD_ACP, 0, lpszDesc, nLen, nullptr, 0);
        desc.resize(static_cast<size_t>(n));
        if (n) MultiByteToWideChar(CP_THREAD_ACP, 0, lpszDesc, nLen, &desc[0], n);
    }
    return AtlReportError(clsid, desc.c_str(), iid, hRes);
}

}  // namespace ATL
