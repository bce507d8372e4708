/*
 * Guesses a byte buffer's encoding from its byte-order mark or, for 32 bytes and more, from counts
 * of zero, high-bit and printable bytes. It then converts the bytes to a BSTR, pairing bytes
 * itself for UTF-16 and using MultiByteToWideChar for UTF-8 and everything else. A null BSTR is
 * the sign of failure, and the callers report it as E_OUTOFMEMORY.
 */
#include "TextEncoding.h"

#include <string.h>

namespace {

BSTR MultiByteToBstr(UINT codePage, const BYTE* pBytes, unsigned long cb) {
    const char* text = reinterpret_cast<const char*>(pBytes);
    int length = static_cast<int>(cb);
    if (length == 0) return SysAllocStringLen(nullptr, 0);
    // The first call measures the length and the second converts into a BSTR of exactly that many
    // characters. A null result means either a failed conversion or no memory.
    int n = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    if (n <= 0) return nullptr;
    BSTR bstr = SysAllocStringLen(nullptr, n);
    if (bstr && MultiByteToWideChar(codePage, 0, text, length, bstr, n) != n) {
        SysFreeString(bstr);
        return nullptr;
    }
    return bstr;
}

BSTR Utf16ToBstr(const BYTE* pBytes, unsigned long cb, bool bigEndian) {
    UINT n = cb / 2;  // a trailing odd byte is not part of the text
    BSTR bstr = SysAllocStringLen(nullptr, n);
    if (!bstr) return nullptr;
    for (UINT i = 0; i < n; ++i) {
        BYTE lo = pBytes[2 * i], hi = pBytes[2 * i + 1];
        // Bytes 41 00 give L'A' read little-endian and 0x4100 read big-endian.
        bstr[i] = bigEndian ? static_cast<wchar_t>(lo << 8 | hi) : static_cast<wchar_t>(hi << 8 | lo);
    }
    return bstr;
}

}  // namespace

int DetectTextEncoding(const BYTE* pBytes, unsigned long cb) {
    // Four bytes or fewer are never classified, which also keeps the three-byte mark check inside
    // the buffer.
    if (!pBytes || cb <= 4) return TEXTENC_UNKNOWN;
    if (pBytes[0] == 0xFE && pBytes[1] == 0xFF) return TEXTENC_UTF16BE_BOM;
    if (pBytes[0] == 0xFF && pBytes[1] == 0xFE) return TEXTENC_UTF16LE_BOM;
    if (pBytes[0] == 0xEF && pBytes[1] == 0xBB && pBytes[2] == 0xBF) return TEXTENC_UTF8_BOM;
    if (cb < 32) return TEXTENC_UNKNOWN;

    unsigned long zeroEven = 0, zeroOdd = 0, highBit = 0, printable = 0, space = 0;
    for (unsigned long i = 0; i < cb; ++i) {
        BYTE b = pBytes[i];
        if (b == 0) ++(i % 2 ? zeroOdd : zeroEven);
        if (b & 0x80) ++highBit;
        if (b >= 0x20 && b <= 0x7E) ++printable;
        if (b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r') ++space;
    }
    // ASCII only when every byte is printable ASCII or ASCII white space.
    if (printable == cb || printable + space == cb) return TEXTENC_ASCII;
    bool few = printable + space < cb / 4;
    // UTF-16 without a mark needs every byte of one parity to be zero, none of the other, and at
    // least a quarter printable or space. For 40 bytes "A\0B\0…", there are 20 odd zeros (40/2),
    // no even zeros and 20 printable bytes, which is at least 10, so the result is UTF-16LE.
    if (zeroOdd == cb / 2 && zeroEven == 0 && !few) return TEXTENC_UTF16LE;
    if (zeroEven == (cb + 1) / 2 && zeroOdd == 0 && !few) return TEXTENC_UTF16BE;
    return highBit > cb / 4 ? TEXTENC_HIGHBIT : TEXTENC_UNKNOWN;
}

HRESULT BytesToBstrByEncoding(unsigned long cb, const BYTE* pBytes, BSTR* pbstr) {
    if (!pbstr) return E_POINTER;
    if (!pBytes || cb == 0) {
        *pbstr = SysAllocStringLen(nullptr, 0);
        return *pbstr ? S_OK : E_OUTOFMEMORY;
    }
    switch (DetectTextEncoding(pBytes, cb)) {
    // Only the codes that carry a mark skip bytes, and DetectTextEncoding returns them only for
    // more than four bytes, so cb - 3 and cb - 2 stay positive.
    case TEXTENC_UTF8_BOM: *pbstr = MultiByteToBstr(CP_UTF8, pBytes + 3, cb - 3); break;
    case TEXTENC_UTF16LE: *pbstr = Utf16ToBstr(pBytes, cb, false); break;
    case TEXTENC_UTF16LE_BOM: *pbstr = Utf16ToBstr(pBytes + 2, cb - 2, false); break;
    case TEXTENC_UTF16BE: *pbstr = Utf16ToBstr(pBytes, cb, true); break;
    case TEXTENC_UTF16BE_BOM: *pbstr = Utf16ToBstr(pBytes + 2, cb - 2, true); break;
    // Unknown, high-bit and ASCII bytes are all read in the thread's ANSI code page.
    default: *pbstr = MultiByteToBstr(CP_THREAD_ACP, pBytes, cb); break;
    }
    return *pbstr ? S_OK : E_OUTOFMEMORY;
}

// An empty string gives an empty BSTR and S_OK; only a null text or a failed conversion ends in
// E_OUTOFMEMORY.
HRESULT AnsiToBstr(const char* pszText, BSTR* pbstr) {
    if (!pbstr) return E_POINTER;
    *pbstr = pszText ? MultiByteToBstr(CP_THREAD_ACP, reinterpret_cast<const BYTE*>(pszText),
                                       static_cast<unsigned long>(strlen(pszText)))
                     : nullptr;
    return *pbstr ? S_OK : E_OUTOFMEMORY;
}
