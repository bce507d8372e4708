/*
 * Makes new request keys and checks the shape of key bases.
 */
#include "RequestKey.h"

#include "GuidString.h"

namespace {

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

}  // namespace

CStringA NewRequestKey(bool xml) {
    const CStringA guid = RzUtilsNewGuidString();
    if (guid.IsEmpty()) return CStringA();
    return CStringA(xml ? "X" : "L") + guid + kKeyFileSuffix;
}

bool IsRequestKeyBase(const wchar_t* text, size_t length) {
    // 37 is the prefix letter plus 36 GUID characters, so the GUID's dashes at 8, 13, 18 and 23
    // sit at 9, 14, 19 and 24; lower-case hex digits pass too.
    if (!text || length != 37 || (text[0] != L'X' && text[0] != L'L')) return false;
    for (size_t i = 1; i < length; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != L'-' : !IsHexDigit(text[i])) return false;
    }
    return true;
}
