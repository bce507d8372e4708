// Guessing the encoding of a text file's bytes, and turning bytes and 8-bit text into BSTRs.
#pragma once

#include <windows.h>
#include <oleauto.h>

// The odd codes carry a byte-order mark.
enum TEXTENCODING {
    TEXTENC_UNKNOWN = 0,      // nothing recognised; also fewer than 32 bytes without a mark
    TEXTENC_HIGHBIT = 1,      // more than a quarter of the bytes have the high bit set
    TEXTENC_ASCII = 2,        // printable ASCII and ASCII white space only
    TEXTENC_UTF8_BOM = 3,     // EF BB BF
    TEXTENC_UTF16LE = 4,
    TEXTENC_UTF16LE_BOM = 5,  // FF FE
    TEXTENC_UTF16BE = 6,
    TEXTENC_UTF16BE_BOM = 7,  // FE FF
};

int DetectTextEncoding(const BYTE* pBytes, unsigned long cb);

// Converts file bytes to text by their guessed encoding. No bytes give an empty BSTR; a failed
// conversion gives a null one (E_OUTOFMEMORY).
HRESULT BytesToBstrByEncoding(unsigned long cb, const BYTE* pBytes, BSTR* pbstr);

// Converts from the thread's ANSI code page. E_POINTER without a result pointer; E_OUTOFMEMORY,
// with a null BSTR, for a null text or a failed conversion.
HRESULT AnsiToBstr(const char* pszText, BSTR* pbstr);
