// The framework's string: the 8-bit ATL string with loading from the string table.
#pragma once

#include <atlstr.h>

class CString : public ATL::CStringA {
public:
    using ATL::CStringA::CStringA;
    CString() noexcept {}
    CString(const ATL::CStringA& s) : ATL::CStringA(s) {}
    CString(const CString& s) : ATL::CStringA(s) {}
    CString(CString&& s) noexcept : ATL::CStringA(static_cast<ATL::CStringA&&>(s)) {}
    CString& operator=(const CString& s) {
        ATL::CStringA::operator=(s);
        return *this;
    }
    CString& operator=(CString&& s) noexcept {
        ATL::CStringA::operator=(static_cast<ATL::CStringA&&>(s));
        return *this;
    }
    using ATL::CStringA::operator=;

    // The string nID of the program's resources; FALSE (and empty) when there is none.
    BOOL LoadString(UINT nID);
    BOOL LoadString(HINSTANCE hInstance, UINT nID);
};

// Sub-string iSubString of a text whose parts are separated by chSep; FALSE when there are
// fewer parts.
BOOL AfxExtractSubString(CString& rString, LPCTSTR lpszFullString, int iSubString, TCHAR chSep = '\n');
