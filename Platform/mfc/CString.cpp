/*
 * Loads string-table entries into the 8-bit string and splits separator-delimited text into
 * numbered parts.
 */
#include "CString.h"

#include "AfxGlobals.h"

BOOL CString::LoadString(UINT nID) { return LoadString(AfxGetResourceHandle(), nID); }

BOOL CString::LoadString(HINSTANCE hInstance, UINT nID) {
    // LoadStringW with a zero length gives a pointer to the resource's text and its length.
    const wchar_t* pText = nullptr;
    int cch = ::LoadStringW(hInstance, nID, reinterpret_cast<LPWSTR>(&pText), 0);
    // A zero length or null pointer means no such string; otherwise the text is unterminated, so
    // cch bounds the copy and the wide text is converted to 8-bit.
    if (cch <= 0 || !pText) {
        Empty();
        return FALSE;
    }
    *this = ATL::CStringA(pText, cch);
    return TRUE;
}

BOOL AfxExtractSubString(CString& rString, LPCTSTR lpszFullString, int iSubString, TCHAR chSep) {
    rString.Empty();
    if (!lpszFullString) return FALSE;
    const char* p = lpszFullString;
    for (; iSubString > 0; --iSubString) {
        p = strchr(p, chSep);
        if (!p) return FALSE;
        ++p;
    }
    // Example: "File\nOpen\nTip" with iSubString 1 gives "Open"; index 3 runs out of separators
    // and returns FALSE.
    const char* end = strchr(p, chSep);
    rString = ATL::CStringA(p, end ? static_cast<int>(end - p) : static_cast<int>(strlen(p)));
    return TRUE;
}
