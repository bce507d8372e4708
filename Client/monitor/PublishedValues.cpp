/*
 * Opens the per-user published key and writes its two string values only when the stored text
 * differs from what they are compared with.
 */
#include "PublishedValues.h"

#include <atlstr.h>

#include "PathUtils.h"
#include "RzUtils.h"

const char kPublishedParentKey[] = "Software\\DOV";
const char kPublishedSubkey[] = "RzClient";
const char kPublishedKey[] = "Software\\DOV\\RzClient";

namespace {

// The value as a string; false when it is missing, not a string or unreadable.
bool ReadPublished(HKEY hKey, const char* pszName, CStringA* pstrValue) {
    DWORD type = 0, cb = 0;
    // The first query only finds the type and size in bytes.
    if (RegQueryValueExA(hKey, pszName, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS || type != REG_SZ) return false;
    CStringA value;
    // One byte more than reported, so there is room for a terminator when the stored data has
    // none.
    char* buffer = value.GetBuffer(static_cast<int>(cb) + 1);
    LONG rc = RegQueryValueExA(hKey, pszName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &cb);
    // Terminates after the bytes actually read; a failed second read leaves an empty buffer.
    buffer[rc == ERROR_SUCCESS ? cb : 0] = 0;
    value.ReleaseBuffer();
    if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
    *pstrValue = value;
    return true;
}

void WriteWhenDifferent(HKEY hKey, const char* pszName, const CStringA& compareWith, const CStringA& value) {
    CStringA current;
    // The stored text is compared with compareWith but value is what gets written; the two are
    // passed separately.
    if (ReadPublished(hKey, pszName, &current) && current == compareWith) return;
    // The length includes the terminator, as REG_SZ data does.
    RegSetValueExA(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()),
                   static_cast<DWORD>(value.GetLength() + 1));
}

}  // namespace

HKEY OpenPublishedKey() {
    HKEY hKey = nullptr;
    // Creates the key when it does not exist; read access is needed for the comparisons.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kPublishedKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &hKey,
                        nullptr) != ERROR_SUCCESS)
        return nullptr;
    return hKey;
}

void PublishLaunchCommand(HKEY hKey) {
    CStringA command;
    RzUtilsGetLaunchCommand(&command);
    WriteWhenDifferent(hKey, "ZEPLaunchCMD", command, command);
}

void PublishUserAppDir(HKEY hKey) {
    CStringA dir;
    RzUtilsGetExportDir(&dir, true);
    CStringA published = dir;
    RzUtilsExpandPath(published);
    // The stored value is compared with the unexpanded directory while the copy expanded once more
    // is written.
    WriteWhenDifferent(hKey, "UserAppDir", dir, published);
}
