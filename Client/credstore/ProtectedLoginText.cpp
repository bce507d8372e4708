/*
 * Protects and reads back one login field. The text is copied into a zeroed 64-byte local buffer
 * and protected there, and only then copied into the field. Reading unprotects a local copy and
 * takes its bytes up to the first NUL. Each clear buffer is wiped before returning, whatever the
 * result.
 */
#include "ProtectedLoginText.h"

#include <dpapi.h>
#include <string.h>

#ifndef CRYPTPROTECTMEMORY_SAME_LOGON
#define CRYPTPROTECTMEMORY_SAME_LOGON 0x02
#endif

static_assert(kLoginFieldSize % 16 == 0, "the memory protection works on 16-byte blocks");

bool ProtectLoginText(const CStringA& text, BYTE (&field)[kLoginFieldSize]) {
    const int length = text.GetLength();
    // Refusing 64 bytes or more leaves at least one zero byte in the buffer, which
    // UnprotectLoginText needs as the end of the text; 63 bytes still fit.
    if (length >= kLoginFieldSize || memchr(text.GetString(), 0, static_cast<size_t>(length))) return false;
    BYTE buffer[kLoginFieldSize] = {};
    memcpy(buffer, text.GetString(), static_cast<size_t>(length));
    const bool protectedHere = CryptProtectMemory(buffer, sizeof buffer, CRYPTPROTECTMEMORY_SAME_LOGON) != FALSE;
    if (protectedHere) memcpy(field, buffer, sizeof buffer);
    SecureZeroMemory(buffer, sizeof buffer);
    return protectedHere;
}

bool UnprotectLoginText(const BYTE (&field)[kLoginFieldSize], CStringA* text) {
    text->Empty();
    BYTE copy[kLoginFieldSize];
    memcpy(copy, field, sizeof copy);
    bool read = false;
    if (CryptUnprotectMemory(copy, sizeof copy, CRYPTPROTECTMEMORY_SAME_LOGON)) {
        const void* end = memchr(copy, 0, sizeof copy);
        if (end) {
            *text = CStringA(reinterpret_cast<const char*>(copy),
                             static_cast<int>(static_cast<const BYTE*>(end) - copy));
            read = true;
        }
    }
    SecureZeroMemory(copy, sizeof copy);
    return read;
}
