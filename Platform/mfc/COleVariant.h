// A VARIANT that owns its content (cleared when it goes).
#pragma once

#include <windows.h>
#include <oleauto.h>

class COleVariant : public tagVARIANT {
public:
    COleVariant() noexcept { ::VariantInit(this); }
    COleVariant(const VARIANT& varSrc) {
        ::VariantInit(this);
        ::VariantCopy(this, const_cast<VARIANT*>(&varSrc));
    }
    COleVariant(const COleVariant& varSrc) : COleVariant(static_cast<const VARIANT&>(varSrc)) {}
    // vtSrc VT_I4 (default) or VT_ERROR.
    COleVariant(long lSrc, VARTYPE vtSrc = VT_I4) noexcept {
        ::VariantInit(this);
        vt = (vtSrc == VT_ERROR) ? VT_ERROR : VT_I4;
        if (vt == VT_ERROR)
            scode = lSrc;
        else
            lVal = lSrc;
    }
    // An 8-bit text as a BSTR (null: an empty BSTR).
    COleVariant(LPCSTR lpszSrc);
    COleVariant(LPCWSTR lpszSrc) noexcept {
        ::VariantInit(this);
        vt = VT_BSTR;
        bstrVal = ::SysAllocString(lpszSrc ? lpszSrc : L"");
    }
    ~COleVariant() { ::VariantClear(this); }

    COleVariant& operator=(const VARIANT& varSrc) {
        if (this != &varSrc) ::VariantCopy(this, const_cast<VARIANT*>(&varSrc));
        return *this;
    }
    COleVariant& operator=(const COleVariant& varSrc) { return *this = static_cast<const VARIANT&>(varSrc); }
    void Clear() noexcept { ::VariantClear(this); }
    // Hands the content over (this object is left empty).
    VARIANT Detach() noexcept {
        VARIANT v = *this;
        ::VariantInit(this);
        return v;
    }
    operator LPVARIANT() noexcept { return this; }
    operator const VARIANT*() const noexcept { return this; }
};
