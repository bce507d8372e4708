// ATL's owning VARIANT.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace ATL {

// Derives from tagVARIANT so it can be passed anywhere a VARIANT* is expected; the assignments
// clear the old value before storing a new one.
class CComVariant : public tagVARIANT {
public:
    CComVariant() noexcept { ::VariantInit(this); }
    ~CComVariant() { Clear(); }

    CComVariant(const VARIANT& src) {
        ::VariantInit(this);
        InternalCopy(&src);
    }
    CComVariant(const CComVariant& src) : CComVariant(static_cast<const VARIANT&>(src)) {}
    // Takes the bits of src and resets it to VT_EMPTY, so only one destructor frees the value.
    CComVariant(CComVariant&& src) noexcept {
        *static_cast<VARIANT*>(this) = src;
        ::VariantInit(&src);
    }
    CComVariant(LPCOLESTR lpsz) {
        ::VariantInit(this);
        *this = lpsz;
    }
    // Converts from the thread's ANSI code page.
    CComVariant(LPCSTR lpsz) {
        ::VariantInit(this);
        *this = lpsz;
    }
    CComVariant(bool b) noexcept {
        vt = VT_BOOL;
        boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    }
    CComVariant(int n) noexcept {
        vt = VT_I4;
        lVal = n;
    }
    CComVariant(long n, VARTYPE vtSrc = VT_I4) noexcept {
        // Only VT_ERROR is honoured for vtSrc; any other type gives VT_I4, so (E_FAIL, VT_ERROR)
        // stores an scode but (5, VT_I2) stores a VT_I4 5.
        vt = vtSrc == VT_ERROR ? VT_ERROR : VT_I4;
        lVal = n;
    }
    CComVariant(unsigned long n) noexcept {
        vt = VT_UI4;
        ulVal = n;
    }
    CComVariant(IDispatch* p) noexcept {
        vt = VT_DISPATCH;
        pdispVal = p;
        if (p) p->AddRef();
    }
    CComVariant(IUnknown* p) noexcept {
        vt = VT_UNKNOWN;
        punkVal = p;
        if (p) p->AddRef();
    }

    CComVariant& operator=(const CComVariant& src) {
        if (this != &src) InternalCopy(&src);
        return *this;
    }
    CComVariant& operator=(CComVariant&& src) noexcept {
        if (this != &src) {
            Clear();
            *static_cast<VARIANT*>(this) = src;
            ::VariantInit(&src);
        }
        return *this;
    }
    CComVariant& operator=(const VARIANT& src) {
        if (static_cast<const VARIANT*>(this) != &src) InternalCopy(&src);
        return *this;
    }
    CComVariant& operator=(LPCOLESTR lpsz) {
        Clear();
        vt = VT_BSTR;
        // A null string is stored as an empty BSTR, never as a null bstrVal.
        bstrVal = ::SysAllocString(lpsz ? lpsz : L"");
        // An allocation failure leaves VT_ERROR holding E_OUTOFMEMORY instead of throwing.
        if (!bstrVal) SetError(E_OUTOFMEMORY);
        return *this;
    }
    CComVariant& operator=(LPCSTR lpsz) {
        Clear();
        if (!lpsz) lpsz = "";
        int nLen = lstrlenA(lpsz);
        // The first call only counts wide characters, and the second converts into a BSTR of
        // exactly that length; "abc" gives nLen 3 and n 3, and an empty string skips both calls
        // and gives a zero-length BSTR.
        int n = nLen ? ::MultiByteToWideChar(CP_THREAD_ACP, 0, lpsz, nLen, nullptr, 0) : 0;
        BSTR b = ::SysAllocStringLen(nullptr, n);
        if (!b) {
            SetError(E_OUTOFMEMORY);
            return *this;
        }
        if (n) ::MultiByteToWideChar(CP_THREAD_ACP, 0, lpsz, nLen, b, n);
        // vt becomes VT_BSTR only once the BSTR exists.
        vt = VT_BSTR;
        bstrVal = b;
        return *this;
    }
    CComVariant& operator=(bool b) noexcept {
        Clear();
        vt = VT_BOOL;
        boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        return *this;
    }
    CComVariant& operator=(int n) noexcept {
        Clear();
        vt = VT_I4;
        lVal = n;
        return *this;
    }
    // Narrowing to int loses nothing on Windows, where long and int are both 32 bits.
    CComVariant& operator=(long n) noexcept { return *this = static_cast<int>(n); }
    CComVariant& operator=(IDispatch* p) noexcept {
        // The temporary takes its reference before the move clears the old value, so assigning the
        // pointer already held does not drop its count to zero.
        CComVariant v(p);
        return *this = static_cast<CComVariant&&>(v);
    }
    CComVariant& operator=(IUnknown* p) noexcept {
        CComVariant v(p);
        return *this = static_cast<CComVariant&&>(v);
    }

    HRESULT Clear() noexcept { return ::VariantClear(this); }
    // VariantCopy takes a non-const source and frees this variant's old value before copying.
    HRESULT Copy(const VARIANT* pSrc) { return ::VariantCopy(this, const_cast<VARIANT*>(pSrc)); }
    HRESULT CopyTo(VARIANT* pDest) const {
        if (!pDest) return E_POINTER;
        ::VariantInit(pDest);
        return ::VariantCopy(pDest, const_cast<CComVariant*>(this));
    }
    // Takes ownership of *pSrc and leaves it VT_EMPTY.
    HRESULT Attach(VARIANT* pSrc) noexcept {
        if (!pSrc) return E_INVALIDARG;
        HRESULT hr = Clear();
        if (FAILED(hr)) return hr;
        *static_cast<VARIANT*>(this) = *pSrc;
        // Only the type is reset; the resources pSrc pointed to now belong to this variant.
        pSrc->vt = VT_EMPTY;
        return S_OK;
    }
    // Hands the value to *pDest (whose old value is cleared) and leaves this VT_EMPTY.
    HRESULT Detach(VARIANT* pDest) noexcept {
        if (!pDest) return E_POINTER;
        HRESULT hr = ::VariantClear(pDest);
        if (FAILED(hr)) return hr;
        *pDest = *this;
        // Only the type is reset, since pDest now owns the resources.
        vt = VT_EMPTY;
        return S_OK;
    }
    HRESULT ChangeType(VARTYPE vtNew, const VARIANT* pSrc = nullptr) {
        // With no source the conversion happens in place; VariantChangeType accepts the same
        // variant as source and destination.
        VARIANT* p = const_cast<VARIANT*>(pSrc ? pSrc : this);
        return ::VariantChangeType(this, p, 0, vtNew);
    }

private:
    void InternalCopy(const VARIANT* pSrc) {
        HRESULT hr = Copy(pSrc);
        // A failed copy leaves VT_ERROR holding the failure code.
        if (FAILED(hr)) SetError(hr);
    }
    void SetError(HRESULT hr) noexcept {
        ::VariantClear(this);
        vt = VT_ERROR;
        scode = hr;
    }
};

}  // namespace ATL
