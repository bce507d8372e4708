// Where a registered type library names its file: TypeLib\{LIBID}\VERSION\LCID\PLATFORM, with
// the platform "win32" for a 32-bit image and "win64" for a 64-bit one.
#pragma once

#include <string>

namespace corvtest {

constexpr const char* kTypeLibPlatform = sizeof(void*) == 8 ? "win64" : "win32";
constexpr const wchar_t* kTypeLibPlatformW = sizeof(void*) == 8 ? L"win64" : L"win32";

// "TypeLib\{LIBID}\1.0\0\win32" (or win64), below HKEY_CLASSES_ROOT.
inline std::string TypeLibFileKey(const std::string& libId) {
    return "TypeLib\\" + libId + "\\1.0\\0\\" + kTypeLibPlatform;
}
inline std::wstring TypeLibFileKey(const std::wstring& libId) {
    return L"TypeLib\\" + libId + L"\\1.0\\0\\" + kTypeLibPlatformW;
}

}  // namespace corvtest
