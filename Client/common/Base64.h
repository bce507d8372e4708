// Base64 (RFC 4648) into caller buffers with a size query. Decoding rejects characters outside
// the alphabet unless told to skip them; white space and "=" inside the text are allowed on request.
#pragma once

#include <windows.h>

#include <atlstr.h>

// HRESULT_FROM_WIN32(ERROR_MORE_DATA): the output is missing or too small; len holds the size.
const HRESULT E_BASE64_MORE_DATA = static_cast<HRESULT>(0x800700EA);

class CBase64 {
public:
    CBase64(bool ignoreInvalid = false, bool allowWhitespace = false)
        : m_bIgnoreInvalid(ignoreInvalid), m_bWhitespace(allowWhitespace) {}
    virtual ~CBase64() = default;

    virtual HRESULT Encode(DWORD n, const BYTE* bytes, CStringA* out);
    virtual HRESULT Encode(DWORD n, const BYTE* bytes, BSTR* out);
    virtual HRESULT Encode(DWORD n, const BYTE* bytes, DWORD* len, char* out);
    virtual HRESULT Decode(const char* text, DWORD* len, BYTE* out);
    virtual HRESULT Decode(const wchar_t* text, DWORD* len, BYTE* out);
    virtual HRESULT Decode(DWORD* len, BYTE* buffer);
    virtual HRESULT Encode(DWORD n, const BYTE* bytes, CStringA& out);
    virtual HRESULT Decode(const BYTE* text, DWORD* len, BYTE* out);
    virtual HRESULT Decode(DWORD n, const char* text, DWORD* len, BYTE* out);

    BYTE m_bIgnoreInvalid;
    BYTE m_bWhitespace;
};
