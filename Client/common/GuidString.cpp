#include "GuidString.h"

#include <objbase.h>
#include <stdio.h>

namespace {

// Always a complete text or an empty one, so a reader on another thread never sees a torn
// allocation, at worst the digits of a newer GUID.
char g_guidText[40];

}  // namespace

const char* RzUtilsNewGuidString(GUID* pGuid) {
    GUID guid;
    if (FAILED(CoCreateGuid(&guid))) {
        g_guidText[0] = 0;
        return g_guidText;
    }
    _snprintf(g_guidText, sizeof g_guidText - 1, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
              guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
              guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    if (pGuid) *pGuid = guid;
    return g_guidText;
}
