#include "AttributeMatch.h"

#include <cstdio>
#include <cstring>

#include "AnsiText.h"

bool AttributeMatches(const VARIANT& value, const CStringA& wanted) {
    if (V_VT(&value) == VT_BSTR) {
        CStringA text;
        return ToThreadAnsi(V_BSTR(&value), &text) && text == wanted;
    }
    if (V_VT(&value) == VT_I4) {
        char decimal[16];
        std::snprintf(decimal, sizeof(decimal), "%ld", static_cast<long>(V_I4(&value)));
        return std::strncmp(decimal, wanted.GetString(), static_cast<size_t>(wanted.GetLength())) == 0;
    }
    return false;
}
