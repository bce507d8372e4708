/*
 * Converts bytes to Base64 text and back in caller buffers with a size query: a missing or short
 * output gives E_BASE64_MORE_DATA and puts the needed size in *len. The CStringA and BSTR encoders
 * run that query and then encode into a buffer of that size. Every text decoder ends in the
 * counted Decode, the only one that reads characters, which follows the two constructor flags
 * through kDecode.
 */
#include "Base64.h"

#include <string.h>

#include <vector>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0-63 for the alphabet, 254 for white space and "=", 255 for everything else.
const BYTE kDecode[128] = {
    255, 255, 255, 255, 255, 255, 255, 255, 255, 254, 254, 254, 254, 254, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    254, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 62,  255, 255, 255, 63,
    52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  255, 255, 255, 254, 255, 255,
    255, 0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,
    15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  255, 255, 255, 255, 255,
    255, 26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,
    41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  255, 255, 255, 255, 255,
};

}  // namespace

HRESULT CBase64::Encode(DWORD n, const BYTE* bytes, CStringA* out) {
    if (!out) return E_POINTER;
    out->Empty();
    if (!bytes || n == 0) return S_OK;
    DWORD len = 0;
    // With len 0 and no buffer this call only measures: it returns E_BASE64_MORE_DATA and sets len
    // to the encoded size, so its result is not checked.
    Encode(n, bytes, &len, nullptr);
    char* buffer = out->GetBuffer(static_cast<int>(len));
    if (!buffer) return E_OUTOFMEMORY;
    HRESULT hr = Encode(n, bytes, &len, buffer);
    // The raw encoder writes no NUL, so the length comes from len; a failure leaves the string
    // empty.
    out->ReleaseBufferSetLength(SUCCEEDED(hr) ? static_cast<int>(len) : 0);
    return hr;
}

HRESULT CBase64::Encode(DWORD n, const BYTE* bytes, BSTR* out) {
    CStringA text;
    HRESULT hr = Encode(n, bytes, &text);
    if (SUCCEEDED(hr) && out) {
        *out = text.AllocSysString();
        if (!*out) return E_OUTOFMEMORY;
    }
    return hr;
}

HRESULT CBase64::Encode(DWORD n, const BYTE* bytes, DWORD* len, char* out) {
    if (!len) return E_POINTER;
    DWORD needed = (n + 2) / 3 * 4;
    bool haveBytes = bytes && n;
    if (*len < needed || (!out && haveBytes)) {
        *len = needed;
        return E_BASE64_MORE_DATA;
    }
    *len = 0;
    if (!haveBytes) return S_OK;

    DWORD w = 0, i = 0;
    for (; i + 3 <= n; i += 3) {
        DWORD v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out[w++] = kAlphabet[(v >> 18) & 0x3F];
        out[w++] = kAlphabet[(v >> 12) & 0x3F];
        out[w++] = kAlphabet[(v >> 6) & 0x3F];
        out[w++] = kAlphabet[v & 0x3F];
    }
    // A one- or two-byte tail is filled with zero bits: two bytes give three characters and one
    // "=", one byte gives two characters and "==".
    if (i < n) {
        DWORD v = bytes[i] << 16;
        if (n - i == 2) v |= bytes[i + 1] << 8;
        out[w++] = kAlphabet[(v >> 18) & 0x3F];
        out[w++] = kAlphabet[(v >> 12) & 0x3F];
        out[w++] = n - i == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
        out[w++] = '=';
    }
    *len = w;
    return S_OK;
}

HRESULT CBase64::Decode(const char* text, DWORD* len, BYTE* out) {
    return Decode(text ? static_cast<DWORD>(strlen(text)) : 0, text, len, out);
}

HRESULT CBase64::Decode(const wchar_t* text, DWORD* len, BYTE* out) {
    if (!text) return Decode(static_cast<const char*>(nullptr), len, out);
    // The size includes the terminator, so the narrow copy ends in NUL and the char overload can
    // measure it with strlen.
    int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return HRESULT_FROM_WIN32(GetLastError());
    std::vector<char> narrow(n);
    WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, narrow.data(), n, nullptr, nullptr);
    return Decode(narrow.data(), len, out);
}

HRESULT CBase64::Decode(DWORD* len, BYTE* buffer) {
    if (!len) return E_POINTER;
    // *len is both the character count and the capacity. Five characters need (5 + 3) / 4 * 3 = 6
    // bytes, so they return E_BASE64_MORE_DATA, while eight characters also need 6 and decode in
    // place.
    return Decode(*len, reinterpret_cast<const char*>(buffer), len, buffer);
}

HRESULT CBase64::Encode(DWORD n, const BYTE* bytes, CStringA& out) { return Encode(n, bytes, &out); }

HRESULT CBase64::Decode(const BYTE* text, DWORD* len, BYTE* out) {
    return Decode(reinterpret_cast<const char*>(text), len, out);
}

HRESULT CBase64::Decode(DWORD n, const char* text, DWORD* len, BYTE* out) {
    if (!len) return E_POINTER;
    if (!text || n == 0) {
        *len = 0;
        return S_OK;
    }
    // Three bytes per started group of four, less one per trailing "=" (at most two); those are
    // also cut from n and never read, so "QUI=" gives n = 3 and needed = 2.
    DWORD needed = (n + 3) / 4 * 3;
    for (int k = 0; k < 2 && n > 0 && text[n - 1] == '='; ++k) {
        --n;
        --needed;
    }
    if (!out || *len < needed) {
        *len = needed;
        return E_BASE64_MORE_DATA;
    }

    // Decoding in place is safe: every group is read whole before its bytes are written, and a
    // group never writes more bytes than the characters it has read.
    HRESULT result = S_OK;
    DWORD written = 0, i = 0;
    while (i < n) {
        DWORD acc = 0;
        int bits = 0, counted = 0;
        while (counted < 4 && i < n) {
            BYTE c = static_cast<BYTE>(text[i++]);
            BYTE v = c < 0x80 ? kDecode[c] : 255;
            if (v < 64) {
                acc = (acc << 6) | v;
                bits += 6;
                ++counted;
            } else if (v == 254 && m_bWhitespace) {
                // An inner "=" counts toward the four but adds no bits, so in "QQ==QUI" the group
                // "QQ==" yields one byte and "QUI" the next two.
                if (c == '=') ++counted;
            } else if (v == 255 && m_bIgnoreInvalid) {
                result = S_FALSE;
            } else {
                *len = written;
                return E_INVALIDARG;
            }
        }
        // Left-aligns the group in 24 bits: three characters carry 18, shifted by 6, giving 2
        // whole bytes; a single character gives none.
        acc <<= 24 - bits;
        for (int b = 0; b < bits / 8; ++b) out[written++] = static_cast<BYTE>(acc >> (16 - 8 * b));
    }
    *len = written;
    return result;
}
