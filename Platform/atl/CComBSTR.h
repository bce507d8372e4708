// ATL's owning BSTR.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <memory>
#include <string.h>
#include <wchar.h>

namespace ATL {

// Owns m_str and frees it on destruction and on each reassignment. A null m_str is the empty state
// and acts as "" in comparisons and length.
class CComBSTR {
public:
    CComBSTR() noexcept : m_str(nullptr) {}
    CComBSTR(LPCOLESTR pSrc) : m_str(pSrc ? ::SysAllocString(pSrc) : nullptr) {}
    CComBSTR(int nSize, LPCOLESTR sz) : m_str(::SysAllocStringLen(sz, nSize)) {}
    // Converts from the thread's ANSI code page.
    CComBSTR(LPCSTR pSrc) : m_str(FromAnsi(pSrc, pSrc ? static_cast<int>(strlen(pSrc)) : 0, pSrc != nullptr)) {}
    // Copy duplicates by byte length, so embedded nulls and odd byte lengths survive.
    CComBSTR(const CComBSTR& src) : m_str(src.Copy()) {}
    CComBSTR(CComBSTR&& src) noexcept : m_str(src.m_str) { src.m_str = nullptr; }
    ~CComBSTR() { ::SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& src) {
        if (m_str != src.m_str) {
            ::SysFreeString(m_str);
            m_str = src.Copy();
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& src) noexcept {
        if (this != std::addressof(src)) {
            ::SysFreeString(m_str);
            m_str = src.m_str;
            src.m_str = nullptr;
        }
        return *this;
    }
    // Without the pointer check, assigning the string's own buffer would free it before copying.
    CComBSTR& operator=(LPCOLESTR pSrc) {
        if (pSrc != m_str) {
            ::SysFreeString(m_str);
            m_str = pSrc ? ::SysAllocString(pSrc) : nullptr;
        }
        return *this;
    }
    CComBSTR& operator=(LPCSTR pSrc) {
        ::SysFreeString(m_str);
        m_str = FromAnsi(pSrc, pSrc ? static_cast<int>(strlen(pSrc)) : 0, pSrc != nullptr);
        return *this;
    }

    operator BSTR() const noexcept { return m_str; }
    // For out-parameters; the string must be empty.
    BSTR* operator&() noexcept { return &m_str; }
    bool operator!() const noexcept { return m_str == nullptr; }
    // NULL and "" compare equal, as for BSTRs in general.
    bool operator==(LPCOLESTR psz) const noexcept { return wcscmp(m_str ? m_str : L"", psz ? psz : L"") == 0; }
    bool operator!=(LPCOLESTR psz) const noexcept { return !(*this == psz); }
    bool operator==(const CComBSTR& s) const noexcept { return *this == static_cast<LPCOLESTR>(s.m_str); }

    unsigned int Length() const noexcept { return ::SysStringLen(m_str); }
    unsigned int ByteLength() const noexcept { return ::SysStringByteLen(m_str); }
    // Null copies to null. Otherwise a null result means allocation failed, which CopyTo turns
    // into E_OUTOFMEMORY.
    BSTR Copy() const { return m_str ? ::SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), ::SysStringByteLen(m_str)) : nullptr; }
    HRESULT CopyTo(BSTR* pbstr) const {
        if (!pbstr) return E_POINTER;
        *pbstr = Copy();
        return (!*pbstr && m_str) ? E_OUTOFMEMORY : S_OK;
    }
    // Takes ownership of src. Attaching the pointer already held is a no-op, so it is not freed.
    void Attach(BSTR src) noexcept {
        if (m_str != src) {
            ::SysFreeString(m_str);
            m_str = src;
        }
    }
    // The caller now owns the string and must free it with SysFreeString.
    BSTR Detach() noexcept {
        BSTR s = m_str;
        m_str = nullptr;
        return s;
    }
    void Empty() noexcept {
        ::SysFreeString(m_str);
        m_str = nullptr;
    }

    // Builds a new BSTR of both lengths and frees the old one only on success, so "ab" plus 3
    // characters of "cde" gives a 5-character string. A null lpsz or a nonpositive nLen changes
    // nothing.
    HRESULT Append(LPCOLESTR lpsz, int nLen) {
        if (!lpsz || nLen <= 0) return S_OK;
        unsigned int n = Length();
        BSTR b = ::SysAllocStringLen(nullptr, n + nLen);
        if (!b) return E_OUTOFMEMORY;
        if (n) memcpy(b, m_str, n * sizeof(OLECHAR));
        memcpy(b + n, lpsz, nLen * sizeof(OLECHAR));
        ::SysFreeString(m_str);
        m_str = b;
        return S_OK;
    }
    HRESULT Append(LPCOLESTR lpsz) { return Append(lpsz, lpsz ? static_cast<int>(wcslen(lpsz)) : 0); }
    // Uses Length rather than wcslen, so embedded nulls of s are kept.
    HRESULT Append(const CComBSTR& s) { return Append(s.m_str, static_cast<int>(s.Length())); }
    HRESULT Append(LPCSTR lpsz) {
        CComBSTR w(lpsz);
        return Append(w);
    }
    // Append's result is dropped; on allocation failure the string stays as it was.
    CComBSTR& operator+=(LPCOLESTR lpsz) {
        Append(lpsz);
        return *this;
    }
    CComBSTR& operator+=(const CComBSTR& s) {
        Append(s);
        return *this;
    }

    BSTR m_str;

private:
    // Null gives a null BSTR and "" a zero-length one. Otherwise the first call sizes and the
    // second converts, so "abc" gives 3 characters; a failed sizing leaves an empty string.
    static BSTR FromAnsi(LPCSTR psz, int nLen, bool bNotNull) {
        if (!bNotNull) return nullptr;
        int n = nLen ? ::MultiByteToWideChar(CP_THREAD_ACP, 0, psz, nLen, nullptr, 0) : 0;
        BSTR b = ::SysAllocStringLen(nullptr, n);
        if (b && n) ::MultiByteToWideChar(CP_THREAD_ACP, 0, psz, nLen, b, n);
        return b;
    }
};

}  // namespace ATL
