/*
 * Checks a name in stages: each character, then "..", the last character, the device names and,
 * when one is given, the extension. IsDeviceName looks only at the part before the first dot, so
 * "nul.txt" and "COM3.log" are rejected as devices.
 */
#include "BareFileName.h"

#include <string.h>

namespace {

bool IsDeviceName(const char* pszName) {
    // The device is named by what comes before the first dot ("CON.exe" is CON too).
    size_t length = strcspn(pszName, ".");
    // Eight bytes fit the longest device name, CONOUT$ (seven), plus its terminator, so a longer
    // base can never be a device and returns false before any copy.
    char base[8] = {};
    if (length == 0 || length >= sizeof base) return false;
    memcpy(base, pszName, length);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices)
        if (_stricmp(base, device) == 0) return true;
    if (length == 4 && (_strnicmp(base, "COM", 3) == 0 || _strnicmp(base, "LPT", 3) == 0))
        return base[3] >= '1' && base[3] <= '9';
    return false;
}

}  // namespace

bool IsBareFileName(const char* pszName, const char* pszExtension) {
    if (!pszName || !*pszName) return false;
    for (const char* p = pszName; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || strchr("\\/:<>\"|?*", c)) return false;
    }
    if (strstr(pszName, "..")) return false;
    size_t length = strlen(pszName);
    if (pszName[length - 1] == '.' || pszName[length - 1] == ' ') return false;
    if (IsDeviceName(pszName)) return false;
    if (pszExtension) {
        size_t extLength = strlen(pszExtension);
        // length <= extLength rejects ".exe" on its own: at least one character must come before
        // the extension.
        if (length <= extLength || _stricmp(pszName + length - extLength, pszExtension) != 0) return false;
    }
    return true;
}
