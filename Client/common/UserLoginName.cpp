/*
 * Calls GetUserNameA into a 257-byte buffer, even when no result pointer is given.
 */
#include "UserLoginName.h"

#include "RzUtils.h"

void RzUtilsGetUserLoginName(CStringA* pstrName) {
    char name[256 + 1] = {};
    DWORD size = sizeof name;
    if (!GetUserNameA(name, &size)) {
        RzUtilsLogError(GetLastError(), 0x800, "RzUtilsGetUserLoginName");
        return;
    }
    if (pstrName) *pstrName = name;
}
