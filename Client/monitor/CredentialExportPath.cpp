/*
 * Checks a path for the credential export: it must start with a drive letter, a colon and a
 * separator, have no further colon and no ".." component, and sit on a drive whose root
 * GetDriveTypeA reports as fixed.
 */
#include "CredentialExportPath.h"

#include <windows.h>

#include <string.h>

bool IsCredentialExportPathAllowed(const char* pszPath) {
    if (!pszPath) return false;
    const size_t length = strlen(pszPath);
    if (length < 4) return false;
    const char drive = pszPath[0];
    if (!((drive >= 'a' && drive <= 'z') || (drive >= 'A' && drive <= 'Z'))) return false;
    if (pszPath[1] != ':' || (pszPath[2] != '\\' && pszPath[2] != '/')) return false;
    // A second ":" names a stream.
    if (strchr(pszPath + 2, ':')) return false;
    // No ".." component, whichever separator surrounds it.
    for (size_t start = 3; start <= length;) {
        size_t end = start;
        while (end < length && pszPath[end] != '\\' && pszPath[end] != '/') ++end;
        if (end - start == 2 && pszPath[start] == '.' && pszPath[start + 1] == '.') return false;
        start = end + 1;
    }
    const char root[4] = {drive, ':', '\\', 0};
    return GetDriveTypeA(root) == DRIVE_FIXED;
}
