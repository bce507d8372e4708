// Sets the thread's COM error object (IErrorInfo) for a failing method.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

namespace ATL {

// Description lpszDesc, interface iid, source the ProgID registered for clsid (none when it has
// none). Returns hRes, or DISP_E_EXCEPTION when hRes is 0.
HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0);
// The same with a description in the thread's ANSI code page.
HRESULT AtlReportError(const CLSID& clsid, LPCSTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0);

}  // namespace ATL
