/*
 * Deletes the per-user published key, then its parent once nothing else is left under it.
 */
#include "RemoveUserConfiguration.h"

#include <windows.h>

void RemoveUserConfiguration() {
    HKEY dov = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\DOV", 0, KEY_READ | KEY_WRITE, &dov) != ERROR_SUCCESS) return;
    RegDeleteKeyA(dov, "RzClient");
    DWORD subKeys = 0, values = 0;
    // Only a successful query with no subkeys and no values lets the parent go; anything else
    // under it keeps it.
    const bool empty = RegQueryInfoKeyA(dov, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                                        nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       subKeys == 0 && values == 0;
    // Closed before the delete that names the parent by path.
    RegCloseKey(dov);
    if (empty) RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\DOV");
}
