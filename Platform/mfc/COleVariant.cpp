/*
 * Builds a BSTR from ANSI-code-page text: the first conversion only measures, counting the
 * terminator, and the second fills.
 */
#include "COleVariant.h"

COleVariant::COleVariant(LPCSTR lpszSrc) {
    ::VariantInit(this);
    vt = VT_BSTR;
    const char* p = lpszSrc ? lpszSrc : "";
    int cch = ::MultiByteToWideChar(CP_ACP, 0, p, -1, nullptr, 0);
    // SysAllocStringLen adds its own terminator, so "ab" gives cch 3 and a length-2 BSTR.
    bstrVal = ::SysAllocStringLen(nullptr, cch > 0 ? static_cast<UINT>(cch - 1) : 0u);
    if (bstrVal && cch > 1) ::MultiByteToWideChar(CP_ACP, 0, p, -1, bstrVal, cch);
}
