// Registry look-ups for the tests.
#pragma once

#include <windows.h>
#include <string>

// The key is opened for reading only to test whether it exists, then closed at once. Any failure,
// access denied included, counts as absent.
inline bool KeyExists(HKEY hRoot, const std::wstring& path) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(hRoot, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

// The REG_SZ value, or "<missing>" / "<not a string>".
inline std::wstring StringValue(HKEY hRoot, const std::wstring& path, const wchar_t* pszName = nullptr) {
    // A value larger than this 1024-character buffer makes RegGetValueW fail, so it reads as
    // "<missing>".
    wchar_t buf[1024];
    DWORD cb = sizeof buf, type = 0;
    LONG lRes = RegGetValueW(hRoot, path.c_str(), pszName, RRF_RT_ANY, &type, buf, &cb);
    if (lRes != ERROR_SUCCESS) return L"<missing>";
    if (type != REG_SZ) return L"<not a string>";
    return std::wstring(buf);
}

inline std::wstring ModulePath(HMODULE h) {
    wchar_t buf[MAX_PATH];
    // n counts characters without the terminator. On failure n is 0 and the result is empty.
    DWORD n = GetModuleFileNameW(h, buf, MAX_PATH);
    return std::wstring(buf, n);
}
