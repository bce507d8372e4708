/*
 * Converts between raw bytes and lower-case hexadecimal text; each direction rewrites the caller's
 * counted string in place.
 */
#include "HexText.h"

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void ToLowerHex(CStringA& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    int n = bytes.GetLength();
    CStringA text;
    char* out = text.GetBufferSetLength(2 * n);
    const BYTE* in = reinterpret_cast<const BYTE*>(bytes.GetString());
    for (int i = 0; i < n; ++i) {
        // The high half comes first, so the byte 0xA5 becomes "a5".
        out[2 * i] = kDigits[in[i] >> 4];
        out[2 * i + 1] = kDigits[in[i] & 0xF];
    }
    bytes = static_cast<CStringA&&>(text);
}

bool HexToBytes(CStringA& text) {
    int n = text.GetLength();
    bool wellFormed = n % 2 == 0;
    char* p = text.GetBuffer();
    int pairs = n / 2;
    for (int i = 0; i < pairs; ++i) {
        int high = HexDigitValue(p[2 * i]);
        int low = HexDigitValue(p[2 * i + 1]);
        int value = 0;
        // This reads like "0x" followed by the pair. A bad first digit gives 0, and a bad second
        // digit keeps only the first one's value, so "1z" gives 1.
        if (high >= 0) value = low >= 0 ? high * 16 + low : high;
        if (high < 0 || low < 0) wellFormed = false;
        // Writing byte i at position i never overwrites an unread pair, because pair i sits at
        // positions 2i and 2i+1, at or after i.
        p[i] = static_cast<char>(value);
    }
    // The string is cut to one byte per pair, which also drops an odd trailing character.
    text.ReleaseBufferSetLength(pairs);
    return wellFormed;
}
