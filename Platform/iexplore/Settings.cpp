/*
 * Holds the registry key names and the string read and write helpers used by registration and the
 * fixture, and builds Settings from the HKCU key, keeping a field's default whenever its value is
 * missing or of another type.
 */
#include "Settings.h"

#include <vector>

const wchar_t kSettingsKey[] = L"Software\\CorvTest\\IEStandIn";
const wchar_t kCaptureKey[] = L"Software\\DOV Services\\Corvanelink";
const wchar_t kCaptureValue[] = L"Software\\ZEP\\PDFDirectory";

// found stays false on every failure: missing key, missing value, a type other than REG_SZ, or a
// failed second read; the result is then empty.
std::wstring ReadRegString(HKEY root, const wchar_t* key, const wchar_t* name, bool* found) {
    if (found) *found = false;
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return std::wstring();
    DWORD type = 0, size = 0;
    std::wstring text;
    if (RegQueryValueExW(h, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        // size is in bytes; one extra zero wchar ends a stored string that lacks its terminator,
        // e.g. 10 bytes give a 6-wchar buffer.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(h, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
            ERROR_SUCCESS) {
            // assign stops at the first null, so text after an embedded null is dropped.
            text.assign(buffer.data());
            if (found) *found = true;
        }
    }
    RegCloseKey(h);
    return text;
}

bool WriteRegString(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    // The byte count includes the terminating null, as REG_SZ expects.
    LONG rc = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

Settings Settings::Read() {
    Settings s;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &h) == ERROR_SUCCESS) {
        DWORD value = 0, size = sizeof(value), type = 0;
        if (RegQueryValueExW(h, L"ProxyPort", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS && type == REG_DWORD)
            s.proxyPort = value;
        RegCloseKey(h);
    }
    s.journalPath = ReadRegString(HKEY_CURRENT_USER, kSettingsKey, L"JournalPath");
    std::wstring mode = ReadRegString(HKEY_CURRENT_USER, kSettingsKey, L"Mode");
    // A missing or empty Mode keeps the default "single".
    if (!mode.empty()) s.mode = mode;
    s.protectedMode = ReadRegString(HKEY_CURRENT_USER, kSettingsKey, L"Protected");
    return s;
}
